/*
 * Accepts connections and answers HTTP requests through one handler, all on the thread that calls
 * run(). Because accepting, reading, writing and closing take turns on that one io_context, the
 * shared counters, flags and session list need no lock. A Session lives as long as a pending read
 * or write holds a pointer to it, and Impl keeps only weak pointers for closing them. bind() must
 * succeed before run(), and stop() posts its work to the loop instead of touching the state
 * directly.
 */
#include "app/status/status_http_server.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>
#include <vector>

namespace quellary::status {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kHeadLimit = 8 * 1024;
constexpr std::size_t kBodyLimit = 1024;
// Set anew before each read and each write. The read limit also covers the idle wait for the next
// request on a kept connection.
constexpr std::chrono::seconds kIoLimit{10};
constexpr std::size_t kMostConnections = 1024;
constexpr unsigned kRequestsPerConnection = 1000;

} // namespace

struct StatusHttpServer::Impl {
    Impl(Handler h, std::function<void(const std::string&)> l) : handler(std::move(h)), log(std::move(l)) {}

    // One connection: read a request, answer it, again while it keeps alive.
    class Session : public std::enable_shared_from_this<Session> {
    public:
        Session(tcp::socket socket, Impl& server) : m_stream(std::move(socket)), m_server(server) {}
        // Pairs with the increment in accept(), so connections counts the sessions still alive,
        // including closed ones whose last handler has yet to run.
        ~Session() { --m_server.connections; }

        void readNext()
        {
            // A parser serves one message, so each request gets a new one. m_buffer is kept, since
            // it may already hold the start of the next request.
            m_parser.emplace();
            m_parser->header_limit(kHeadLimit);
            m_parser->body_limit(kBodyLimit);
            m_stream.expires_after(kIoLimit);
            http::async_read(m_stream, m_buffer, *m_parser,
                             [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
        }
        void close()
        {
            beast::error_code ignored;
            m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
            m_stream.socket().close(ignored);
        }

    private:
        void onRead(beast::error_code error)
        {
            // Here the peer has gone, the time ran out or the connection was closed by stop(), so
            // nobody is left to answer. Other errors get a reply below.
            if (error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
                error == asio::error::operation_aborted)
                return close();
            auto response = std::make_shared<http::response<http::string_body>>();
            response->version(11);
            bool keepAlive = false;
            if (error) {
                // An oversized head gives 431, an oversized body 413, anything else 400. keepAlive
                // stays false, because after a failed parse the start of the next request is
                // unknown.
                response->result(error == http::error::header_limit ? http::status::request_header_fields_too_large
                                 : error == http::error::body_limit ? http::status::payload_too_large
                                                                    : http::status::bad_request);
                response->set(http::field::content_type, "text/plain; charset=utf-8");
                response->body() = "Bad request.\n";
            } else {
                const auto& request = m_parser->get();
                RouteRequest route;
                route.method = std::string(request.method_string());
                route.target = std::string(request.target());
                route.acceptEncoding = std::string(request[http::field::accept_encoding]);
                RouteAnswer answer = m_server.handler(route);
                response->result(static_cast<unsigned>(answer.status));
                response->set(http::field::content_type, answer.contentType);
                // insert keeps earlier fields of the same name, where set would replace them, so a
                // handler may give a header more than once.
                for (const auto& [name, value] : answer.headers)
                    response->insert(name, value);
                response->body() = std::move(answer.body);
                // The count goes up only when the client wants to keep the connection. The 999th
                // such request still passes, and the 1000th makes 1000 < 1000 false, so its answer
                // is the last.
                keepAlive = request.keep_alive() && ++m_served < kRequestsPerConnection && !m_server.stopping;
            }
            response->keep_alive(keepAlive);
            // Must run before the body is cleared for HEAD, as it takes Content-Length from the
            // body's size.
            response->prepare_payload();
            if (!error && m_parser->get().method() == http::verb::head)
                response->body().clear(); // the length stays that of the body left out
            m_stream.expires_after(kIoLimit);
            // async_write only refers to the response, so the handler holds the shared pointer to
            // keep it alive until the write ends.
            http::async_write(m_stream, *response,
                              [self = shared_from_this(), response, keepAlive](beast::error_code writeError, std::size_t) {
                                  if (writeError || !keepAlive)
                                      return self->close();
                                  self->readNext();
                              });
        }

        beast::tcp_stream m_stream;
        beast::flat_buffer m_buffer;
        std::optional<http::request_parser<http::string_body>> m_parser;
        Impl& m_server;
        unsigned m_served = 0;
    };

    void accept()
    {
        acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (stopping)
                return;
            if (!error) {
                // With 1024 sessions alive the next connection is closed without an answer, and
                // accepting goes on.
                if (connections >= kMostConnections) {
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    // Counted before the session exists, because its destructor counts down.
                    ++connections;
                    auto session = std::make_shared<Session>(std::move(socket), *this);
                    sessions.push_back(session);
                    session->readNext();
                }
            } else if (error != asio::error::operation_aborted) {
                log("HTTP: accepting a connection failed: " + error.message());
                // An error that lasts, such as running out of file descriptors, would otherwise
                // make the loop spin. The return below leaves the next accept to the timer, so two
                // are never pending at once.
                retry.expires_after(std::chrono::milliseconds(100));
                retry.async_wait([this](beast::error_code) { accept(); });
                return;
            }
            // Forget sessions that have ended.
            std::erase_if(sessions, [](const std::weak_ptr<Session>& s) { return s.expired(); });
            accept();
        });
    }

    Handler handler;
    std::function<void(const std::string&)> log;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io};
    // Weak, so that the list does not keep ended sessions alive.
    std::vector<std::weak_ptr<Session>> sessions;
    std::size_t connections = 0;
    bool stopping = false;
};

StatusHttpServer::StatusHttpServer(Handler handler, std::function<void(const std::string&)> log)
    : m_impl(std::make_unique<Impl>(std::move(handler), std::move(log)))
{
}

StatusHttpServer::~StatusHttpServer() = default;

bool StatusHttpServer::bind(const std::string& host, int port, std::string& error)
{
    beast::error_code code;
    const asio::ip::address address = asio::ip::make_address(host, code);
    if (code) {
        error = "cannot listen on " + host + ": not an IP address";
        return false;
    }
    // port must lie in 0 to 65535, as the cast keeps only the low 16 bits.
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& acceptor = m_impl->acceptor;
    acceptor.open(endpoint.protocol(), code);
    // Each step runs only if the one before succeeded, so code still holds the first failure.
    // Address reuse has to be set before bind to have an effect on it.
    if (!code)
        acceptor.set_option(tcp::acceptor::reuse_address(true), code);
    if (!code)
        acceptor.bind(endpoint, code);
    if (!code)
        acceptor.listen(asio::socket_base::max_listen_connections, code);
    if (code) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + code.message();
        return false;
    }
    return true;
}

int StatusHttpServer::port() const
{
    beast::error_code ignored;
    return m_impl->acceptor.local_endpoint(ignored).port();
}

void StatusHttpServer::run()
{
    // The first accept is queued before the loop starts, since run() returns at once when it has
    // no work.
    m_impl->accept();
    m_impl->io.run();
}

void StatusHttpServer::stop()
{
    asio::post(m_impl->io, [impl = m_impl.get()] {
        // Set first, so the accept handler woken by the close below returns instead of accepting
        // again. With the sessions closed too, the loop runs out of work and run() returns.
        impl->stopping = true;
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->retry.cancel();
        for (const auto& weak : impl->sessions)
            if (const auto session = weak.lock())
                session->close();
        impl->sessions.clear();
    });
}

} // namespace quellary::status
