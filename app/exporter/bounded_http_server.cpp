#include "app/exporter/bounded_http_server.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// How often waits look whether the server is stopping.
constexpr std::chrono::milliseconds kStopCheckInterval{100};

// Set on a connection thread while it serves a connection that waited too long for it.
thread_local bool t_connectionWaitedTooLong = false;
// The status of the last response written on this thread; 0 for none.
thread_local int t_lastStatus = 0;

#ifdef _WIN32
int pollOne(socket_t socket, short events, int milliseconds)
{
    WSAPOLLFD entry{socket, events, 0};
    return ::WSAPoll(&entry, 1, milliseconds);
}
constexpr short kReadable = POLLRDNORM;
constexpr short kWritable = POLLWRNORM;
bool interrupted()
{
    return false;
}
void closeSocket(socket_t socket)
{
    ::shutdown(socket, SD_BOTH);
    ::closesocket(socket);
}
#else
int pollOne(socket_t socket, short events, int milliseconds)
{
    pollfd entry{socket, events, 0};
    return ::poll(&entry, 1, milliseconds);
}
constexpr short kReadable = POLLIN;
constexpr short kWritable = POLLOUT;
bool interrupted()
{
    return errno == EINTR;
}
void closeSocket(socket_t socket)
{
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}
#endif

int millisecondsUntil(Clock::time_point deadline, std::chrono::milliseconds slice)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds{0}, slice).count());
}

// Whether the socket is ready for events before deadline (an error or hang-up counts as ready:
// the read or write that follows reports it).
bool waitFor(socket_t socket, short events, Clock::time_point deadline)
{
    for (;;) {
        const int waitMs = millisecondsUntil(deadline, std::chrono::milliseconds{60000});
        const int ready = pollOne(socket, events, waitMs);
        if (ready > 0)
            return true;
        if (ready < 0 && !interrupted())
            return false;
        if (ready == 0 && Clock::now() >= deadline)
            return false;
    }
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

// One connection's socket as cpp-httplib reads and writes it, with a deadline and a byte budget
// for each request. Reads go through a buffer, since the request parser asks for one byte at a
// time; the buffer lives as long as the connection, so pipelined requests are kept. Writes
// gather a whole response and leave in one go by flush(): cpp-httplib writes the head and the
// body apart, and the second small packet would wait for the client's delayed acknowledgement.
class BoundedSocketStream final : public httplib::Stream {
public:
    BoundedSocketStream(socket_t socket, const HttpBounds& bounds)
        : m_socket(socket)
        , m_bounds(bounds)
    {
    }

    // Waits for the next request's first byte, at most idle, looking at stopping meanwhile.
    bool waitForRequest(std::chrono::milliseconds idle, const std::function<bool()>& stopping)
    {
        if (m_begin < m_end)
            return true;
        const Clock::time_point deadline = Clock::now() + idle;
        while (!stopping()) {
            const int ready = pollOne(m_socket, kReadable, millisecondsUntil(deadline, kStopCheckInterval));
            if (ready > 0)
                return true;
            if ((ready < 0 && !interrupted()) || Clock::now() >= deadline)
                return false;
        }
        return false;
    }

    // Starts the limits of a new request.
    void beginRequest()
    {
        m_readDeadline = Clock::now() + m_bounds.requestReadLimit;
        m_bytesLeft = m_bounds.requestBytesLimit;
    }

    // Sends what was written, within the response's time limit; false when that failed.
    bool flush()
    {
        const Clock::time_point deadline = Clock::now() + m_bounds.responseWriteLimit;
        std::size_t sent = 0;
        while (sent < m_outgoing.size() && !m_writeFailed) {
            const ssize_t count = sendBefore(m_outgoing.data() + sent, m_outgoing.size() - sent, deadline);
            if (count <= 0)
                m_writeFailed = true;
            else
                sent += static_cast<std::size_t>(count);
        }
        m_outgoing.clear();
        return !m_writeFailed;
    }

    bool is_readable() const override
    {
        return m_begin < m_end || waitFor(m_socket, kReadable, m_readDeadline);
    }

    bool is_writable() const override { return !m_writeFailed; }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_bytesLeft == 0)
            return -1;
        size = std::min(size, m_bytesLeft);
        if (m_begin == m_end) {
            const ssize_t received = receiveBefore(m_buffer.data(), m_buffer.size(), m_readDeadline);
            if (received <= 0)
                return received;
            m_begin = 0;
            m_end = static_cast<std::size_t>(received);
        }
        const std::size_t count = std::min(size, m_end - m_begin);
        std::copy_n(m_buffer.data() + m_begin, count, ptr);
        m_begin += count;
        m_bytesLeft -= count;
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

#ifdef _WIN32
    ssize_t receiveBefore(char* into, std::size_t size, Clock::time_point deadline) const
    {
        if (!waitFor(m_socket, kReadable, deadline))
            return -1;
        return ::recv(m_socket, into, static_cast<int>(size), 0);
    }

    ssize_t sendBefore(const char* from, std::size_t size, Clock::time_point deadline) const
    {
        if (!waitFor(m_socket, kWritable, deadline))
            return -1;
        return ::send(m_socket, from, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    }
#else
    // Each tries at once and waits only when the socket is not ready: one system call, mostly.
    ssize_t receiveBefore(char* into, std::size_t size, Clock::time_point deadline) const
    {
        for (;;) {
            const ssize_t count = ::recv(m_socket, into, size, MSG_DONTWAIT);
            if (count >= 0)
                return count;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_socket, kReadable, deadline))
                return -1;
        }
    }

    ssize_t sendBefore(const char* from, std::size_t size, Clock::time_point deadline) const
    {
        for (;;) {
            const ssize_t count = ::send(m_socket, from, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (count >= 0)
                return count;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_socket, kWritable, deadline))
                return -1;
        }
    }
#endif

    const socket_t m_socket;
    const HttpBounds& m_bounds;
    std::array<char, 4096> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    Clock::time_point m_readDeadline = Clock::now();
    std::size_t m_bytesLeft = 0;
    std::string m_outgoing;
    bool m_writeFailed = false;
};

// The threads that serve connections: started as connections need them, up to a limit; each
// connection notes how long it waited for one. onIdle runs on the listening thread whenever it
// has waited a while for a connection.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    ConnectionThreads(std::size_t limit, std::chrono::milliseconds queueLimit, std::function<void()> onIdle)
        : m_limit(std::max<std::size_t>(limit, 1))
        , m_queueLimit(queueLimit)
        , m_onIdle(std::move(onIdle))
    {
    }

    ~ConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> job) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back({std::move(job), Clock::now()});
            if (m_idleThreads < m_jobs.size() && m_threads.size() < m_limit)
                m_threads.emplace_back([this] { work(); });
        }
        m_wake.notify_one();
    }

    void shutdown() override
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_shuttingDown)
                return;
            m_shuttingDown = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    void on_idle() override { m_onIdle(); }

private:
    struct Job {
        std::function<void()> run;
        Clock::time_point queued;
    };

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idleThreads;
            m_wake.wait(lock, [this] { return m_shuttingDown || !m_jobs.empty(); });
            --m_idleThreads;
            if (m_jobs.empty())
                return; // shutting down, nothing left to serve
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            t_connectionWaitedTooLong = Clock::now() - job.queued > m_queueLimit;
            job.run();
            t_connectionWaitedTooLong = false;
            lock.lock();
        }
    }

    const std::size_t m_limit;
    const std::chrono::milliseconds m_queueLimit;
    const std::function<void()> m_onIdle;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idleThreads = 0;
    bool m_shuttingDown = false;
};

} // namespace

BoundedHttpServer::BoundedHttpServer(const HttpBounds& bounds)
    : m_bounds(bounds)
{
    new_task_queue = [this] {
        return new ConnectionThreads(m_bounds.connectionThreads, m_bounds.connectionQueueLimit,
                                     [this] { stopIfListening(); });
    };
    const auto toSecondsAndMicroseconds = [](std::chrono::milliseconds limit) {
        return std::pair<time_t, time_t>(static_cast<time_t>(limit.count() / 1000),
                                         static_cast<time_t>(limit.count() % 1000 * 1000));
    };
    // Socket-level limits as well, should anything read or write past the stream.
    const auto [readSeconds, readMicroseconds] = toSecondsAndMicroseconds(bounds.requestReadLimit);
    set_read_timeout(readSeconds, readMicroseconds);
    const auto [writeSeconds, writeMicroseconds] = toSecondsAndMicroseconds(bounds.responseWriteLimit);
    set_write_timeout(writeSeconds, writeMicroseconds);
    set_payload_max_length(bounds.bodyBytesLimit);
    // cpp-httplib keeps a connection open after answering a malformed request, and would read
    // whatever follows as the next one; the status tells this loop to close it instead.
    set_logger(
        [](const httplib::Request&, const httplib::Response& response) { t_lastStatus = response.status; });
    set_keep_alive_max_count(std::max<std::size_t>(bounds.requestsPerConnection, 1));
    set_keep_alive_timeout(
        static_cast<time_t>(std::max<std::int64_t>(bounds.keepAliveIdle.count() / 1000, 1)));
    // The listening loop wakes this often to look for a stop requested before it started.
    set_idle_interval(0, static_cast<time_t>(std::chrono::microseconds(kStopCheckInterval).count()));
}

void BoundedHttpServer::widenListenQueue()
{
    const socket_t listening = svr_sock_;
    if (listening != INVALID_SOCKET)
        ::listen(listening, SOMAXCONN);
}

void BoundedHttpServer::requestStop()
{
    m_stopRequested = true;
    stopIfListening();
}

bool BoundedHttpServer::requestWaitedTooLong()
{
    return t_connectionWaitedTooLong;
}

void BoundedHttpServer::stopIfListening()
{
    // cpp-httplib's stop() closes the listening socket and must run once, while it listens.
    if (m_stopRequested && is_running() && !m_stopCalled.exchange(true))
        stop();
}

bool BoundedHttpServer::stopping() const
{
    return m_stopRequested || svr_sock_ == INVALID_SOCKET;
}

bool BoundedHttpServer::process_and_close_socket(socket_t sock)
{
    BoundedSocketStream stream(sock, m_bounds);
    bool served = true;
    const std::size_t requests = std::max<std::size_t>(m_bounds.requestsPerConnection, 1);
    // A connection that waited too long serves one request (with 503) and closes.
    const std::size_t allowed = t_connectionWaitedTooLong ? 1 : requests;
    for (std::size_t count = 1; count <= allowed; ++count) {
        if (!stream.waitForRequest(m_bounds.keepAliveIdle, [this] { return stopping(); }))
            break;
        stream.beginRequest();
        bool closedByClient = false;
        t_lastStatus = 0;
        served = process_request(stream, count == allowed, closedByClient, {});
        served = stream.flush() && served;
        if (!served || closedByClient || t_lastStatus >= 400)
            break;
    }
    closeSocket(sock);
    return served;
}

} // namespace quellary
