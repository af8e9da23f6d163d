#include "app/status/apprise_sender.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include "http/http_server.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace quellary::status {
namespace {

// A loopback receiver of Apprise's json:// posts, on the shared HTTP server. failFirst answers
// the first ones 500.
class JsonReceiver {
public:
    JsonReceiver(const std::string& address, int failFirst)
        : m_failLeft(failFirst)
        , m_server(m_io, {}, [this](std::shared_ptr<HttpExchange> exchange) {
            HttpResponse response;
            {
                const std::lock_guard lock(m_mutex);
                m_posts.push_back(nlohmann::json::parse(exchange->request().body, nullptr, false));
                m_authorizations.push_back(exchange->request().header("Authorization").value_or(""));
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
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }
    std::vector<nlohmann::json> posts()
    {
        const std::lock_guard lock(m_mutex);
        return m_posts;
    }
    std::vector<std::string> authorizations()
    {
        const std::lock_guard lock(m_mutex);
        return m_authorizations;
    }

private:
    boost::asio::io_context m_io{1};
    int m_port = 0;
    int m_failLeft;
    std::mutex m_mutex;
    std::vector<nlohmann::json> m_posts;
    std::vector<std::string> m_authorizations;
    HttpServer m_server;
    std::thread m_thread;
};

// Log lines, kept for the test to read.
struct LogRecorder {
    std::vector<std::string> lines;
    std::function<void(const std::string&)> sink()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// Runs the loop until it runs out of work; false when it still had some after limit.
bool runToTheEnd(boost::asio::io_context& io, std::chrono::seconds limit)
{
    io.restart();
    io.run_for(limit);
    return io.stopped();
}

// Runs the loop until done() holds, at most limit.
bool runUntil(boost::asio::io_context& io, const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        io.restart();
        io.run_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program in scratch standing in for apprise.
std::string fakeApprise(const testkit::ScratchFolder& scratch, const std::string& name, const std::string& script)
{
    const auto program = scratch.path() / name;
    testkit::writeBytes(program, "#!/bin/sh\n" + script);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program.string();
}

std::optional<pid_t> pidIn(const std::filesystem::path& file)
{
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0)
        return pid;
    return std::nullopt;
}

// Whether pid ended (gone, or a zombie waiting for its new parent) within limit.
bool endsWithin(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::string hookOn(const std::string& address, const JsonReceiver& receiver)
{
    return "json://" + address + ":" + std::to_string(receiver.port()) + "/hook";
}

TEST(AppriseSender, PostsTheMessageThroughApprise)
{
    JsonReceiver receiver("127.0.0.71", 0);
    ASSERT_GT(receiver.port(), 0);
    LogRecorder log;
    boost::asio::io_context io;
    AppriseSender sender(io, {}, log.sink());
    sender.send({"-x is down", "Login server: Connection refused.", "failure", "x"}, {hookOn("127.0.0.71", receiver)});
    // The loop's work ends with the process reaped.
    ASSERT_TRUE(runToTheEnd(io, std::chrono::seconds(30)));
    const auto posts = receiver.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].value("title", ""), "-x is down");
    EXPECT_EQ(posts[0].value("message", ""), "Login server: Connection refused.");
    EXPECT_EQ(posts[0].value("type", ""), "failure");
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST(AppriseSender, AFailedSendIsLoggedAndTriedOnceMore)
{
    struct Case {
        int failures;
        std::size_t posts;
        std::vector<std::string> log; // each with apprise's own words on the 500 where "…" stands
    };
    const std::vector<Case> cases{
        {1, 2, {"alert \"T\" not sent (apprise exited with status 1: …); trying once more"}},
        {5, 2,
         {"alert \"T\" not sent (apprise exited with status 1: …); trying once more",
          "alert \"T\" not sent again (apprise exited with status 1: …); given up"}},
    };
    for (const Case& c : cases) {
        JsonReceiver receiver("127.0.0.72", c.failures);
        LogRecorder log;
        AppriseSettings settings;
        settings.retryDelay = std::chrono::milliseconds(50);
        boost::asio::io_context io;
        AppriseSender sender(io, settings, log.sink());
        sender.send({"T", "B", "warning", ""}, {hookOn("127.0.0.72", receiver)});
        ASSERT_TRUE(runToTheEnd(io, std::chrono::seconds(60))) << c.failures;
        EXPECT_EQ(receiver.posts().size(), c.posts) << c.failures;
        ASSERT_EQ(log.lines.size(), c.log.size()) << c.failures;
        for (std::size_t i = 0; i < c.log.size(); ++i) {
            const std::string& expected = c.log[i];
            const std::string& line = log.lines[i];
            const auto gap = expected.find("…");
            EXPECT_EQ(line.substr(0, gap), expected.substr(0, gap)) << line;
            const std::string end = expected.substr(gap + std::string("…").size());
            ASSERT_GT(line.size(), gap + end.size()) << line;
            EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
            EXPECT_NE(line.substr(gap, line.size() - end.size() - gap).find("500"), std::string::npos) << line;
        }
    }
}

TEST(AppriseSender, TheLogSaysWhyInApprisesLastLine)
{
    struct Case {
        const char* what;
        const char* script;
        std::string reason; // after the program's name
    };
    const std::vector<Case> cases{
        {"its last warning, without time and level",
         "echo '2027-01-04 20:14:54,159 - WARNING - Failed first'\n"
         "echo '2027-01-04 20:14:54,160 - ERROR - Failed at last' >&2\necho\nexit 1\n",
         " exited with status 1: Failed at last"},
        {"nothing said", "exit 3\n", " exited with status 3"},
        {"control characters made spaces", "printf 'a\\tb\\033[31mc\\n'\nexit 1\n", " exited with status 1: a b [31mc"},
        {"ended by a signal", "echo going\nkill -TERM $$\n", " ended by signal 15: going"},
    };
    for (const Case& c : cases) {
        testkit::ScratchFolder scratch;
        AppriseSettings settings;
        settings.program = fakeApprise(scratch, "apprise", c.script);
        settings.retryDelay = std::chrono::milliseconds(10);
        LogRecorder log;
        boost::asio::io_context io;
        AppriseSender sender(io, settings, log.sink());
        sender.send({"T", "B", "info", ""}, {"json://127.0.0.78:1/"});
        ASSERT_TRUE(runToTheEnd(io, std::chrono::seconds(10))) << c.what;
        ASSERT_EQ(log.lines.size(), 2u) << c.what;
        EXPECT_EQ(log.lines[0], "alert \"T\" not sent (" + settings.program + c.reason + "); trying once more") << c.what;
    }
}

TEST(AppriseSender, TheUrlsNeverAppearInItsCommandLine)
{
    JsonReceiver receiver("127.0.0.75", 0);
    testkit::ScratchFolder scratch;
    const auto words = scratch.path() / "command-line";
    AppriseSettings settings;
    // Keeps what every user could read of it in /proc, then is apprise.
    settings.program = fakeApprise(scratch, "recording-apprise",
                                   "cat /proc/$$/cmdline | tr '\\0' ' ' > '" + words.string() + "'\nexec apprise \"$@\"\n");
    LogRecorder log;
    boost::asio::io_context io;
    AppriseSender sender(io, settings, log.sink());
    sender.send({"T", "B", "info", ""},
                {"json://keeper:s3cret@127.0.0.75:" + std::to_string(receiver.port()) + "/hook"});
    ASSERT_TRUE(runToTheEnd(io, std::chrono::seconds(30)));
    EXPECT_EQ(log.lines, std::vector<std::string>{});
    // The whole URL reached apprise: its user and password came with the post.
    EXPECT_EQ(receiver.authorizations(), std::vector<std::string>{"Basic a2VlcGVyOnMzY3JldA=="});
    const std::string commandLine = testkit::readBytes(words);
    EXPECT_NE(commandLine.find("--title=T"), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find("s3cret"), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find("127.0.0.75"), std::string::npos) << commandLine;
}

TEST(AppriseSender, WhatARunStartsEndsWithIt)
{
    struct Case {
        const char* what;
        const char* script; // leaves a child's pid in $1/child
        std::vector<std::string> log;
    };
    const std::vector<Case> cases{
        {"killed at the time-out", "sleep 60 &\necho $! > \"$DIR/child\"\nwait\n",
         {"alert \"T\" not sent (no answer within 300 ms); trying once more",
          "alert \"T\" not sent again (no answer within 300 ms); given up"}},
        {"ended, leaving a child behind", "sleep 60 &\necho $! > \"$DIR/child\"\nexit 0\n", {}},
    };
    for (const Case& c : cases) {
        testkit::ScratchFolder scratch;
        AppriseSettings settings;
        settings.program =
            fakeApprise(scratch, "apprise-with-a-child", "DIR='" + scratch.path().string() + "'\n" + c.script);
        settings.timeout = std::chrono::milliseconds(300);
        settings.retryDelay = std::chrono::milliseconds(10);
        LogRecorder log;
        boost::asio::io_context io;
        AppriseSender sender(io, settings, log.sink());
        sender.send({"T", "B", "info", ""}, {"json://127.0.0.73:1/"});
        ASSERT_TRUE(runToTheEnd(io, std::chrono::seconds(10))) << c.what;
        EXPECT_EQ(log.lines, c.log) << c.what;
        const auto child = pidIn(scratch.path() / "child");
        ASSERT_TRUE(child) << c.what;
        EXPECT_TRUE(endsWithin(*child, std::chrono::seconds(5))) << c.what;
        if (!endsWithin(*child, std::chrono::seconds(0)))
            ::kill(*child, SIGKILL);
    }
}

TEST(AppriseSender, StopEndsTheRunningGroupAndWhatWaits)
{
    testkit::ScratchFolder scratch;
    AppriseSettings settings;
    settings.program = fakeApprise(scratch, "hanging-apprise",
                                   "echo \"$1\" >> '" + (scratch.path() / "runs").string() + "'\nsleep 60 &\necho $! > '" +
                                       (scratch.path() / "child").string() + "'\nwait\n");
    LogRecorder log;
    boost::asio::io_context io;
    AppriseSender sender(io, settings, log.sink());
    sender.send({"first", "B", "info", "a"}, {"json://127.0.0.76:1/"});
    sender.send({"second", "B", "info", "b"}, {"json://127.0.0.76:1/"});
    ASSERT_TRUE(runUntil(io, [&] { return pidIn(scratch.path() / "child").has_value(); }, std::chrono::seconds(10)));
    const pid_t child = *pidIn(scratch.path() / "child");
    boost::asio::post(io, [&] { sender.stop(); });
    sender.send({"after the stop", "B", "info", "c"}, {"json://127.0.0.76:1/"});
    // Not the 30 s time-out: the loop ends once the killed run is reaped.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(runToTheEnd(io, std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(endsWithin(child, std::chrono::seconds(5)));
    EXPECT_EQ(log.lines, std::vector<std::string>{}); // a stop is no failure
    EXPECT_EQ(testkit::readBytes(scratch.path() / "runs"), "--title=first\n");
}

TEST(AppriseSender, AHangingRunHoldsWhatWaitsBackForOneTimeOutAndNewerStatesReplaceOlder)
{
    JsonReceiver receiver("127.0.0.77", 0);
    testkit::ScratchFolder scratch;
    const auto runs = scratch.path() / "runs";
    AppriseSettings settings;
    // Hangs the first two times, then is apprise.
    settings.program = fakeApprise(scratch, "twice-hanging-apprise",
                                   "echo run >> '" + runs.string() + "'\n" + "if [ $(wc -l < '" + runs.string() +
                                       "') -le 2 ]; then exec sleep 60; fi\nexec apprise \"$@\"\n");
    settings.timeout = std::chrono::milliseconds(1000);
    settings.retryDelay = std::chrono::milliseconds(100);
    LogRecorder log;
    boost::asio::io_context io;
    AppriseSender sender(io, settings, log.sink());
    const std::vector<std::string> urls{hookOn("127.0.0.77", receiver)};
    // Twelve servers go down, then up again, while the first run hangs.
    for (const char* change : {"down", "up again"})
        for (int i = 0; i < 12; ++i) {
            const std::string server = "s" + std::to_string(i);
            sender.send({server + " is " + change, server + " is " + change + ".", change[0] == 'd' ? "failure" : "success",
                         server},
                        urls);
        }
    ASSERT_TRUE(runToTheEnd(io, std::chrono::seconds(60)));
    // The second run carries every server's newest state; it hangs too, and the third sends them.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "alert \"s0 is down\" not sent (no answer within 1 s); a newer one replaces it",
                  "alerts \"s0 is up again\", \"s1 is up again\", \"s2 is up again\" and 9 more not sent (no answer "
                  "within 1 s); trying once more"}));
    EXPECT_EQ(testkit::readBytes(runs), "run\nrun\nrun\n");
    const auto posts = receiver.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].value("title", ""), "s0 is up again, s1 is up again, s2 is up again and 9 more");
    std::string body;
    for (int i = 0; i < 12; ++i)
        body += (i == 0 ? "" : "\n") + ("s" + std::to_string(i)) + " is up again.";
    EXPECT_EQ(posts[0].value("message", ""), body);
    EXPECT_EQ(posts[0].value("type", ""), "success");
}

TEST(AppriseSender, BeyondItsBoundTheOldestWaitingAreDropped)
{
    testkit::ScratchFolder scratch;
    const auto started = scratch.path() / "started";
    AppriseSettings settings;
    settings.program = fakeApprise(scratch, "slow-apprise", ": > '" + started.string() + "'\nexec sleep 60\n");
    settings.maxQueued = 3;
    LogRecorder log;
    boost::asio::io_context io;
    AppriseSender sender(io, settings, log.sink());
    for (int i = 0; i < 10; ++i)
        sender.send({"T" + std::to_string(i), "B", "info", ""}, {"json://127.0.0.74:1/"});
    ASSERT_TRUE(runUntil(io, [&] { return std::filesystem::exists(started); }, std::chrono::seconds(10)));
    // One runs; of the nine waiting, three are kept.
    EXPECT_EQ(log.lines, std::vector<std::string>(6, "alerts: too many waiting; the oldest was dropped"));
    sender.stop();
    EXPECT_TRUE(runToTheEnd(io, std::chrono::seconds(10)));
}

} // namespace
} // namespace quellary::status
