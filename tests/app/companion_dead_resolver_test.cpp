// quellary-check with a name server that never answers, in a network and mount namespace of the
// test's own: a loopback name server that takes every query and answers none, and a hosts file
// that names the one answering host. Linux, as root (CI runs as root); skipped otherwise.

#include "tests/support/fake_server.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quellary {
namespace {

namespace fs = std::filesystem;
using testkit::FakeServer;
using testkit::ScratchFolder;

// Enters a network and mount namespace of this process's own, with loopback up. Returns why it
// cannot, or nothing. Must run before the process has a second thread.
std::string enterNamespaces()
{
    if (::geteuid() != 0)
        return "needs root, for a network namespace of its own";
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return std::string("cannot make namespaces: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = socket >= 0 && ::ioctl(socket, SIOCGIFFLAGS, &request) == 0 &&
        (request.ifr_flags |= IFF_UP, ::ioctl(socket, SIOCSIFFLAGS, &request) == 0);
    if (socket >= 0)
        ::close(socket);
    return up ? "" : "cannot bring loopback up";
}

// Puts a file with text over target, for this mount namespace only.
void mountFileOver(const fs::path& target, const fs::path& scratch, const std::string& name, const std::string& text)
{
    const fs::path file = scratch / name;
    std::ofstream(file) << text;
    ASSERT_EQ(::mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
}

// A name server on 127.0.0.1:53 that reads nothing and so answers nothing. It goes with the test.
class SilentNameServer {
public:
    SilentNameServer()
        : m_socket(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bound = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SilentNameServer()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    bool bound() const { return m_bound; }

private:
    int m_socket;
    bool m_bound = false;
};

// 320 names the name server never answers, then a name from the hosts file: the hosts-file name
// is answered at once and its check takes its normal time, wherever it stands in the input. With a
// thread per lookup it waited for the lookups before it and timed out.
TEST(CompanionDeadResolver, AHostsFileNameAnswersAtOnceBehindManyDeadNames)
{
    if (const std::string why = enterNamespaces(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder scratch;
    mountFileOver("/etc/resolv.conf", scratch.path(), "resolv.conf",
                  "nameserver 127.0.0.1\noptions timeout:2 attempts:1\n");
    mountFileOver("/etc/hosts", scratch.path(), "hosts", "127.0.0.1 localhost\n127.0.63.1 goodhost\n");
    if (HasFatalFailure())
        return;
    SilentNameServer nameServer;
    ASSERT_TRUE(nameServer.bound());
    FakeServer login("127.0.63.1", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.63.1", 7777, {});

    std::string hosts;
    for (int i = 1; i <= 320; ++i)
        hosts += "dead" + std::to_string(i) + ".invalid-zone.test\n";
    hosts += "goodhost\n";
    const fs::path input = scratch.path() / "hosts.txt";
    std::ofstream(input) << hosts;

    const testkit::ProgramRun run = testkit::runProgram(
        QUELLARY_CHECK_PROGRAM, {"--format", "jsonl", "--connect-timeout", "3", "--hosts-file", "-"},
        scratch.path(), input);
    const std::vector<std::string> lines = testkit::linesOf(run.out);
    ASSERT_EQ(lines.size(), 321u) << run.err;
    const nlohmann::json good = nlohmann::json::parse(lines.back());
    EXPECT_EQ(good["host"], "goodhost");
    EXPECT_EQ(good["login"]["state"], "answered") << lines.back();
    EXPECT_EQ(good["game"]["state"], "answered") << lines.back();
    // Normal is a few milliseconds; a wait for the dead lookups takes 2 s and more.
    EXPECT_LT(good["duration_s"].get<double>(), 0.5) << lines.back();
    // Every dead name ends within its check's own time (not found once the name server's time is
    // up, or timed out at the connect limit when a search domain makes a second query).
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const nlohmann::json dead = nlohmann::json::parse(lines[i]);
        const std::string state = dead["login"]["state"];
        EXPECT_TRUE(state == "not_found" || state == "timed_out") << lines[i];
        EXPECT_LT(dead["duration_s"].get<double>(), 3.5) << lines[i];
    }
}

} // namespace
} // namespace quellary
