/*
 * Runs AppriseSender with real child processes: the first two tests let apprise post to a loopback
 * HTTP receiver, the last two put a sleeping shell script in its place. An alert's outcome shows
 * up later and on other threads, as a post in JsonReceiver or a line in LogRecorder, so both guard
 * their data with a mutex and the tests poll them up to a limit. The receiver and the log are
 * declared before the sender, so that they outlive it.
 */
#include "app/status/apprise_sender.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include "http/http_server.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace quellary::status {
namespace {

// A loopback receiver of Apprise's json:// posts, on the shared HTTP server. failFirst answers
// the first ones 500.
class JsonReceiver {
public:
    // Binds to port 0, which lets the system pick a free port, then serves from a thread of its
    // own. If binding fails, port() stays 0.
    JsonReceiver(const std::string& address, int failFirst)
        : m_failLeft(failFirst)
        , m_server(m_io, {}, [this](std::shared_ptr<HttpExchange> exchange) {
            HttpResponse response;
            {
                const std::lock_guard lock(m_mutex);
                // With exceptions turned off, a body that is not JSON is stored as a discarded
                // value instead of throwing on the server's thread, and still counts as a post.
                m_posts.push_back(nlohmann::json::parse(exchange->request().body, nullptr, false));
                // Counts down once per post: with failFirst 1 the first post sees 1 and gets 500,
                // the second sees 0 and gets 200.
                response.status = m_failLeft-- > 0 ? 500 : 200;
            }
            exchange->answer(std::move(response));
        })
    {
        std::string error;
        if (m_server.bind(address, 0, error))
            m_port = m_server.port();
        m_server.start();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~JsonReceiver()
    {
        // Stop comes first, because the join waits for m_io.run() to return, and that lasts as
        // long as the server has work. The thread must be joined before its member is destroyed,
        // or the program terminates.
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }
    // Returns a copy made under the lock, so the test can read it while further posts arrive.
    std::vector<nlohmann::json> posts()
    {
        const std::lock_guard lock(m_mutex);
        return m_posts;
    }
    // Waits (bounded) for count posts.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (posts().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    // Members are built in this order: m_server takes m_io, and its handler uses the counter,
    // mutex and posts, so all of these have to come before it.
    boost::asio::io_context m_io{1};
    int m_port = 0;
    int m_failLeft;
    std::mutex m_mutex;
    std::vector<nlohmann::json> m_posts;
    HttpServer m_server;
    std::thread m_thread;
};

// Log lines, kept for the test to read.
struct LogRecorder {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The returned function keeps a pointer to this recorder, which must therefore stay in place
    // for as long as the sender may log.
    std::function<void(const std::string&)> sink()
    {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    std::vector<std::string> all()
    {
        const std::lock_guard lock(mutex);
        return lines;
    }
};

TEST(AppriseSender, PostsTheMessageThroughApprise)
{
    JsonReceiver receiver("127.0.0.71", 0);
    ASSERT_GT(receiver.port(), 0);
    LogRecorder log;
    {
        AppriseSender sender({}, log.sink());
        sender.send({"Aden is down", "Login server: Connection refused.", "failure"},
                    {"json://127.0.0.71:" + std::to_string(receiver.port()) + "/hook"});
        ASSERT_TRUE(receiver.waitFor(1, std::chrono::seconds(30)));
        std::this_thread::sleep_for(std::chrono::seconds(1)); // apprise ends after the answer
    }
    const auto posts = receiver.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].value("title", ""), "Aden is down");
    EXPECT_EQ(posts[0].value("message", ""), "Login server: Connection refused.");
    EXPECT_EQ(posts[0].value("type", ""), "failure");
    // A send that succeeds logs nothing.
    EXPECT_EQ(log.all(), std::vector<std::string>{});
}

TEST(AppriseSender, AFailedSendIsLoggedAndTriedOnceMore)
{
    struct Case {
        int failures;
        std::size_t posts;
        std::vector<std::string> log;
    };
    // Both cases end at two posts. With one failure the second try succeeds and only the first
    // line is logged; with five the second try fails as well, and no third follows.
    const std::vector<Case> cases{
        {1, 2, {"alert \"T\" not sent (apprise exited with status 1); trying once more"}},
        {5, 2,
         {"alert \"T\" not sent (apprise exited with status 1); trying once more",
          "alert \"T\" not sent again (apprise exited with status 1); given up"}},
    };
    for (const Case& c : cases) {
        JsonReceiver receiver("127.0.0.72", c.failures);
        LogRecorder log;
        AppriseSettings settings;
        settings.retryDelay = std::chrono::milliseconds(50);
        {
            AppriseSender sender(settings, log.sink());
            sender.send({"T", "B", "warning"}, {"json://127.0.0.72:" + std::to_string(receiver.port()) + "/hook"});
            ASSERT_TRUE(receiver.waitFor(c.posts, std::chrono::seconds(60)));
            // The last outcome is logged after the post was answered.
            for (int i = 0; i < 500 && log.all().size() < c.log.size(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Leaves time for an unwanted third post or extra log line to appear, so that the
            // exact comparisons below would catch it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_EQ(receiver.posts().size(), c.posts) << c.failures;
        EXPECT_EQ(log.all(), c.log) << c.failures;
    }
}

TEST(AppriseSender, ASendThatHangsIsKilledAtItsTimeout)
{
    testkit::ScratchFolder scratch;
    const auto program = scratch.path() / "hanging-apprise";
    // exec replaces the shell with sleep, so killing the started process ends the sleep itself and
    // leaves no child of the shell behind.
    testkit::writeBytes(program, "#!/bin/sh\nexec sleep 60\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    LogRecorder log;
    AppriseSettings settings;
    settings.program = program.string();
    settings.timeout = std::chrono::milliseconds(300);
    settings.retryDelay = std::chrono::milliseconds(10);
    const auto start = std::chrono::steady_clock::now();
    {
        AppriseSender sender(settings, log.sink());
        sender.send({"T", "B", "info"}, {"json://127.0.0.73:1/"});
        for (int i = 0; i < 500 && log.all().size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Two tries of 300 ms with 10 ms between them take a little over 600 ms. The 5 s limit allows
    // for a slow machine yet lies far below the script's 60 s, and it covers the sender's
    // destruction too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(log.all(), (std::vector<std::string>{"alert \"T\" not sent (no answer within 300 ms); trying once more",
                                                   "alert \"T\" not sent again (no answer within 300 ms); given up"}));
}

TEST(AppriseSender, SendingNeverWaitsForAProcess)
{
    testkit::ScratchFolder scratch;
    const auto program = scratch.path() / "slow-apprise";
    testkit::writeBytes(program, "#!/bin/sh\nexec sleep 60\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    LogRecorder log;
    AppriseSettings settings;
    settings.program = program.string();
    settings.maxQueued = 3;
    AppriseSender sender(settings, log.sink());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
        sender.send({"T" + std::to_string(i), "B", "info"}, {"json://127.0.0.74:1/"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // One process runs; of the nine waiting, the oldest went beyond three.
    const auto lines = log.all();
    // Of ten messages one runs and nine wait; three may stay, so six are dropped. "At least"
    // leaves room for one more, should the first still be waiting when the others arrive.
    EXPECT_GE(std::count(lines.begin(), lines.end(), "alerts: too many waiting; the oldest was dropped"), 6);
}

} // namespace
} // namespace quellary::status
