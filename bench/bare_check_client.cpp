// quellary_bench_bare_client: the least a client can do to check many hosts, for
// scripts/bench-many-hosts to show what the machine allows. Per host: connect to port 2106, read
// the greeting (the length byte, then the bytes it announces), close; connect to port 7777, close.
// Plain Linux epoll, no time limits, no results kept, no output per host: a floor to compare
// quellary-check with, not a tool.
//
//   quellary_bench_bare_client HOSTS_FILE [JOBS]
//
// HOSTS_FILE holds dotted IPv4 addresses, one a line. JOBS (default 256) hosts are checked at
// once. Prints how many hosts answered on both ports; exits 0 when all did, 1 when one did not,
// 2 on a usage error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kLoginPort = 2106;
constexpr std::uint16_t kGamePort = 7777;

struct Host {
    int probesLeft = 2;
    bool answered = true;
};

struct Probe {
    Host* host = nullptr;
    int descriptor = -1;
    bool login = false;
    bool connected = false;
    std::array<std::uint8_t, 256> greeting{};
    std::size_t got = 0;
};

class BareClient {
public:
    explicit BareClient(std::size_t jobs)
        : m_jobs(jobs)
        , m_epoll(::epoll_create1(EPOLL_CLOEXEC))
    {
    }
    ~BareClient() { ::close(m_epoll); }

    std::size_t run(const std::vector<in_addr>& addresses)
    {
        std::vector<Host> hosts(addresses.size());
        std::size_t next = 0;
        std::array<epoll_event, 256> events{};
        while (next < addresses.size() || m_hostsInFlight > 0) {
            for (; next < addresses.size() && m_hostsInFlight < m_jobs; ++next) {
                ++m_hostsInFlight;
                start(hosts[next], addresses[next], kLoginPort);
                start(hosts[next], addresses[next], kGamePort);
            }
            const int count = ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), 1000);
            for (int i = 0; i < count; ++i)
                advance(*static_cast<Probe*>(events[static_cast<std::size_t>(i)].data.ptr),
                        events[static_cast<std::size_t>(i)].events);
        }
        std::size_t answered = 0;
        for (const Host& host : hosts)
            answered += host.answered ? 1 : 0;
        return answered;
    }

private:
    void start(Host& host, in_addr address, std::uint16_t port)
    {
        auto probe = std::make_unique<Probe>();
        probe->host = &host;
        probe->login = port == kLoginPort;
        probe->descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr = address;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        event.data.ptr = probe.get();
        if (probe->descriptor < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, probe->descriptor, &event) != 0 ||
            (::connect(probe->descriptor, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 &&
             errno != EINPROGRESS)) {
            end(*probe.release(), false);
            return;
        }
        probe.release();
    }

    void advance(Probe& probe, std::uint32_t events)
    {
        if ((events & EPOLLERR) != 0)
            return end(probe, false);
        if (!probe.login)
            return end(probe, true);
        while (true) {
            const std::size_t wanted = probe.got == 0 ? 1 : std::max<std::size_t>(probe.greeting[0], 1);
            if (probe.got >= wanted)
                return end(probe, true);
            const ssize_t count = ::recv(probe.descriptor, probe.greeting.data() + probe.got, wanted - probe.got, 0);
            if (count > 0) {
                probe.got += static_cast<std::size_t>(count);
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            return end(probe, false);
        }
    }

    void end(Probe& probe, bool answered)
    {
        if (probe.descriptor >= 0)
            ::close(probe.descriptor);
        Host& host = *probe.host;
        host.answered = host.answered && answered;
        if (--host.probesLeft == 0)
            --m_hostsInFlight;
        delete &probe;
    }

    std::size_t m_jobs;
    int m_epoll;
    std::size_t m_hostsInFlight = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: quellary_bench_bare_client HOSTS_FILE [JOBS]\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    std::vector<in_addr> addresses;
    for (std::string line; std::getline(file, line);) {
        in_addr address{};
        if (::inet_pton(AF_INET, line.c_str(), &address) != 1) {
            std::fprintf(stderr, "quellary_bench_bare_client: not an IPv4 address: %s\n", line.c_str());
            return 2;
        }
        addresses.push_back(address);
    }
    const std::size_t jobs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 256;
    if (!file.eof() || jobs == 0) {
        std::fprintf(stderr, "quellary_bench_bare_client: cannot read %s, or JOBS is 0\n", argv[1]);
        return 2;
    }
    const std::size_t answered = BareClient(jobs).run(addresses);
    std::printf("answered %zu of %zu\n", answered, addresses.size());
    return answered == addresses.size() ? 0 : 1;
}
