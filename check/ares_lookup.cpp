/*
 * Drives c-ares from an Asio event loop, turning a host name into IPv4 addresses without blocking
 * on sockets. lookUpWithAres makes an AresLookup and starts it; start tries the hosts file, then
 * opens a channel and sends the query. c-ares names the sockets it wants watched through
 * watchSocket, arm waits on them, and socketReady hands their readiness back, while the timer in
 * afterAres does the same for time-outs. answer records the result and posts it, but closing the
 * channel is left to end, once control has left c-ares. Nothing is locked, so a lookup's calls and
 * handlers must run one at a time.
 */
#include "check/ares_lookup.h"

#include <ares.h>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>

namespace quellary {
namespace {

namespace net = boost::asio;

// The library is set up once per process, on the first lookup, and a failure is remembered, so
// later lookups fail as well.
bool aresReady()
{
    static const bool ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
    return ready;
}

// A channel used only to read the hosts file, which touches nothing of the channel's own.
ares_channel hostsFileChannel()
{
    static const ares_channel channel = [] {
        ares_channel made = nullptr;
        return ares_init(&made) == ARES_SUCCESS ? made : nullptr;
    }();
    return channel;
}

// The same errors as the system's resolver gives through Asio, so the messages stay the same.
boost::system::error_code errorOfStatus(int status)
{
    // A name that exists without an IPv4 address (ARES_ENODATA) reads the same as an unknown one,
    // while a time-out tells the caller that trying again may help.
    switch (status) {
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
    case ARES_ENONAME:
    case ARES_EBADNAME:
    case ARES_EFORMERR:
        return net::error::host_not_found;
    case ARES_ETIMEOUT:
    case ARES_ESERVFAIL:
    case ARES_ECONNREFUSED:
    case ARES_EREFUSED:
        return net::error::host_not_found_try_again;
    case ARES_ENOMEM:
        return net::error::no_memory;
    default:
        return net::error::no_recovery;
    }
}

std::vector<Ipv4Address> addressesOf(const hostent* host)
{
    std::vector<Ipv4Address> addresses;
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4)
        return addresses;
    for (char** entry = host->h_addr_list; *entry; ++entry) {
        Ipv4Address address;
        std::memcpy(address.data(), *entry, 4);
        addresses.push_back(address);
    }
    return addresses;
}

// One lookup with a channel of its own, so that ending it closes exactly its sockets. It keeps
// itself alive until it has ended; the waits it arms hold it too.
class AresLookup : public std::enable_shared_from_this<AresLookup> {
public:
    using Done = std::function<void(std::vector<Ipv4Address>, boost::system::error_code)>;

    AresLookup(net::io_context& io, Done done)
        : m_io(io)
        , m_timer(io)
        , m_done(std::move(done))
    {
    }

    ~AresLookup() { closeChannel(); }

    void start(const std::string& hostName)
    {
        // From here the lookup owns itself and outlives the caller's pointer, until end or answer
        // lets go.
        m_self = shared_from_this();
        if (!aresReady())
            return answer(ARES_ENOMEM, nullptr);
        // The hosts file first, without a channel of its own or a socket.
        if (const ares_channel files = hostsFileChannel()) {
            hostent* host = nullptr;
            if (ares_gethostbyname_file(files, hostName.c_str(), AF_INET, &host) == ARES_SUCCESS) {
                answer(ARES_SUCCESS, host);
                ares_free_hostent(host);
                return;
            }
        }
        ares_options options{};
        // Name servers only, as the hosts file has been tried above. c-ares copies the string, so
        // the cast leads to no write into the literal.
        options.lookups = const_cast<char*>("b");
        options.sock_state_cb = &AresLookup::socketStateChanged;
        options.sock_state_cb_data = this;
        const int status = ares_init_options(&m_channel, &options, ARES_OPT_LOOKUPS | ARES_OPT_SOCK_STATE_CB);
        if (status != ARES_SUCCESS) {
            m_channel = nullptr;
            return answer(status, nullptr);
        }
        ares_gethostbyname(m_channel, hostName.c_str(), AF_INET, &AresLookup::answered, this);
        // The query may have been answered during the call above, in which case this closes the
        // channel at once.
        afterAres();
    }

    // Ends the lookup where it is: done never runs.
    void cancel()
    {
        // Both flags are set before end: m_ended makes answer ignore the callback that
        // ares_destroy makes for an open query, and m_cancelled silences an answer already posted.
        m_cancelled = true;
        m_ended = true;
        end();
    }

private:
    // What c-ares last asked for on one socket, and which waits are outstanding. The two are kept
    // apart so that a repeated request does not arm a second wait.
    struct Watch {
        std::unique_ptr<net::posix::stream_descriptor> descriptor;
        bool wantRead = false;
        bool wantWrite = false;
        bool reading = false;
        bool writing = false;
    };

    static void answered(void* lookup, int status, int, hostent* host)
    {
        static_cast<AresLookup*>(lookup)->answer(status, host);
    }

    static void socketStateChanged(void* lookup, ares_socket_t socket, int readable, int writable)
    {
        static_cast<AresLookup*>(lookup)->watchSocket(socket, readable != 0, writable != 0);
    }

    // Runs inside a c-ares call or at start: done is posted, never run from within c-ares.
    void answer(int status, const hostent* host)
    {
        if (m_ended)
            return; // the channel is being destroyed, or the lookup was cancelled
        m_ended = true;
        std::vector<Ipv4Address> addresses = addressesOf(host);
        boost::system::error_code error;
        if (status != ARES_SUCCESS)
            error = errorOfStatus(status);
        else if (addresses.empty())
            error = net::error::host_not_found;
        net::post(m_io, [self = shared_from_this(), addresses = std::move(addresses), error]() mutable {
            if (!self->m_cancelled)
                self->m_done(std::move(addresses), error);
            self->m_done = nullptr;
        });
        // With a channel open, c-ares may still be on the stack, so closing it is left to
        // afterAres.
        if (!m_channel)
            m_self.reset(); // nothing to close; the posted answer holds the lookup
    }

    void watchSocket(ares_socket_t socket, bool readable, bool writable)
    {
        if (!readable && !writable) {
            // c-ares closes the socket next: let go of it without closing.
            const auto found = m_watches.find(socket);
            if (found != m_watches.end()) {
                found->second.descriptor->release();
                m_watches.erase(found);
            }
            return;
        }
        Watch& watch = m_watches[socket];
        if (!watch.descriptor)
            watch.descriptor = std::make_unique<net::posix::stream_descriptor>(m_io, socket);
        watch.wantRead = readable;
        watch.wantWrite = writable;
        arm(socket);
    }

    void arm(ares_socket_t socket)
    {
        const auto found = m_watches.find(socket);
        if (found == m_watches.end())
            return;
        Watch& watch = found->second;
        if (watch.wantRead && !watch.reading) {
            watch.reading = true;
            watch.descriptor->async_wait(net::posix::stream_descriptor::wait_read,
                                         [self = shared_from_this(), socket](const boost::system::error_code& error) {
                                             self->socketReady(socket, error, true);
                                         });
        }
        if (watch.wantWrite && !watch.writing) {
            watch.writing = true;
            watch.descriptor->async_wait(net::posix::stream_descriptor::wait_write,
                                         [self = shared_from_this(), socket](const boost::system::error_code& error) {
                                             self->socketReady(socket, error, false);
                                         });
        }
    }

    void socketReady(ares_socket_t socket, const boost::system::error_code& error, bool read)
    {
        if (error || m_ended)
            return;
        const auto found = m_watches.find(socket);
        if (found == m_watches.end())
            return;
        (read ? found->second.reading : found->second.writing) = false;
        ares_process_fd(m_channel, read ? socket : ARES_SOCKET_BAD, read ? ARES_SOCKET_BAD : socket);
        // A wait fires once, so it is armed again. The call above may have dropped the socket, so
        // arm looks it up anew instead of using found.
        arm(socket);
        afterAres();
    }

    // After every call into c-ares: end once answered, else wake c-ares at its next time-out.
    void afterAres()
    {
        if (m_ended)
            return end();
        timeval wait{};
        if (!ares_timeout(m_channel, nullptr, &wait))
            return;
        // Setting the time cancels the earlier wait, so one timer wait is live at a time. With
        // tv_sec 2 and tv_usec 500000 it fires after 2.5 seconds.
        m_timer.expires_after(std::chrono::seconds(wait.tv_sec) + std::chrono::microseconds(wait.tv_usec));
        m_timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (error || self->m_ended)
                return;
            // With no socket named, c-ares handles only time-outs: it tries again or gives up,
            // which calls answered.
            ares_process_fd(self->m_channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            self->afterAres();
        });
    }

    void end()
    {
        m_timer.cancel();
        closeChannel();
        // Last, as this may leave the caller's reference as the only one: the handler's self, or
        // the pointer held by lookUpWithAres or its returned function.
        m_self.reset();
    }

    void closeChannel()
    {
        if (!m_channel)
            return;
        const ares_channel channel = m_channel;
        m_channel = nullptr;
        ares_destroy(channel); // lets go of every watched socket first, then closes it
        // A stream_descriptor closes its socket when destroyed, and c-ares has closed these
        // already, so those left are released instead.
        for (auto& [socket, watch] : m_watches)
            watch.descriptor->release();
        m_watches.clear();
    }

    net::io_context& m_io;
    net::steady_timer m_timer;
    Done m_done;
    ares_channel m_channel = nullptr;
    std::map<ares_socket_t, Watch> m_watches;
    std::shared_ptr<AresLookup> m_self;
    bool m_ended = false;
    bool m_cancelled = false;
};

} // namespace

std::function<void()> lookUpWithAres(net::io_context& io, const std::string& hostName,
                                     std::function<void(std::vector<Ipv4Address>, boost::system::error_code)> done)
{
    auto lookup = std::make_shared<AresLookup>(io, std::move(done));
    lookup->start(hostName);
    // A weak pointer, so keeping the returned function does not keep the lookup alive, and calling
    // it after the lookup has gone does nothing.
    return [weak = std::weak_ptr<AresLookup>(lookup)] {
        if (const std::shared_ptr<AresLookup> lookup = weak.lock())
            lookup->cancel();
    };
}

} // namespace quellary
