#pragma once

// The server's inside: what its connections share, and one connection. Included by http/'s
// own .cpp files only.

#include "http/http_server.h"
#include "process/once_a_minute.h"
#include "http/sending_bytes.h"
#include "http/shared_string_body.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quellary::http_detail {

class Session;

// What the server and its connections share; every connection keeps it alive, so connections
// may outlive the HttpServer object. The connections' loops may be several threads: what they
// count together is behind the mutex.
struct ServerState {
    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    ServerState(boost::asio::io_context& givenIo, HttpServerSettings givenSettings, HttpHandler givenHandler,
                std::vector<boost::asio::io_context*> givenLoops)
        : io(givenIo)
        , settings(std::move(givenSettings))
        , handler(std::move(givenHandler))
        , loops(std::move(givenLoops))
        , sending(settings.limits.sendingBytesLimit, settings.log)
    {
        loops.insert(loops.begin(), &io);
    }

    // Holds io until every connection has ended (stop() calls it, the last connection ends it).
    void holdUntilClosed();

    // The listening loop: accepting, the bounds' decisions, stop().
    boost::asio::io_context& io;
    const HttpServerSettings settings;
    const HttpHandler handler;
    // Where connections are served, in turn: io first.
    std::vector<boost::asio::io_context*> loops;
    std::size_t nextLoop = 0; // io's thread only
    std::atomic<bool> stopping{false};
    SendingBytes sending;

    std::mutex mutex;
    // Connections open, in all and by client address.
    std::size_t open = 0;
    std::map<std::string, std::size_t> perAddress;
    // The connections alive, for stop().
    std::unordered_set<Session*> sessions;
    std::optional<WorkGuard> untilClosed;
};

// One request handed to the handler; see HttpExchange.
class Exchange final : public HttpExchange, public std::enable_shared_from_this<Exchange> {
public:
    Exchange(std::shared_ptr<Session> session, HttpRequest request);

    const HttpRequest& request() const override { return m_request; }
    boost::asio::io_context& io() const override;
    void answer(HttpResponse response) override;
    void onAbandoned(std::function<void()> onAbandoned) override;

    // Takes the right to answer; false when an answer was given already.
    bool claim() { return !m_claimed.exchange(true); }
    // Runs the abandoned callback, once.
    void abandon();

private:
    const std::shared_ptr<Session> m_session;
    const HttpRequest m_request;
    std::atomic<bool> m_claimed{false};
    std::function<void()> m_onAbandoned;
};

// One connection: reads a request, hands it over, writes its answer, again while kept alive.
// Kept alive by its own pending operations (shared_from_this) and by an exchange not yet ended.
class Session : public std::enable_shared_from_this<Session> {
public:
    // Served on io, which socket belongs to.
    Session(boost::asio::io_context& io, boost::asio::ip::tcp::socket socket, std::string clientAddress,
            std::shared_ptr<ServerState> state);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start();
    // The server stops: answers a request waiting for its handler 503, closes an idle connection.
    void stopServing();
    // On the loop: exchange's answer, if exchange is still this connection's request.
    void deliver(const std::shared_ptr<Exchange>& exchange, HttpResponse response);
    // The loop the connection is served on.
    boost::asio::io_context& io() { return m_io; }

private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<SharedStringBody>;

    void waitForRequest();
    void readHead();
    void onHead(const boost::system::error_code& error);
    void readBody();
    void onRequest();
    // Reads on while an answer is awaited, so that a client that goes is noticed.
    void watch();
    void onWatched(const boost::system::error_code& error, std::size_t count);
    // Answers without the handler and closes.
    void refuse(int status, std::string_view line);
    void write();
    void closeGracefully();
    void drain();
    void close();

    boost::asio::io_context& m_io;
    const std::shared_ptr<ServerState> m_state;
    const HttpLimits& m_limits;
    const std::string m_clientAddress;
    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    std::optional<Response> m_response;
    // m_response's body, counted while it is written.
    std::optional<SendingBytes::Hold> m_sending;
    std::shared_ptr<Exchange> m_pending;
    std::chrono::steady_clock::time_point m_arrival{};
    std::size_t m_served = 0;
    int m_version = 11;
    bool m_head = false;
    bool m_keepAlive = false;
    bool m_inHandler = false;
    bool m_watching = false;
    bool m_writing = false;
    bool m_draining = false;
    bool m_closed = false;
};

} // namespace quellary::http_detail
