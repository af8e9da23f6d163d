#include "app/exporter/bounded_http_server.h"

#include "app/exporter/request_framing.h"
#include "app/exporter/worker_pool.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quellary {
namespace {

using Clock = std::chrono::steady_clock;

// How often the listening loop looks for a stop requested before it started.
constexpr std::chrono::milliseconds kStopCheckInterval{100};
// One line about refused connections, or about failed accepts, at most this often.
constexpr std::chrono::seconds kRefusalLogInterval{60};

// Set on a worker thread while it answers a request that waited too long for it.
thread_local bool t_requestWaitedTooLong = false;
// The request being answered on this thread.
thread_local RequestContext t_request;
// The status of the last response written on this thread; 0 for none.
thread_local int t_lastStatus = 0;

#ifdef _WIN32
int pollOne(socket_t socket, short events, int milliseconds)
{
    WSAPOLLFD entry{socket, events, 0};
    return ::WSAPoll(&entry, 1, milliseconds);
}
void closeSocket(socket_t socket)
{
    ::closesocket(socket);
}
constexpr short kReadable = POLLRDNORM;
constexpr short kWritable = POLLWRNORM;
bool interrupted()
{
    return false;
}
int lastSocketError()
{
    return ::WSAGetLastError();
}
std::string socketErrorText(int error)
{
    return "Windows Sockets error " + std::to_string(error);
}
#else
int pollOne(socket_t socket, short events, int milliseconds)
{
    pollfd entry{socket, events, 0};
    return ::poll(&entry, 1, milliseconds);
}
void closeSocket(socket_t socket)
{
    ::close(socket);
}
constexpr short kReadable = POLLIN;
constexpr short kWritable = POLLOUT;
bool interrupted()
{
    return errno == EINTR;
}
int lastSocketError()
{
    return errno;
}
std::string socketErrorText(int error)
{
    return std::strerror(error);
}
#endif

// Whether a line said at most once a minute may be said now; notes the time when it may.
bool dueOncePerMinute(Clock::time_point& lastSaid)
{
    const Clock::time_point now = Clock::now();
    if (lastSaid != Clock::time_point{} && now - lastSaid < kRefusalLogInterval)
        return false;
    lastSaid = now;
    return true;
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(
        std::clamp(left, std::chrono::milliseconds{0}, std::chrono::milliseconds{60000}).count());
}

// Whether the socket is ready for events before deadline (an error or hang-up counts as ready:
// the call that follows reports it).
bool waitFor(socket_t socket, short events, Clock::time_point deadline)
{
    for (;;) {
        const int ready = pollOne(socket, events, millisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready < 0 && !interrupted())
            return false;
        if (ready == 0 && Clock::now() >= deadline)
            return false;
    }
}

// Whether the peer has closed its side: readable, and a peek finds the end of the stream.
bool peerClosed(socket_t socket)
{
    if (pollOne(socket, kReadable, 0) <= 0)
        return false;
    char byte = 0;
#ifdef _WIN32
    return ::recv(socket, &byte, 1, MSG_PEEK) == 0;
#else
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
#endif
}

// Sends all of bytes before deadline; false when it could not.
bool sendAll(socket_t socket, std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        if (!waitFor(socket, kWritable, deadline))
            return false;
#ifdef _WIN32
        const int count =
            ::send(socket, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30)), 0);
        if (count <= 0)
            return false;
#else
        const ssize_t count = ::send(socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (count <= 0)
            return false;
#endif
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void addressOf(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port)
{
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host.data(),
                      static_cast<socklen_t>(host.size()), service.data(),
                      static_cast<socklen_t>(service.size()), NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host.data();
        port = std::atoi(service.data());
    }
}

std::string_view reasonOf(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 413:
        return "Payload Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// A whole response that closes the connection, for answers given without the parser.
std::string closingResponse(int status, std::string_view line)
{
    const std::string body = std::string(line) + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reasonOf(status)) +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
}

// One request as cpp-httplib reads it: its bytes, already read whole, then nothing. Writes
// gather the whole response and leave in one go by flush(): cpp-httplib writes the head and the
// body apart, and the second small packet would wait for the client's delayed acknowledgement.
class RequestStream final : public httplib::Stream {
public:
    RequestStream(std::string request, socket_t socket, std::chrono::milliseconds writeLimit)
        : m_request(std::move(request))
        , m_socket(socket)
        , m_writeLimit(writeLimit)
    {
    }

    // Sends what was written, within the write limit; false when that failed.
    bool flush()
    {
        if (!m_writeFailed && !m_outgoing.empty())
            m_writeFailed = !sendAll(m_socket, m_outgoing, Clock::now() + m_writeLimit);
        m_outgoing.clear();
        return !m_writeFailed;
    }

    // Makes the response written so far say that the connection closes after it: cpp-httplib
    // offers keep-alive on error answers too, though this server closes after them.
    void sayConnectionCloses()
    {
        const std::size_t headEnd = m_outgoing.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return;
        std::string head;
        for (std::size_t at = 0; at < headEnd;) {
            const std::size_t lineEnd = std::min(m_outgoing.find("\r\n", at), headEnd);
            const std::string_view line = std::string_view(m_outgoing).substr(at, lineEnd - at);
            if (!line.starts_with("Keep-Alive:") && !line.starts_with("Connection:"))
                head.append(line).append("\r\n");
            at = lineEnd + 2;
        }
        m_outgoing.replace(0, headEnd + 2, head + "Connection: close\r\n");
    }

    bool is_readable() const override { return m_read < m_request.size(); }
    bool is_writable() const override { return !m_writeFailed; }

    ssize_t read(char* ptr, size_t size) override
    {
        const std::size_t count = std::min(size, m_request.size() - m_read);
        if (count == 0)
            return -1; // the parser asked past the request: it is malformed
        std::copy_n(m_request.data() + m_read, count, ptr);
        m_read += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (m_writeFailed)
            return -1;
        m_outgoing.append(ptr, size);
        if (m_outgoing.size() >= kFlushSize && !flush())
            return -1;
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, length, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, length, ip, port);
    }

    socket_t socket() const override { return m_socket; }

private:
    // Responses larger than this leave in parts.
    static constexpr std::size_t kFlushSize = 64 * 1024;

    const std::string m_request;
    std::size_t m_read = 0;
    const socket_t m_socket;
    const std::chrono::milliseconds m_writeLimit;
    std::string m_outgoing;
    bool m_writeFailed = false;
};

// Methods whose body cpp-httplib reads; of any other request the body is dropped unread.
bool takesBody(std::string_view head)
{
    for (const std::string_view method : {"POST ", "PUT ", "PATCH ", "DELETE ", "PRI "}) {
        if (head.starts_with(method))
            return true;
    }
    return false;
}

// cpp-httplib's listening loop hands each accepted socket over at once, on its own thread.
class HandOver final : public httplib::TaskQueue {
public:
    explicit HandOver(std::function<void()> onIdle)
        : m_onIdle(std::move(onIdle))
    {
    }
    void enqueue(std::function<void()> job) override { job(); }
    void shutdown() override { }
    void on_idle() override { m_onIdle(); }

private:
    const std::function<void()> m_onIdle;
};

} // namespace

// Every open connection: the reading thread owns those waiting for a request; a worker owns
// one while it answers it, then hands it back (or closes it).
struct BoundedHttpServer::Connections {
    struct Connection {
        explicit Connection(boost::asio::io_context& io)
            : socket(io)
            , timer(io)
        {
        }
        boost::asio::ip::tcp::socket socket;
        boost::asio::steady_timer timer;
        std::array<char, 4096> chunk{};
        std::string received; // bytes read and not yet answered: the next request(s)
        std::string address;  // the client's, for the count per address
        Clock::time_point arrival = Clock::now();
        std::size_t served = 0;
        std::uint64_t waits = 0; // which wait a timer belongs to
        bool counted = false;
        bool closed = false;
    };
    using ConnectionPointer = std::shared_ptr<Connection>;

    Connections(BoundedHttpServer& server)
        : server(server)
        , bounds(server.m_bounds)
        , work(boost::asio::make_work_guard(io))
        , probes(bounds.probeThreads, server.m_log)
        , quick(bounds.quickThreads, server.m_log)
    {
    }

    bool stopping() const { return server.m_stopRequested; }

    // On the listening thread.
    void adopt(socket_t native)
    {
        boost::asio::post(io, [this, native] { accept(native); });
    }

    void accept(socket_t native)
    {
        auto connection = std::make_shared<Connection>(io);
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        int port = 0;
        if (::getpeername(native, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            addressOf(peer, length, connection->address, port);
        boost::system::error_code error;
        connection->socket.assign(peer.ss_family == AF_INET6 ? boost::asio::ip::tcp::v6() : boost::asio::ip::tcp::v4(),
                                  native, error);
        if (error) {
            closeSocket(native);
            return;
        }
        std::size_t& fromAddress = perAddress[connection->address];
        if (stopping() || open >= bounds.maxConnections || fromAddress >= bounds.connectionsPerAddress) {
            if (!stopping())
                noteRefusal(connection->address, fromAddress);
            if (fromAddress == 0)
                perAddress.erase(connection->address);
            refuse(connection,
                   stopping() ? "the exporter is stopping" : "too many connections: try again later");
            return;
        }
        ++open;
        ++fromAddress;
        connection->counted = true;
        waitForRequest(connection);
    }

    void noteRefusal(const std::string& address, std::size_t fromAddress)
    {
        ++refusals;
        if (!dueOncePerMinute(lastRefusalLogged))
            return;
        server.m_log("refusing connections (" + std::to_string(refusals) +
                     " so far): " + std::to_string(open) + " open of at most " +
                     std::to_string(bounds.maxConnections) + ", " + std::to_string(fromAddress) + " from " +
                     address + " of at most " + std::to_string(bounds.connectionsPerAddress));
    }

    // Answers 503 in one try without waiting (a new connection's send buffer is empty) and closes.
    void refuse(const ConnectionPointer& connection, std::string_view line)
    {
        const std::string response = closingResponse(503, line);
        boost::system::error_code error;
        connection->socket.non_blocking(true, error);
        connection->socket.send(boost::asio::buffer(response), 0, error);
        close(connection);
    }

    void waitForRequest(const ConnectionPointer& connection)
    {
        const RequestFrame frame = frameRequest(connection->received, bounds.bodyBytesLimit);
        if (frame.kind != RequestFrame::Kind::Incomplete) {
            dispatch(connection, frame);
            return;
        }
        const std::size_t limit =
            frame.headSize > 0 ? std::max(bounds.requestBytesLimit, frame.size()) : bounds.requestBytesLimit;
        if (connection->received.size() >= limit || stopping()) {
            close(connection);
            return;
        }
        waiting.insert(connection);
        const std::uint64_t wait = ++connection->waits;
        connection->timer.expires_at(connection->received.empty()
                                         ? Clock::now() + bounds.keepAliveIdle
                                         : connection->arrival + bounds.requestReadLimit);
        connection->timer.async_wait([this, connection, wait](const boost::system::error_code& error) {
            if (!error && connection->waits == wait)
                close(connection);
        });
        connection->socket.async_read_some(
            boost::asio::buffer(connection->chunk),
            [this, connection](const boost::system::error_code& error, std::size_t count) {
                ++connection->waits;
                if (connection->closed)
                    return;
                if (error || count == 0) {
                    close(connection);
                    return;
                }
                if (connection->received.empty())
                    connection->arrival = Clock::now();
                connection->received.append(connection->chunk.data(), count);
                waiting.erase(connection);
                boost::system::error_code ignored;
                connection->timer.cancel();
                waitForRequest(connection);
            });
    }

    void dispatch(const ConnectionPointer& connection, const RequestFrame& frame)
    {
        waiting.erase(connection);
        const bool probe =
            frame.kind == RequestFrame::Kind::Complete && asksFor(connection->received, "/probe");
        const auto answer = [this, connection, frame](bool busy) {
            return [this, connection, frame, busy](Clock::duration waited) {
                serveRequest(connection, frame, waited, busy);
            };
        };
        if ((probe ? probes : quick).post(answer(false)))
            return;
        if (probe && quick.post(answer(true)))
            return;
        refuse(connection, "the exporter is busy: try again later");
    }

    // On a worker thread, which owns the connection until it hands it back.
    void serveRequest(const ConnectionPointer& connection, const RequestFrame& frame, Clock::duration waited,
                      bool busy)
    {
        const socket_t socket = connection->socket.native_handle();
        if (stopping() || busy || frame.kind == RequestFrame::Kind::Refused) {
            const std::string response = stopping() ? closingResponse(503, "the exporter is stopping")
                : busy ? closingResponse(503, "the exporter is busy: try again later")
                       : closingResponse(frame.status, frame.problem);
            sendAll(socket, response, Clock::now() + bounds.responseWriteLimit);
            handBack(connection, false);
            return;
        }
        const std::string_view received = connection->received;
        std::string request(received.substr(0, frame.headSize));
        if (takesBody(request))
            request += received.substr(frame.headSize, frame.bodySize);
        connection->received.erase(0, frame.size());
        // The next request's time starts when its first byte is seen; pipelined ones are here already.
        const Clock::time_point arrival = connection->arrival;
        connection->arrival = Clock::now();

        RequestStream stream(std::move(request), socket, bounds.responseWriteLimit);
        ++connection->served;
        const bool last = connection->served >= std::max<std::size_t>(bounds.requestsPerConnection, 1);
        t_requestWaitedTooLong = waited > bounds.connectionQueueLimit;
        t_request = RequestContext{arrival, [socket] { return peerClosed(socket); }};
        t_lastStatus = 0;
        bool closedByClient = false;
        bool served = server.process_request(stream, last || t_requestWaitedTooLong, closedByClient, {});
        const bool keepOpen = served && !closedByClient && !last && t_lastStatus < 400 && t_lastStatus != 0;
        if (!keepOpen)
            stream.sayConnectionCloses();
        served = stream.flush() && served;
        t_requestWaitedTooLong = false;
        t_request = RequestContext{};
        handBack(connection, served && keepOpen);
    }

    void handBack(const ConnectionPointer& connection, bool keepOpen)
    {
        boost::asio::post(io, [this, connection, keepOpen] {
            if (keepOpen && !stopping())
                waitForRequest(connection);
            else
                close(connection);
        });
    }

    void close(const ConnectionPointer& connection)
    {
        if (connection->closed)
            return;
        connection->closed = true;
        waiting.erase(connection);
        boost::system::error_code ignored;
        connection->timer.cancel();
        connection->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        connection->socket.close(ignored);
        if (connection->counted) {
            --open;
            const auto from = perAddress.find(connection->address);
            if (from != perAddress.end() && --from->second == 0)
                perAddress.erase(from);
        }
    }

    void closeWaiting()
    {
        const std::set<ConnectionPointer> idle = waiting;
        for (const ConnectionPointer& connection : idle)
            close(connection);
    }

    BoundedHttpServer& server;
    const HttpBounds& bounds;
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    // On the reading thread only:
    std::set<ConnectionPointer> waiting;
    std::size_t open = 0;
    std::map<std::string, std::size_t> perAddress;
    std::uint64_t refusals = 0;
    Clock::time_point lastRefusalLogged{};
    // Declared last: their threads end first.
    WorkerPool probes;
    WorkerPool quick;
};

BoundedHttpServer::BoundedHttpServer(const HttpBounds& bounds, Log log)
    : m_bounds(bounds)
    , m_log(std::move(log))
{
    new_task_queue = [this] { return new HandOver([this] { stopIfListening(); }); };
    set_payload_max_length(bounds.bodyBytesLimit);
    // Every error answer closes its connection, and says so.
    set_logger(
        [](const httplib::Request&, const httplib::Response& response) { t_lastStatus = response.status; });
    // The listening loop wakes this often to look for a stop requested before it started.
    set_idle_interval(0, static_cast<time_t>(std::chrono::microseconds(kStopCheckInterval).count()));
}

BoundedHttpServer::~BoundedHttpServer() = default;

int BoundedHttpServer::bindTo(const std::string& host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        return -1;
    widenListenQueue();
    m_host = host;
    m_port = bound;
    return bound;
}

bool BoundedHttpServer::listenAgain(int acceptError)
{
    if (dueOncePerMinute(m_lastAcceptFailureLogged)) {
        m_log("accepting a connection failed (" + socketErrorText(acceptError) +
              "); listening again (said at most once a minute)");
    }
    // A shortage of files, buffers or memory may last a while: no busy loop meanwhile.
    for (int tick = 0; tick < 5 && !m_stopRequested; ++tick)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (m_stopRequested)
        return false;
    if (bindTo(m_host, m_port) < 0) {
        m_log("cannot listen on " + m_host + " port " + std::to_string(m_port) + " again");
        return false;
    }
    return true;
}

void BoundedHttpServer::widenListenQueue()
{
    const socket_t listening = svr_sock_;
    if (listening != INVALID_SOCKET)
        ::listen(listening, SOMAXCONN);
}

bool BoundedHttpServer::serve()
{
    m_connections = std::make_unique<Connections>(*this);
    Connections& connections = *m_connections;
    std::thread reader;
    try {
        reader = std::thread([&connections] { connections.io.run(); });
    } catch (const std::system_error& error) {
        m_log(std::string("cannot start the thread that reads requests: ") + error.what());
        return false;
    }
    bool listened = listen_after_bind();
    while (!listened && !m_stopRequested) {
        const int acceptError = lastSocketError(); // cpp-httplib only closed the socket since
        if (!listenAgain(acceptError))
            break;
        listened = listen_after_bind();
    }
    listened = listened || m_stopRequested;
    m_stopRequested = true;
    boost::asio::post(connections.io, [&connections] { connections.closeWaiting(); });
    // Requests queued are answered 503 at once; those being answered finish.
    connections.probes.shutdown();
    connections.quick.shutdown();
    boost::asio::post(connections.io, [&connections] {
        connections.closeWaiting();
        connections.work.reset();
    });
    reader.join();
    m_connections.reset();
    return listened;
}

void BoundedHttpServer::requestStop()
{
    m_stopRequested = true;
    stopIfListening();
}

bool BoundedHttpServer::requestWaitedTooLong()
{
    return t_requestWaitedTooLong;
}

const RequestContext& BoundedHttpServer::currentRequest()
{
    return t_request;
}

void BoundedHttpServer::stopIfListening()
{
    // cpp-httplib's stop() closes the listening socket and must run once, while it listens.
    if (m_stopRequested && is_running() && !m_stopCalled.exchange(true))
        stop();
}

bool BoundedHttpServer::process_and_close_socket(socket_t sock)
{
    if (m_connections)
        m_connections->adopt(sock);
    else
        closeSocket(sock);
    return true;
}

} // namespace quellary
