/*
 * Listens on one port and spreads the accepted connections over the connection loops, each served
 * by a Session. Once bind has opened the acceptor, start posts the first accept; each completion
 * then either starts a session, refuses with a 503 or waits after an error, and leads to the next
 * accept. The accepting, the retry timer and the stopping run on the main loop, while a session is
 * started and stopped on its own loop. Pending handlers hold the State by shared pointer, so it
 * can outlive the HttpServer.
 */
#include "http/http_server.h"

#include "http/forwarded_for.h"
#include "http/http_session.h"
#include "process/once_a_minute.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <vector>

namespace quellary {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using http_detail::ServerState;
using http_detail::Session;

// After a failed accept, the wait before the next: a shortage of files or buffers may last a
// while, and no busy loop should meet it.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

// A whole 503 answer that closes its connection, sent before any request is read.
std::string closingAnswer(const std::string& line)
{
    // The line feed counts towards Content-Length: a line of 4 characters gives 5.
    const std::string body = line + "\n";
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
    State(asio::io_context& io, HttpServerSettings settings, HttpHandler handler,
          std::vector<asio::io_context*> connectionLoops)
        : shared(std::make_shared<ServerState>(io, std::move(settings), std::move(handler), std::move(connectionLoops)))
        , acceptor(io)
        , retry(io)
    {
    }

    // Keeps one accept pending at a time. Without an open acceptor it does nothing, so starting
    // before a successful bind serves nobody.
    void accept()
    {
        if (shared->stopping || !acceptor.is_open())
            return;
        // Takes the loops in turn: with 3 loops, a nextLoop of 4 picks loops[1]. The new socket
        // belongs to that loop, but the completion handler still runs on the acceptor's.
        asio::io_context& loop = *shared->loops[shared->nextLoop++ % shared->loops.size()];
        acceptor.async_accept(loop, [self = shared_from_this(), &loop](const error_code& error, tcp::socket socket) {
            self->onAccepted(error, loop, std::move(socket));
        });
    }

    void onAccepted(const error_code& error, asio::io_context& loop, tcp::socket socket)
    {
        // Checked again because the server may have been stopped or destroyed while the accept was
        // pending; closing the acceptor ends that accept with an error, which must not start a
        // retry.
        if (shared->stopping || !acceptor.is_open())
            return;
        if (error) {
            if (acceptFailureLog.due())
                shared->settings.log("accepting a connection failed (" + error.message() +
                                     "); listening again (said at most once a minute)");
            retry.expires_after(kAcceptRetryDelay);
            // A cancelled wait arrives with an error and does not accept, so stopNow can end the
            // retry chain.
            retry.async_wait([self = shared_from_this()](const error_code& waitError) {
                if (!waitError)
                    self->accept();
            });
            return;
        }
        error_code ignored;
        // A client may be gone already; with an error code this yields an unspecified address
        // instead of throwing out of the loop.
        const asio::ip::address peer = plainAddress(socket.remote_endpoint(ignored).address());
        std::string address = peer.to_string();
        const bool fromTrustedProxy = shared->trusted(peer);
        std::size_t open = 0;
        std::size_t fromAddress = 0;
        // Only this thread adds connections, so the counts cannot grow before the session does.
        if (!shared->makeRoom(address, !fromTrustedProxy, open, fromAddress)) {
            refuse(std::move(socket), address, open, fromAddress);
        } else {
            auto session = std::make_shared<Session>(loop, std::move(socket), std::move(address), fromTrustedProxy, shared);
            // start has to run on the session's own loop. For the main loop this is already the
            // right thread; otherwise the posted handler keeps the session alive until it runs.
            if (&loop == &shared->io)
                session->start();
            else
                asio::post(loop, [session] { session->start(); });
        }
        // Continues the chain after a refusal as well, so a full server goes on answering
        // newcomers.
        accept();
    }

    // Answers 503 in one try without waiting (a new connection's send buffer is empty) and closes.
    void refuse(tcp::socket socket, const std::string& address, std::size_t open, std::size_t fromAddress)
    {
        // Counts each refusal, logged or not, so the line written at most once a minute tells the
        // total so far.
        ++refusals;
        const HttpLimits& limits = shared->settings.limits;
        if (refusalLog.due())
            shared->settings.log("refusing connections (" + std::to_string(refusals) + " so far): " +
                                 std::to_string(open) + " open of at most " +
                                 std::to_string(limits.maxConnections) + ", " + std::to_string(fromAddress) +
                                 " from " + address + " of at most " + std::to_string(limits.connectionsPerAddress));
        const std::string answer = closingAnswer(shared->settings.refusalLine);
        error_code ignored;
        // Non-blocking, so that a slow client cannot hold up the accepting loop; errors are
        // ignored because the connection is being dropped anyway.
        socket.non_blocking(true, ignored);
        socket.send(asio::buffer(answer), 0, ignored);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    // Runs on the main loop, like accept and onAccepted; a second call does nothing.
    void stopNow()
    {
        if (shared->stopping)
            return;
        // Set before the acceptor is closed and the timer cancelled, so that their handlers, which
        // run later, find it and do not accept again.
        shared->stopping = true;
        error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
        shared->holdUntilClosed();
        // stopServing may end a session, which leaves the set: walk a copy.
        std::vector<std::shared_ptr<Session>> alive;
        {
            std::lock_guard lock(shared->mutex);
            for (Session* session : shared->sessions) {
                // The set holds plain pointers. A session whose last owner is gone gives null here
                // and is skipped; the others are kept alive by the copy after the mutex is
                // released.
                if (auto held = session->weak_from_this().lock())
                    alive.push_back(std::move(held));
            }
        }
        for (const auto& session : alive) {
            if (&session->io() == &shared->io)
                session->stopServing();
            else
                asio::post(session->io(), [session] { session->stopServing(); });
        }
    }

    const std::shared_ptr<ServerState> shared;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    OnceAMinute refusalLog;
    OnceAMinute acceptFailureLog;
    // Changed in refuse alone, on the main loop, so it needs no lock.
    std::uint64_t refusals = 0;
    int port = 0;
};

HttpServer::HttpServer(asio::io_context& io, HttpServerSettings settings, HttpHandler handler,
                       std::vector<asio::io_context*> connectionLoops)
    : m_state(std::make_shared<State>(io, std::move(settings), std::move(handler), std::move(connectionLoops)))
{
}

// Closes the listening socket only; ending the open sessions is the work of stop.
HttpServer::~HttpServer()
{
    error_code ignored;
    m_state->acceptor.close(ignored);
}

// Each step runs only while failure is clear, so the error reported is that of the first step that
// failed.
bool HttpServer::bind(const std::string& host, int port, std::string& error)
{
    error_code failure;
    tcp::endpoint endpoint;
    const asio::ip::address address = asio::ip::make_address(host, failure);
    if (!failure) {
        endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
    } else {
        tcp::resolver resolver(m_state->shared->io);
        // A host that is not a literal address, such as "localhost", is looked up, blocking the
        // caller. The lookup overwrites the parse error in failure, and the first endpoint found
        // is used.
        const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, failure);
        if (!failure && !found.empty())
            endpoint = found.begin()->endpoint();
    }
    tcp::acceptor& acceptor = m_state->acceptor;
    if (!failure) {
        // Opening an acceptor that is already open fails, so an earlier bind's socket is closed
        // first.
        acceptor.close(failure);
        acceptor.open(endpoint.protocol(), failure);
    }
    if (!failure) {
        // Both options must be set before the bind to have effect. Their errors are dropped: a
        // system that refuses one can still listen.
        error_code ignored;
        if (endpoint.address().is_v6())
            acceptor.set_option(asio::ip::v6_only(false), ignored); // "::" takes IPv4 too
#ifndef _WIN32
        acceptor.set_option(tcp::acceptor::reuse_address(true), ignored); // restarts find the port free
#endif
        acceptor.bind(endpoint, failure);
    }
    if (!failure)
        acceptor.listen(tcp::socket::max_listen_connections, failure);
    // Asks the socket rather than keeping the argument: with port 0 the system picks a free one,
    // and this is how port() learns it.
    if (!failure)
        m_state->port = acceptor.local_endpoint(failure).port();
    if (failure) {
        error_code ignored;
        // Leaves the acceptor closed, so that a start after a failed bind accepts nothing.
        acceptor.close(ignored);
        error = "cannot listen on " + host + " port " + std::to_string(port) + ": " + failure.message();
        return false;
    }
    return true;
}

int HttpServer::port() const
{
    return m_state->port;
}

void HttpServer::start()
{
    // Returns at once; nothing is accepted until the main loop runs.
    asio::post(m_state->shared->io, [state = m_state] { state->accept(); });
}

void HttpServer::stop()
{
    // Posted, so it can be called from another thread. The captured state keeps everything stopNow
    // needs even if the HttpServer is destroyed before the loop gets to it.
    asio::post(m_state->shared->io, [state = m_state] { state->stopNow(); });
}

} // namespace quellary
