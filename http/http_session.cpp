/*
 * Drives each connection through a chain of asynchronous steps on its own loop: wait for a byte,
 * read the head, read the body, call the handler, write the answer, then wait again or close. An
 * Exchange joins the handler to its connection: claim() lets one side win the right to answer, and
 * deliver() turns the winner's answer into the response to write. m_phase tells each completion
 * what has happened meanwhile, and belongs to the connection's loop. Counts, the address counted
 * under and the list of sessions are shared between loops behind the state's mutex. The atomic
 * m_headWaitSince settles the race between a head arriving and makeRoom() taking the place.
 */
#include "http/http_session.h"

#include "http/forwarded_for.h"
#include "http/request_target.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>

namespace quellary::http_detail {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::system::error_code;

// Bytes read at a time while an answer is awaited.
constexpr std::size_t kWatchChunk = 4096;
// After an answer that closes the connection, what the client still sends is read and dropped
// this long, so that closing with unread bytes does not reset the answer away.
constexpr std::chrono::seconds kDrainLimit{1};
// m_headWaitSince once the connection has given its place up.
constexpr std::int64_t kGaveUpPlace = -1;

std::int64_t ticksNow()
{
    // Never 0 or below, which say "not waiting" and "gave its place up".
    return std::max<std::int64_t>(std::chrono::steady_clock::now().time_since_epoch().count(), 1);
}

bool plainDecimal(std::string_view text)
{
    // Eighteen digits keep the value below 10^18, which fits a 64-bit integer. An empty text, "+5"
    // and "5,5" all fail.
    return !text.empty() && text.size() <= 18 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why a request head that Beast read must still be refused, or nothing.
std::string_view framingProblem(const http::request_parser<http::string_body>& parser)
{
    const auto& head = parser.get();
    if (head.method() == http::verb::unknown)
        return "the request method is unknown";
    if (head.count(http::field::transfer_encoding) > 0)
        return "Transfer-Encoding is not accepted on a request: give Content-Length";
    const std::size_t lengths = head.count(http::field::content_length);
    if (lengths > 1)
        return "a request may have one Content-Length only";
    if (lengths == 1 && !plainDecimal(std::string_view(head[http::field::content_length].data(), head[http::field::content_length].size())))
        return "Content-Length is not a number of bytes";
    // Beast gives 11 for HTTP/1.1 and 10 for HTTP/1.0, so a 1.0 request may leave Host out, but
    // two Host headers are refused in either version.
    const std::size_t hosts = head.count(http::field::host);
    if (head.version() >= 11 && hosts == 0)
        return "an HTTP/1.1 request must name its Host";
    if (hosts > 1)
        return "a request may have one Host only";
    // An empty view means the head is accepted; onHead() tests for that.
    return {};
}

} // namespace

// sending is built from the settings member, not from the moved-from parameter, so settings must
// stay declared before it.
ServerState::ServerState(boost::asio::io_context& givenIo, HttpServerSettings givenSettings, HttpHandler givenHandler,
                         std::vector<boost::asio::io_context*> givenLoops)
    : io(givenIo)
    , settings(std::move(givenSettings))
    , handler(std::move(givenHandler))
    , loops(std::move(givenLoops))
    , sending(settings.limits.sendingBytesLimit, settings.limits.stalledReaderAfter, settings.log)
{
    // With io put in front, the list has a loop to serve on even when the caller gave none.
    loops.insert(loops.begin(), &io);
    for (const std::string& text : settings.trustedProxies) {
        error_code failure;
        const auto address = boost::asio::ip::make_address(text, failure);
        if (!failure)
            trustedProxies.push_back(plainAddress(address));
    }
}

// Under the mutex, because the last connection may be ending on another thread. The guard is
// released by ~Session() when the set becomes empty; taken with no session alive, it would have no
// one to release it and io's run() would not return.
void ServerState::holdUntilClosed()
{
    std::lock_guard lock(mutex);
    if (!sessions.empty())
        untilClosed.emplace(boost::asio::make_work_guard(io));
}

bool ServerState::trusted(const boost::asio::ip::address& address) const
{
    // No lock is taken here, so the list must not change once connections are served. The match is
    // plain equality with addresses stored through plainAddress().
    return std::find(trustedProxies.begin(), trustedProxies.end(), address) != trustedProxies.end();
}

bool ServerState::makeRoom(const std::string& address, bool boundByAddress, std::size_t& openNow,
                           std::size_t& fromAddress)
{
    const HttpLimits& limits = settings.limits;
    std::lock_guard lock(mutex);
    // Both counts are handed back as they stood before any place is taken, so they show the
    // numbers that met the bound.
    openNow = open;
    const auto from = perAddress.find(address);
    fromAddress = from == perAddress.end() ? 0 : from->second;
    const bool addressFull = boundByAddress && fromAddress >= limits.connectionsPerAddress;
    if (openNow < limits.maxConnections && !addressFull)
        return true;
    // The oldest connection still without a whole head, of this address when it is that bound
    // that is reached; it frees a place in all as well. A connection that got its head meanwhile
    // keeps its place: then the next oldest is tried, a few times at most.
    for (int tries = 0; tries < 8; ++tries) {
        Session* oldest = nullptr;
        std::int64_t oldestSince = 0;
        // The raw pointers stay valid while the mutex is held: a session's destructor needs the
        // same mutex before it can take itself off the set.
        for (Session* session : sessions) {
            const std::int64_t since = session->waitingForHeadSince();
            // Skips 0 (the head is here) and kGaveUpPlace (its place is gone already), then
            // whatever is not older than the best found so far.
            if (since <= 0 || (oldest && since >= oldestSince))
                continue;
            if (addressFull && session->countedAddress() != address)
                continue;
            oldest = session;
            oldestSince = since;
        }
        if (!oldest)
            return false;
        // Passing the time just read makes this fail if the head arrived in between, even if the
        // connection has begun a newer wait since.
        if (oldest->takePlace(oldestSince))
            return true;
    }
    // Eight lost races in a row count as no room, which bounds the time spent under the mutex.
    return false;
}

Exchange::Exchange(std::shared_ptr<Session> session, HttpRequest request)
    : m_session(std::move(session))
    , m_request(std::move(request))
{
}

void Exchange::answer(HttpResponse response)
{
    // The first caller wins; a later answer, or one after the request was abandoned or refused by
    // stop(), is dropped here.
    if (!claim())
        return;
    // deliver() touches state that belongs to the connection's loop, so it runs directly only on
    // that loop's thread. From elsewhere it is posted, and the captured pointer keeps the
    // exchange, and through it the session, alive until then.
    if (m_session->io().get_executor().running_in_this_thread()) {
        m_session->deliver(shared_from_this(), std::move(response));
        return;
    }
    boost::asio::post(m_session->io(), [self = shared_from_this(), response = std::move(response)]() mutable {
        self->m_session->deliver(self, std::move(response));
    });
}

boost::asio::io_context& Exchange::io() const
{
    return m_session->io();
}

void Exchange::onAbandoned(std::function<void()> onAbandoned)
{
    // Stored without a lock, while abandon() runs on the connection's loop: set it from that loop,
    // for instance inside the handler.
    m_onAbandoned = std::move(onAbandoned);
}

void Exchange::abandon()
{
    // The callback is taken out before it runs, so a second call finds nothing, and what it
    // captured is let go afterwards.
    if (auto callback = std::exchange(m_onAbandoned, nullptr))
        callback();
}

Session::Session(boost::asio::io_context& io, boost::asio::ip::tcp::socket socket, std::string clientAddress,
                 bool fromTrustedProxy, std::shared_ptr<ServerState> state)
    : m_io(io)
    , m_state(std::move(state))
    , m_limits(m_state->settings.limits)
    , m_peerAddress(std::move(clientAddress))
    , m_countedAddress(m_peerAddress)
    , m_fromTrustedProxy(fromTrustedProxy)
    , m_stream(std::move(socket))
    , m_headWaitSince(ticksNow()) // waiting from its first moment, before start() runs on its loop
{
    // Each answer leaves in one write; nothing is gained by holding its last packet back.
    error_code ignored;
    m_stream.socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    // Counted and listed from construction rather than from start(), which runs later on the
    // connection's loop, so that makeRoom() sees this connection when it decides on the next one.
    std::lock_guard lock(m_state->mutex);
    m_state->sessions.insert(this);
    ++m_state->open;
    ++m_state->perAddress[m_countedAddress];
}

Session::~Session()
{
    std::lock_guard lock(m_state->mutex);
    m_state->sessions.erase(this);
    // Does nothing if takePlace() has already freed the place, so one connection is not subtracted
    // twice.
    uncount();
    if (m_state->sessions.empty())
        m_state->untilClosed.reset();
}

void Session::uncount()
{
    // The flag makes a repeated call harmless.
    if (!std::exchange(m_counted, false))
        return;
    --m_state->open;
    const auto from = m_state->perAddress.find(m_countedAddress);
    // Dropping an address at zero keeps the map no larger than the set of addresses now counted.
    if (from != m_state->perAddress.end() && --from->second == 0)
        m_state->perAddress.erase(from);
}

bool Session::takePlace(std::int64_t since)
{
    // headArrived() changes the same atomic, so just one of the two wins: either the place is
    // taken or the request goes on. This may run on another loop's thread, so beyond the atomic
    // and the counts everything is left to the posted giveUpPlace().
    if (!m_headWaitSince.compare_exchange_strong(since, kGaveUpPlace))
        return false;
    uncount();
    // A connection whose last owner let go is ending already, its destructor waiting for the
    // mutex held here: its place is free all the same.
    if (auto self = weak_from_this().lock())
        boost::asio::post(m_io, [self = std::move(self)] { self->giveUpPlace(); });
    return true;
}

void Session::giveUpPlace()
{
    if (m_phase == Phase::Closed)
        return;
    // One try without waiting: a connection that has not sent its request yet has read nothing,
    // so its send buffer is empty.
    const std::string body = m_state->settings.refusalLine + "\n";
    const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
                               "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    error_code ignored;
    // In non-blocking mode send() returns at once when the socket has no room, so a slow client
    // cannot hold up the loop.
    m_stream.socket().non_blocking(true, ignored);
    m_stream.socket().send(boost::asio::buffer(answer), 0, ignored);
    // A read still pending then completes with the phase at Closed, and its handler does nothing
    // more.
    close();
}

bool Session::headArrived()
{
    std::int64_t since = m_headWaitSince.load();
    // A weak exchange may fail without cause; it reloads since, so the loop ends either with 0
    // stored or with the place found gone.
    while (since != kGaveUpPlace) {
        if (m_headWaitSince.compare_exchange_weak(since, 0))
            return true;
    }
    return false;
}

void Session::start()
{
    waitForRequest();
}

void Session::waitForRequest()
{
    // A limit of 0 is taken as 1, so a connection can serve at least one request.
    if (m_state->stopping || m_served >= std::max<std::size_t>(m_limits.requestsPerConnection, 1)) {
        closeGracefully();
        return;
    }
    // The constructor began the first wait. A later one begins here, from the 0 that headArrived()
    // left, so an idle kept-alive connection can be asked for its place too.
    if (m_served > 0) {
        std::int64_t none = 0;
        if (!m_headWaitSince.compare_exchange_strong(none, ticksNow()))
            return; // gave its place up
    }
    if (m_buffer.size() > 0) { // pipelined: its first byte is here already
        m_arrival = std::chrono::steady_clock::now();
        readHead();
        return;
    }
    m_phase = Phase::WaitingForRequest;
    // When this time runs out, tcp_stream closes the socket and the read ends with an error, which
    // leads to close().
    m_stream.expires_after(m_limits.keepAliveIdle);
    m_stream.async_read_some(m_buffer.prepare(kWatchChunk),
                             [self = shared_from_this()](const error_code& error, std::size_t count) {
                                 if (error || self->m_phase == Phase::Closed) {
                                     self->close();
                                     return;
                                 }
                                 self->m_buffer.commit(count);
                                 self->m_arrival = std::chrono::steady_clock::now();
                                 self->readHead();
                             });
}

void Session::readHead()
{
    m_phase = Phase::ReadingHead;
    // A Beast parser reads one message, so each request gets a new one; bytes beyond the message
    // stay in m_buffer for the next.
    m_parser.emplace();
    // Beast takes this limit as a 32-bit number; a larger setting is cut to the maximum instead of
    // wrapping to a small one.
    m_parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(m_limits.headBytesLimit, UINT32_MAX)));
    m_parser->body_limit(m_limits.bodyBytesLimit);
    const auto left = m_arrival + m_limits.requestReadLimit - std::chrono::steady_clock::now();
    // The deadline counts from the first byte and covers the body as well, since readBody() sets
    // no other. With a limit of 30 s, a head that takes 20 s leaves 10 s for the body. The minimum
    // of 1 ms keeps the time from being zero or negative.
    m_stream.expires_after(std::max<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(1)));
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](const error_code& error, std::size_t) { self->onHead(error); });
}

void Session::onHead(const error_code& error)
{
    // Called for a failed read too, so that the connection can no longer be picked by makeRoom()
    // while its refusal is written.
    if (m_phase == Phase::Closed || !headArrived())
        return;
    if (error == http::error::header_limit) {
        // Beast has taken the request line once it was whole: without one, the line alone (its
        // target) was too long.
        const auto& head = m_parser->get();
        const bool lineRead = head.method() != http::verb::unknown || !head.method_string().empty();
        refuse(lineRead ? 400 : 414, lineRead ? "the request head is too large" : "the request target is too long");
        return;
    }
    // A Content-Length over the limit already fails here, before any of the body is read on.
    if (error == http::error::body_limit) {
        refuse(413, "the request body is too large");
        return;
    }
    // Beast's parse errors share a category with end_of_stream and partial_message, which mean the
    // client closed. A timeout or a socket error belongs to another category.
    if (error) {
        // A malformed request is answered; a client gone or too slow has no one to answer.
        const bool malformed = error.category() == http::make_error_code(http::error::bad_method).category() &&
            error != http::error::end_of_stream && error != http::error::partial_message;
        if (malformed)
            refuse(400, "the request could not be read");
        else
            close();
        return;
    }
    // Kept before the framing checks, so that a refusal from them is answered in the request's own
    // HTTP version.
    m_request.version = m_parser->get().version();
    if (const std::string_view problem = framingProblem(*m_parser); !problem.empty()) {
        refuse(400, problem);
        return;
    }
    // A request without a body, such as a plain GET, is complete with its head and goes straight
    // to the handler.
    if (m_parser->is_done())
        onRequest();
    else
        readBody();
}

void Session::readBody()
{
    m_phase = Phase::ReadingBody;
    http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](const error_code& error, std::size_t) {
        if (self->m_phase == Phase::Closed)
            return;
        if (error == http::error::body_limit)
            self->refuse(413, "the request body is too large");
        else if (error)
            self->close();
        else
            self->onRequest();
    });
}

void Session::onRequest()
{
    m_stream.expires_never(); // the handler owns the time from here
    ++m_served;
    Request message = m_parser->release();
    m_parser.reset();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = originFormTarget(std::string_view(message.target().data(), message.target().size()));
    std::string forwardedFor;
    // Repeated X-Forwarded-For headers are joined in the order they came: "a" and then "b" give
    // "a,b". From a peer that is not a trusted proxy the header is passed on like any other, but
    // does not change clientAddress.
    for (const auto& field : message) {
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        if (m_fromTrustedProxy && beast::iequals(field.name_string(), "X-Forwarded-For"))
            forwardedFor += (forwardedFor.empty() ? "" : ",") + std::string(field.value());
    }
    request.body = std::move(message.body());
    request.clientAddress = m_peerAddress;
    request.arrival = m_arrival;
    m_request.head = message.method() == http::verb::head;
    m_request.keepAlive = message.keep_alive();
    if (m_fromTrustedProxy) {
        const auto client = forwardedClient(forwardedFor, [this](const auto& address) { return m_state->trusted(address); });
        // When no client address can be had from the header, the request keeps the proxy's own.
        if (client)
            request.clientAddress = client->to_string();
        if (!countForwardedClient(request)) {
            refuse(503, m_state->settings.refusalLine);
            return;
        }
    }

    auto exchange = std::make_shared<Exchange>(shared_from_this(), std::move(request));
    // Set before the handler runs, because an answer given inside the call is accepted only for
    // m_pending. The session and the exchange hold each other from here until m_pending is
    // cleared.
    m_pending = exchange;
    // While this phase lasts, deliver() only stores the response; it is written below, after the
    // handler has returned.
    m_phase = Phase::Handling;
    try {
        m_state->handler(exchange);
    } catch (...) {
        // Has no effect if the handler had answered before it threw.
        exchange->answer(textResponse(500, "the server failed to answer this request"));
    }
    if (m_response)
        write();
    else if (m_pending)
        watch();
}

bool Session::countForwardedClient(HttpRequest& request)
{
    std::lock_guard lock(m_state->mutex);
    // The usual case on a kept-alive connection: the same client again, so nothing moves.
    if (!m_counted || request.clientAddress == m_countedAddress)
        return true;
    // Moves one count from the old address to the new; the total drops and rises by one under a
    // single lock. A proxy's connection may change address with each request it carries.
    uncount();
    m_counted = true;
    m_countedAddress = request.clientAddress;
    ++m_state->open;
    // The count includes this connection: with a bound of 10 the tenth passes and the eleventh is
    // refused. A refused one stays counted under the new address until it ends.
    return ++m_state->perAddress[m_countedAddress] <= m_limits.connectionsPerAddress;
}

void Session::watch()
{
    // Pipelined bytes pile up here meanwhile; past the request limits, stop reading.
    if (m_buffer.size() >= m_limits.headBytesLimit + m_limits.bodyBytesLimit) {
        // With no read pending, deliver() can write the answer itself. Until then a client that
        // leaves goes unnoticed.
        m_phase = Phase::Awaiting;
        return;
    }
    m_phase = Phase::Watching;
    m_stream.async_read_some(m_buffer.prepare(kWatchChunk),
                             [self = shared_from_this()](const error_code& error, std::size_t count) {
                                 self->onWatched(error, count);
                             });
}

void Session::onWatched(const error_code& error, std::size_t count)
{
    if (m_phase == Phase::Closed)
        return;
    m_phase = Phase::Awaiting;
    // Bytes that came while waiting belong to the next request, so they are kept even when the
    // answer is ready.
    if (!error)
        m_buffer.commit(count);
    // Must come before the error is looked at: the cancel in deliver() ends this read with an
    // error too, and that does not mean the client has gone.
    if (m_response) { // the answer came, and cancelled this read to be written
        write();
        return;
    }
    if (!error) {
        if (m_pending)
            watch();
        return;
    }
    // The client has closed the connection (or it failed): no one waits for an answer.
    if (const std::shared_ptr<Exchange> pending = std::exchange(m_pending, nullptr)) {
        // Losing the claim means another thread's answer() has already posted its delivery.
        // m_pending is put back so that deliver() recognises the exchange.
        if (pending->claim())
            pending->abandon();
        else
            m_pending = pending; // an answer is on its way; it is written if it still can be
    }
    if (!m_pending)
        close();
}

void Session::deliver(const std::shared_ptr<Exchange>& exchange, HttpResponse answer)
{
    // Drops an answer whose request is no longer the current one, or whose connection has closed
    // in the meantime.
    if (exchange != m_pending || m_phase == Phase::Closed)
        return;
    m_pending.reset();
    // Either way the body ends up in a shared string, so an answer given as sharedBody is sent
    // without copying its text.
    auto body = answer.sharedBody ? std::move(answer.sharedBody)
                                  : std::make_shared<const std::string>(std::move(answer.body));
    if (!m_request.head) {
        // An answer to HEAD sends no body and takes no room. The callback holds the session
        // weakly, because the session owns the hold, and posts the close so that it runs on this
        // connection's loop.
        m_sending = m_state->sending.hold(body, [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                boost::asio::post(self->m_io, [self] { self->close(); });
        });
        // Without room the whole answer is replaced, its headers included. The short 503 body is
        // not counted, and its status makes the connection close.
        if (!m_sending) {
            answer = textResponse(503, m_state->settings.sendingBusyLine);
            answer.headers = {{"Retry-After", "1"}};
            body = std::make_shared<const std::string>(std::move(answer.body));
        }
    }
    // m_served already includes this request: with a limit of 100, the hundredth answer announces
    // the close.
    const bool keepAlive = m_request.keepAlive && !answer.close && answer.status < 400 && !m_state->stopping &&
        m_served < std::max<std::size_t>(m_limits.requestsPerConnection, 1);
    Response response{static_cast<http::status>(answer.status), m_request.version};
    response.set(http::field::content_type, answer.contentType);
    // insert() adds where set() would replace, so a name given twice, such as Set-Cookie, is sent
    // twice.
    for (const auto& [name, value] : answer.headers)
        response.insert(name, value);
    response.body() = std::move(body);
    // Takes Content-Length from the body, so it must run before a HEAD answer drops it.
    response.prepare_payload();
    response.keep_alive(keepAlive);
    // For HTTP/1.0, keep_alive(false) writes no Connection header, as closing is the default
    // there; this states it in both versions.
    if (!keepAlive)
        response.set(http::field::connection, "close");
    if (m_request.head)
        response.body().reset(); // Content-Length stays that of the body not sent
    // The completion in write() follows this value, so the connection does what its answer
    // announced.
    m_request.keepAlive = keepAlive;
    m_response = std::move(response);
    // One write per answer: with a read pending it is left to onWatched(), during the handler to
    // onRequest(), and otherwise it starts here.
    if (m_phase == Phase::Watching) {
        error_code ignored;
        m_stream.socket().cancel(ignored); // onWatched writes it
    } else if (m_phase != Phase::Handling) {
        write();
    }
}

void Session::refuse(int status, std::string_view line)
{
    m_parser.reset();
    m_request.head = false;
    m_request.keepAlive = false;
    // A refusal takes the same way out as a handler's answer, through an exchange the handler does
    // not see. It is claimed at once, and the phase set to Awaiting makes deliver() write
    // immediately.
    auto exchange = std::make_shared<Exchange>(shared_from_this(), HttpRequest{});
    m_pending = exchange;
    exchange->claim();
    HttpResponse response = textResponse(status, line);
    response.close = true;
    m_phase = Phase::Awaiting;
    deliver(exchange, std::move(response));
}

void Session::write()
{
    m_phase = Phase::Writing;
    m_stream.expires_after(m_limits.responseWriteLimit);
    // The message must outlive the asynchronous write, so it stays in m_response until the
    // completion. Releasing m_sending there gives its bytes back to other answers.
    http::async_write(m_stream, *m_response, [self = shared_from_this()](const error_code& error, std::size_t) {
        self->m_response.reset();
        self->m_sending.reset();
        if (error || self->m_phase == Phase::Closed)
            self->close();
        else if (self->m_request.keepAlive && !self->m_state->stopping)
            self->waitForRequest();
        else
            self->closeGracefully();
    });
}

void Session::closeGracefully()
{
    if (m_phase == Phase::Closed || m_phase == Phase::Draining)
        return;
    m_phase = Phase::Draining;
    error_code ignored;
    // Closing only the sending side tells the client the answer is complete, while what it still
    // sends can be read.
    m_stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    // One limit for the whole drain: drain() does not renew it, so a client that keeps sending
    // cannot hold the connection open.
    m_stream.expires_after(kDrainLimit);
    drain();
}

void Session::drain()
{
    m_buffer.clear();
    m_stream.async_read_some(m_buffer.prepare(kWatchChunk), [self = shared_from_this()](const error_code& error, std::size_t) {
        if (error || self->m_phase == Phase::Closed)
            self->close();
        else
            self->drain();
    });
}

void Session::close()
{
    if (m_phase == Phase::Closed)
        return;
    // Set before the socket closes, so that completions of cancelled operations find Closed and
    // start nothing new.
    m_phase = Phase::Closed;
    error_code ignored;
    m_stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    m_stream.close();
}

void Session::stopServing()
{
    if (m_phase == Phase::Closed)
        return;
    // A copy, because deliver() clears m_pending while the exchange is still needed for abandon().
    if (const std::shared_ptr<Exchange> pending = m_pending) {
        // Winning the claim shuts out a later answer from the handler. The 503 is handed over
        // first, and only then is the handler told to drop its work.
        if (pending->claim()) {
            HttpResponse response = textResponse(503, m_state->settings.stoppingLine);
            response.close = true;
            deliver(pending, std::move(response));
            pending->abandon();
        }
        return; // an answer is on its way, and closes the connection after it
    }
    if (m_phase == Phase::Writing || m_phase == Phase::Draining || m_response)
        return; // closes after its answer
    close(); // waiting for or reading a request
}

} // namespace quellary::http_detail
