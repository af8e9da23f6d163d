#pragma once

// A small HTTP/1.1 server on one Boost.Asio io_context (Beast underneath, kept out of this header).
//
// How it serves:
// - Every connection reads one request at a time with Beast's parser, within HttpLimits: the
//   head's and the body's size, keepAliveIdle for the first byte of a request, then
//   requestReadLimit for the whole of it, then responseWriteLimit for the answer. A connection
//   that overruns a time limit is closed without an answer.
// - Requests the server refuses itself, each answered with Connection: close and never handed
//   to the handler: a head or body over its limit (414, 400, 413), a malformed request or an
//   unknown method (400), and framing a proxy could read differently: Transfer-Encoding, a
//   repeated Content-Length or one that is not a plain decimal number (400). A body on any
//   request is read by its length, so what follows it is never taken for the next request.
// - Keep-alive: after an answer below 400 the connection reads its next request (pipelined
//   requests are answered in order), unless the client, the answer or requestsPerConnection
//   says to close. Every answer of 400 or more says Connection: close and closes.
// - Bounds: a connection beyond maxConnections in total or connectionsPerAddress from one
//   client address gets an immediate 503 (refusalLine, Connection: close) and is closed; the
//   refusal is logged the first time and then at most once a minute, with a count.
// - Answers waiting for slow readers hold at most limits.sendingBytesLimit bytes of bodies in
//   all: one beyond it is answered 503 (sendingBusyLine, Retry-After: 1, Connection: close),
//   logged the first time and then at most once a minute.
// - A failed accept() (out of files, buffers, ...) never ends the server: it is logged the first
//   time and then at most once a minute, and accepting starts again a tenth of a second later.
//
// Connections are served on the listening loop, or in turn on it and on further loops of the
// caller's, each run by a thread of its own; the bounds hold over all of them together.
//
// The handler runs on its connection's loop's thread once a whole request has been read. It gets an
// HttpExchange and answers through it, at once or later (from any thread, e.g. when work done
// elsewhere has ended); it must not block. While an answer is awaited the server keeps reading
// the connection, so a client that closes it is noticed at once: the exchange is then
// abandoned and its onAbandoned callback runs, so the handler can cancel its work. No polling.
//
// stop(): no new connections; every request not yet answered gets 503 (stoppingLine,
// Connection: close) at once and its exchange is abandoned; idle connections close; answers
// being written finish within their write limit. Once every connection has ended, the server
// holds no more work on the io_context, so its run() returns when nothing else holds it; until
// then the listening loop's run() does not return, wherever the connections are served.

#include "http/http_limits.h"
#include "http/http_message.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace quellary {

// One request waiting for its answer.
class HttpExchange {
public:
    virtual ~HttpExchange() = default;

    // The request, whole. Valid as long as the exchange.
    virtual const HttpRequest& request() const = 0;
    // The loop that serves the exchange's connection: the handler and onAbandoned run on its
    // thread, and work tied to the exchange (a timer, say) belongs there.
    virtual boost::asio::io_context& io() const = 0;
    // Sends response as the answer. Safe from any thread (the writing happens on the loop). Only
    // the first call counts; a call after the exchange was abandoned does nothing.
    virtual void answer(HttpResponse response) = 0;
    // onAbandoned runs once, on the loop's thread, if the exchange ends before an answer is
    // sent: its client closed the connection, or the server is stopping (and answered 503
    // itself). Set it from the handler, before the handler returns; later, from the loop only.
    virtual void onAbandoned(std::function<void()> onAbandoned) = 0;
};

using HttpHandler = std::function<void(std::shared_ptr<HttpExchange> exchange)>;

struct HttpServerSettings {
    HttpLimits limits;
    // Hears one line about refused connections and failed accepts (at most once a minute each).
    std::function<void(const std::string& line)> log = [](const std::string&) {};
    // The one-line bodies of the server's own 503 answers.
    std::string refusalLine = "too many connections: try again later";
    std::string stoppingLine = "the server is stopping";
    std::string sendingBusyLine = "too much is waiting to be sent: try again shortly";
};

// Serves HTTP on io, and on connectionLoops when given; each loop is run by one thread.
class HttpServer {
public:
    // connectionLoops must run until io's run() has returned after stop().
    HttpServer(boost::asio::io_context& io, HttpServerSettings settings, HttpHandler handler,
               std::vector<boost::asio::io_context*> connectionLoops = {});
    // Closes the listening socket. Connections still open end when the io_context next runs
    // them (they hold what they need), or when it is destroyed.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens on host (an IPv4 or IPv6 address, or "localhost") and port (0: a free
    // port), with the longest accept queue the system allows. False, with one line in error,
    // when it cannot. Call before start(), from the thread that will run io or before it runs.
    bool bind(const std::string& host, int port, std::string& error);
    // The port bound; 0 before bind().
    int port() const;
    // Starts accepting connections (they are served while io runs). Once.
    void start();
    // See above. Safe from any thread, also before start() and more than once.
    void stop();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quellary
