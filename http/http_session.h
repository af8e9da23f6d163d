#pragma once

// The server's inside: what its connections share, and one connection. Included by http/'s
// own .cpp files only.

#include "http/http_exchange.h"
#include "http/http_server_settings.h"
#include "http/sending_bytes.h"
#include "http/shared_string_body.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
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
                std::vector<boost::asio::io_context*> givenLoops);

    // Holds io until every connection has ended (stop() calls it, the last connection ends it).
    void holdUntilClosed();
    // Whether address is one of the trusted proxies.
    bool trusted(const boost::asio::ip::address& address) const;
    // Makes a place for one more connection from address, the per-address bound left out for a
    // trusted proxy: true when there is one, after the oldest connection still without a whole
    // request head gave its place up if need be. From the listening loop only.
    bool makeRoom(const std::string& address, bool boundByAddress, std::size_t& open, std::size_t& fromAddress);

    // The listening loop: accepting, the bounds' decisions, stop().
    boost::asio::io_context& io;
    const HttpServerSettings settings;
    const HttpHandler handler;
    // Where connections are served, in turn: io first.
    std::vector<boost::asio::io_context*> loops;
    std::size_t nextLoop = 0; // io's thread only
    std::atomic<bool> stopping{false};
    std::vector<boost::asio::ip::address> trustedProxies;
    SendingBytes sending;

    std::mutex mutex;
    // Connections open, in all and by client address.
    std::size_t open = 0;
    std::map<std::string, std::size_t> perAddress;
    // The connections alive, for stop() and for giving a place up.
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
    // Served on io, which socket belongs to; counted under clientAddress.
    Session(boost::asio::io_context& io, boost::asio::ip::tcp::socket socket, std::string clientAddress,
            bool fromTrustedProxy, std::shared_ptr<ServerState> state);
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

    // Since when the connection waits for a whole request head, in steady_clock ticks; 0 while
    // it has one. Read on the listening loop, under the state's mutex.
    std::int64_t waitingForHeadSince() const { return m_headWaitSince.load(); }
    // Takes the connection's place, when it still waits for the head it waited for since since:
    // it stops being counted at once, and closes on its loop. Under the state's mutex.
    bool takePlace(std::int64_t since);
    const std::string& countedAddress() const { return m_countedAddress; }

private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<SharedStringBody>;

    // Where the connection is; only the loop's thread changes it.
    enum class Phase {
        WaitingForRequest, // no byte of the next request yet
        ReadingHead,
        ReadingBody,
        Handling,   // the handler runs
        Awaiting,   // the answer is awaited; the connection is not read (too much is buffered)
        Watching,   // the answer is awaited, reading on to notice a client that goes
        Writing,    // the answer is being written
        Draining,   // after a closing answer, reading what the client still sends
        Closed,
    };
    // What the request being answered asked for.
    struct RequestFacts {
        bool head = false;
        bool keepAlive = false;
        unsigned version = 11;
    };

    void waitForRequest();
    void readHead();
    void onHead(const boost::system::error_code& error);
    // The head is whole (or failed): the connection stops being one that may give its place
    // up. False when it gave its place up already.
    bool headArrived();
    void readBody();
    void onRequest();
    // On a trusted proxy's request: counts the connection under the client's address; false
    // when that address is over its bound.
    bool countForwardedClient(HttpRequest& request);
    // Reads on while an answer is awaited, so that a client that goes is noticed.
    void watch();
    void onWatched(const boost::system::error_code& error, std::size_t count);
    // Answers without the handler and closes.
    void refuse(int status, std::string_view line);
    void write();
    void closeGracefully();
    void drain();
    void close();
    // On the loop, after takePlace(): a 503 if it can be sent at once, and close.
    void giveUpPlace();
    // Under the state's mutex: the connection is counted no more.
    void uncount();

    boost::asio::io_context& m_io;
    const std::shared_ptr<ServerState> m_state;
    const HttpLimits& m_limits;
    // Where the connection comes from (the peer), and the address it is counted under: the
    // forwarded client's once a trusted proxy's request named one. The second is guarded by
    // the state's mutex.
    const std::string m_peerAddress;
    std::string m_countedAddress;
    bool m_counted = true;
    const bool m_fromTrustedProxy;
    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    std::optional<Response> m_response;
    // m_response's body, counted while it is written.
    std::optional<SendingBytes::Hold> m_sending;
    std::shared_ptr<Exchange> m_pending;
    std::chrono::steady_clock::time_point m_arrival{};
    std::size_t m_served = 0;
    RequestFacts m_request;
    Phase m_phase = Phase::WaitingForRequest;
    // See waitingForHeadSince(); kGaveUpPlace once takePlace() took it.
    std::atomic<std::int64_t> m_headWaitSince{0};
};

} // namespace quellary::http_detail
