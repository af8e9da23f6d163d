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
// - Requests: an HTTP/1.1 request without one Host header gets 400; an absolute-form target
//   ("http://host/path?query") reaches the handler as its path and query.
// - Bounds: when a new connection would go beyond maxConnections in total or
//   connectionsPerAddress from one client address, the oldest connection still without a whole
//   request head (of that address, for the second bound) gives its place up: it gets 503
//   (refusalLine) if it can take it at once, and is closed. Without one, the new connection gets
//   an immediate 503 (refusalLine, Connection: close) and is closed; the refusal is logged the
//   first time and then at most once a minute, with a count. A connection from a trusted proxy
//   counts by the address its request forwards (X-Forwarded-For): beyond the bound, 503.
// - Answers waiting for slow readers hold at most limits.sendingBytesLimit bytes of bodies in
//   all. An answer that needs more room takes it from connections that have been sending a
//   body of their own for limits.stalledReaderAfter or more, oldest first: they are closed. Without enough of
//   those it is answered 503 (sendingBusyLine, Retry-After: 1, Connection: close). Both are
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

#include "http/http_exchange.h"
#include "http/http_server_settings.h"

#include <memory>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace quellary {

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
