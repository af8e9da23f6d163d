// The tests' own PostgreSQL: what every PostgreSQL test stands on.
#include "tests/support/postgres_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace quellary::testkit {
namespace {

// PostgreSQL names its Unix socket after its port, so this file exists while a server on 5432 is
// up and goes when it shuts down in order.
bool socketExists(const std::filesystem::path& folder) { return std::filesystem::exists(folder / ".s.PGSQL.5432"); }

TEST(PostgresServer, KeepsItsDataAcrossAStopAndReachesNothingButItsSocket)
{
    PostgresServer server;
    ASSERT_TRUE(server.running());
    // An empty listen_addresses means no TCP at all, which leaves just the Unix socket.
    EXPECT_EQ(server.psql("SHOW listen_addresses"), "");
    EXPECT_EQ(server.psql("SELECT current_user"), "quellary");
    const std::string uri = server.freshDatabase();
    // The host part is the socket folder's path with its slash written as %2F, so a client
    // connects through the socket instead of looking up a name.
    EXPECT_EQ(uri.rfind("postgresql://quellary@%2F", 0), 0u) << uri;
    // Goes into test_1, the database freshDatabase() has just made; reading the row back after the
    // restart shows that stopping kept the data.
    server.psql("CREATE TABLE kept(x integer); INSERT INTO kept VALUES (42)", "test_1");
    ASSERT_TRUE(server.stop());
    EXPECT_FALSE(socketExists(server.socketFolder()));
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.psql("SELECT x FROM kept", "test_1"), "42");
    if (::getuid() == 0) { // PostgreSQL refuses root: the server runs as nobody
        const std::string status = server.psql("SELECT pg_read_file('/proc/self/status')", "test_1");
        EXPECT_NE(status.find("Uid:\t"), std::string::npos) << status;
        EXPECT_EQ(status.find("Uid:\t0\t"), std::string::npos) << status;
    }
}

TEST(PostgresServer, StopsOnceTheTestThatStartedItIsKilled)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        PostgresServer server;
        const std::string folder = server.socketFolder().string() + "\n";
        // The newline tells the parent that the path is complete. _exit leaves the child without
        // running destructors or the rest of the test program.
        if (!server.running() || write(pipeFds[1], folder.data(), folder.size()) != static_cast<ssize_t>(folder.size()))
            _exit(3);
        for (int i = 0; i < 600; ++i) // killed long before this minute ends
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        _exit(4);
    }
    // With its own copy of the write end closed, the parent can meet end of file when the child
    // fails, instead of waiting for ever.
    close(pipeFds[1]);
    std::string folder;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        folder += c;
    close(pipeFds[0]);
    ASSERT_FALSE(folder.empty()) << "the child's server did not start";
    ASSERT_TRUE(socketExists(folder));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) { // 10 s at most
        gone = !socketExists(folder);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "the server outlived the process that owned it";
    // Its folder stays behind (the child's scratch folder was never removed): take it away.
    std::error_code error;
    // The scratch folder is two levels above the socket folder. The error code keeps a failed
    // removal from throwing.
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path().parent_path(), error);
}

} // namespace
} // namespace quellary::testkit
