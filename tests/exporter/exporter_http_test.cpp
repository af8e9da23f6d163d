/*
 * Tests the exporter's HTTP side over real loopback connections, with a fake in place of the host
 * check. The fixture runs ExporterServer on a thread of its own while the test body acts as the
 * client, through whole HTTP requests or raw bytes. FakeProbe is what joins the two: the server
 * calls it from its loops, and the test sets its answer, holds it back and reads which limits it
 * was given. Settings must be changed before start(), which hands them to the server, while the
 * probe's answer may change at any time under its mutex. Each TEST_P runs once with the listening
 * loop alone and once with two further loops.
 */
#include "app/exporter/exporter_server.h"
#include "app/exporter/landing_page.h"
#include "check/host_checker.h"
#include "process/loop_threads.h"
#include "report/prometheus_exposition.h"
#include "tests/exporter/raw_connection.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/http_client.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace quellary {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kAddress = "127.0.60.1";
constexpr const char* kExpositionType = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* kScrapeTimeout = "X-Prometheus-Scrape-Timeout-Seconds";

// A probe that records what it was asked and answers at once, or holds the answer until told or
// cancelled; a cancelled probe answers at once as not done, as HostChecker's does.
class FakeProbe {
public:
    // One request as the server passed it on; limits are the ones it worked out from the settings,
    // the scrape timeout and the time already spent.
    struct Call {
        std::string target;
        CheckLimits limits;
    };

    ProbeFunction function()
    {
        // The function keeps a plain pointer to this FakeProbe, so the probe must outlive the
        // server that holds the function. The places and the handshake are ignored.
        return [this](std::string target, ServerPlaces, CheckLimits limits, std::optional<GameHandshake>,
                      std::function<void(HostCheckResult)> done) -> CancelProbe {
            std::unique_lock lock(m_mutex);
            m_calls.push_back({target, limits});
            m_called.notify_all();
            HostCheckResult result = m_answer;
            // One stored answer serves all targets, so the host is filled in for each call.
            result.host = target;
            // Here done runs before the caller has its CancelProbe, so the server must cope with
            // an answer that comes inside the call. The lock is dropped first, so that server code
            // entered through done cannot block on m_mutex.
            if (!m_holding) {
                lock.unlock();
                done(result);
                // A cancel after the answer changes nothing but is still counted, so cancels()
                // tells how often cancels were called, not how many probes they ended.
                return [this] { ++m_cancels; };
            }
            // Answered once, by release() or the cancel, whichever comes first.
            auto answer = std::make_shared<std::function<void(HostCheckResult)>>(std::move(done));
            // Both closures go into std::function, which needs them copyable; a once_flag is not,
            // so they share one through a pointer.
            auto once = std::make_shared<std::once_flag>();
            m_held.push_back([answer, once, result] { answerOnce(answer, *once, result); });
            return [this, answer, once, result] {
                ++m_cancels;
                HostCheckResult cancelled = result;
                // Both halves are marked not done, so a cancelled probe cannot be taken for an
                // answer about the host.
                cancelled.login.failure = cancelled.game.failure =
                    ProbeFailure{ProbeState::NotDone, std::nullopt, "The check was cancelled.", {}};
                answerOnce(answer, *once, cancelled);
            };
        };
    }
    int cancels() const { return m_cancels; }

private:
    // Calls done once and lets go of it, as the checker does: the cancel outlives the probe, and
    // done must not keep what it holds alive through it.
    static void answerOnce(const std::shared_ptr<std::function<void(HostCheckResult)>>& answer,
                           std::once_flag& once, const HostCheckResult& result)
    {
        // release() and a cancel can arrive on different threads; call_once lets one of them
        // answer and makes the other wait until done has returned. So done must not run the cancel
        // of its own probe, which would wait for itself.
        std::call_once(once, [&] {
            // Moved out first, so that what done has captured is freed when this block ends,
            // although the closures holding answer live on.
            std::function<void(HostCheckResult)> done = std::move(*answer);
            *answer = nullptr;
            done(result);
        });
    }

public:

    void answerWith(HostCheckResult answer)
    {
        const std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }
    // Changes later calls only: probes already held stay held until release() or their cancel.
    void hold(bool holding)
    {
        const std::lock_guard lock(m_mutex);
        m_holding = holding;
    }
    // Answers every held probe, from another thread as the checker would.
    void release()
    {
        std::vector<std::function<void()>> held;
        {
            const std::lock_guard lock(m_mutex);
            // The list is taken under the lock and answered outside it, so done may lead to a new
            // probe call without a deadlock. A probe held after the swap waits for the next
            // release().
            held.swap(m_held);
        }
        // Joined at once, so when release() returns each probe it took has been answered. Those
        // cancelled earlier are skipped by their once flag.
        std::thread([held = std::move(held)] {
            for (const auto& answer : held)
                answer();
        }).join();
    }
    bool waitForCalls(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // Counts all calls since the probe was made, not new ones. Gives false when count is not
        // reached within 5 s.
        return m_called.wait_for(lock, 5s, [&] { return m_calls.size() >= count; });
    }
    std::vector<Call> calls() const
    {
        const std::lock_guard lock(m_mutex);
        // A copy taken under the lock, since the serving loops may add calls meanwhile.
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_called;
    std::vector<Call> m_calls;
    std::vector<std::function<void()>> m_held;
    HostCheckResult m_answer;
    bool m_holding = false;
    // Atomic because the cancels count without holding m_mutex, and the test reads it from its own
    // thread.
    std::atomic<int> m_cancels{0};
};

// A host whose two probes both succeeded: neither failure is set. The times are fixed numbers, so
// the exposition made from them can be compared as exact text.
HostCheckResult answeredHost()
{
    HostCheckResult result;
    result.address = Ipv4Address{10, 0, 0, 5};
    result.login.connectSeconds = 0.001;
    result.login.greeting = testkit::capturedGreeting("login-greeting-186.hex");
    result.login.greetingSeconds = 0.002;
    result.game.connectSeconds = 0.001;
    result.durationSeconds = 0.004;
    return result;
}

// A host that refused both connections. This is a result about the host, so the server answers 200
// and counts a failure, unlike the NotDone results further down.
HostCheckResult refusedHost()
{
    HostCheckResult result;
    result.address = Ipv4Address{10, 0, 0, 6};
    result.login.failure =
        ProbeFailure{ProbeState::Refused, 10061, "Socket Error # 10061\r\nConnection refused.", {}};
    result.game.failure = result.login.failure;
    result.durationSeconds = 0.001;
    return result;
}

// Builds the expected body with the program's own formatter, so the tests check that the server
// passes the result on whole, not the format itself.
std::string expositionOf(HostCheckResult result, const std::string& target)
{
    result.host = target;
    return prometheusExposition(std::span<const HostCheckResult>(&result, 1), HostLabel::Omit);
}

// Short enough for the time limit tests to end quickly. Tests whose clients are slow on purpose
// raise these limits before start(), or their connections would be cut off too early.
HttpLimits quickLimits()
{
    HttpLimits limits;
    limits.requestReadLimit = 500ms;
    limits.responseWriteLimit = 1s;
    limits.keepAliveIdle = 300ms;
    return limits;
}

// Serves on a loop of its own thread, as the program does on its main thread, alone or with
// connections served on further loops too.
class ExporterHttpTest : public ::testing::TestWithParam<std::size_t> {
protected:
    ExporterHttpTest() { settings.http = quickLimits(), settings.version = "9.8.7"; }

    // Call it once per test, after the settings are complete. Port 0 lets the system choose, and
    // get() asks the server for the port. The server is started before run(), because run()
    // returns as soon as its context has no work.
    void start()
    {
        m_loops = std::make_unique<LoopThreads>(GetParam());
        ASSERT_EQ(m_loops->loops().size(), GetParam());
        m_server = std::make_unique<ExporterServer>(m_io, settings, probe.function(), m_loops->loops());
        std::string error;
        ASSERT_TRUE(m_server->bind(kAddress, 0, error)) << error;
        m_server->start();
        m_served = std::async(std::launch::async, [this] { m_io.run(); });
    }

    void TearDown() override
    {
        // Held probes are answered first, so none is left waiting when the server stops. The wait
        // then makes sure that run() has returned before the members are destroyed. A test may
        // have called stop() already, so the server must bear a second call.
        probe.release();
        if (m_server) {
            m_server->stop();
            ASSERT_EQ(m_served.wait_for(5s), std::future_status::ready);
        }
    }

    // Needs a started server. Gives no value when no reply came, so tests check the result before
    // they use it.
    std::optional<testkit::HttpReply> get(const std::string& path, const testkit::HttpHeaderList& headers = {})
    {
        return testkit::httpGet(kAddress, m_server->port(), path, headers, 10s);
    }

    std::string metricsText()
    {
        // A missing reply becomes empty text, which makes the caller's search for a line fail
        // instead of reading an absent value.
        const std::optional<testkit::HttpReply> result = get("/metrics");
        return result ? result->body : std::string();
    }

    ExporterServer& server() { return *m_server; }
    std::future<void>& served() { return m_served; }

    ExporterSettings settings;
    FakeProbe probe;

private:
    // Destroyed in reverse order: first the future, whose destructor waits for run() to end, then
    // the server, the further loops and last the context that the server uses. probe, declared
    // above, outlives them all.
    boost::asio::io_context m_io;
    std::unique_ptr<LoopThreads> m_loops;
    std::unique_ptr<ExporterServer> m_server;
    std::future<void> m_served;
};

// The parameter is the number of further loops: 0 gives the test name ending OnTheListeningLoop, 2
// gives 2MoreLoops.
INSTANTIATE_TEST_SUITE_P(Loops, ExporterHttpTest, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return info.param == 0 ? std::string("OnTheListeningLoop")
                                                    : std::to_string(info.param) + "MoreLoops";
                         });

TEST_P(ExporterHttpTest, ProbeAnswersWithTheCheckMetricsWithinTheScrapeTimeout)
{
    probe.answerWith(answeredHost());
    start();
    const std::optional<testkit::HttpReply> result = get("/probe?target=10.0.0.5", {{kScrapeTimeout, "4"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->header("Content-Type"), kExpositionType);
    EXPECT_EQ(result->body, expositionOf(answeredHost(), "10.0.0.5"));
    EXPECT_EQ(result->body.find("host="), std::string::npos);

    const std::vector<FakeProbe::Call> calls = probe.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, "10.0.0.5");
    // Of the 4 s asked for, 500 ms are kept back, which leaves 3500 ms. The total is also reduced
    // by the time since the request arrived, so it is checked as a range, while the connect and
    // read limits are exactly 3500 ms.
    EXPECT_LE(calls[0].limits.totalTimeout, 3500ms);
    EXPECT_GT(calls[0].limits.totalTimeout, 3000ms);
    EXPECT_EQ(calls[0].limits.connectTimeout, 3500ms);
    EXPECT_EQ(calls[0].limits.readTimeout, 3500ms);
}

TEST_P(ExporterHttpTest, ProbeWithoutScrapeTimeoutKeepsTheStepLimits)
{
    settings.limits.connectTimeout = 1500ms;
    settings.limits.readTimeout = 700ms;
    probe.answerWith(refusedHost());
    start();
    const std::optional<testkit::HttpReply> result = get("/probe?target=Login.Example.org");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, expositionOf(refusedHost(), "Login.Example.org"));
    ASSERT_EQ(probe.calls().size(), 1u);
    // Without the header no total is set, and both step limits reach the probe as they stand in
    // the settings.
    EXPECT_EQ(probe.calls()[0].limits.totalTimeout, 0ms);
    EXPECT_EQ(probe.calls()[0].limits.connectTimeout, 1500ms);
    EXPECT_EQ(probe.calls()[0].limits.readTimeout, 700ms);
}

TEST_P(ExporterHttpTest, BadRequestsAreRefusedInOneLineWithoutProbing)
{
    std::string error;
    // One string with a comma gives two entries: a network and a name. Both kinds are needed for
    // the 403 cases below and for the two accepted requests at the end.
    settings.allow = AllowList::parse({"10.0.0.0/8,login.example.org"}, error).value();
    start();
    const std::vector<std::tuple<std::string, testkit::HttpHeaderList, int>> cases = {
        {"/probe", {}, 400},
        {"/probe?target=", {}, 400},
        {"/probe?target=10.0.0.1&target=10.0.0.2", {}, 400},
        {"/probe?target=10.0.0.1&target=10.0.0.1", {}, 400},
        {"/probe?target=10.0.0.1;target=10.0.0.2", {}, 400},
        {"/probe?target=10.0.0.5%3A80", {}, 400},
        {"/probe?target=http%3A%2F%2F10.0.0.5%2F", {}, 400},
        {"/probe?target=%3Cscript%3Ealert(1)%3C%2Fscript%3E", {}, 400},
        {"/probe?target=%0D%0AX-Injected:%20yes", {}, 400},
        {"/probe?target=" + std::string(2048, 'a'), {}, 400},
        {"/probe?target=10.0.0.5", {{kScrapeTimeout, "0.5"}}, 400},
        {"/probe?target=10.0.0.5", {{kScrapeTimeout, "soon"}}, 400},
        {"/probe?target=11.0.0.5", {}, 403},
        {"/probe?target=game.example.org", {}, 403},
    };
    for (const auto& [path, headers, status] : cases) {
        const std::optional<testkit::HttpReply> result = get(path, headers);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, status) << path;
        EXPECT_EQ(result->header("Content-Type"), "text/plain; charset=utf-8");
        ASSERT_FALSE(result->body.empty());
        // The first line break is also the last character, so the body is exactly one line. With
        // no '<' in it and no X-Injected header, the target has not leaked into the answer as
        // markup or as a header.
        EXPECT_EQ(result->body.find('\n'), result->body.size() - 1) << result->body;
        EXPECT_EQ(result->body.find('<'), std::string::npos);
        EXPECT_FALSE(result->hasHeader("X-Injected"));
    }
    // Checked before the accepted requests below, which do reach the probe.
    EXPECT_TRUE(probe.calls().empty());

    EXPECT_EQ(get("/probe?target=LOGIN.example.org")->status, 200);
    EXPECT_EQ(get("/probe?target=10.200.0.1")->status, 200);
    EXPECT_EQ(probe.calls().size(), 2u);
}

TEST_P(ExporterHttpTest, MetricsCountProbesByResult)
{
    start();
    // The answer is switched between requests: two successes, then one failure. The fourth request
    // names a port, so it is refused as a bad request and does not add to the failures.
    probe.answerWith(answeredHost());
    get("/probe?target=10.0.0.5");
    get("/probe?target=10.0.0.5");
    probe.answerWith(refusedHost());
    get("/probe?target=10.0.0.6");
    get("/probe?target=10.0.0.6:1");

    const std::optional<testkit::HttpReply> result = get("/metrics");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->header("Content-Type"), kExpositionType);
    const std::string& text = result->body;
    // Results that have not occurred must be listed with 0. The line break at the end of each
    // pattern keeps a count of 2 from matching 20.
    for (const char* line :
         {"quellary_exporter_probes_total{result=\"success\"} 2\n",
          "quellary_exporter_probes_total{result=\"failure\"} 1\n",
          "quellary_exporter_probes_total{result=\"bad_request\"} 1\n",
          "quellary_exporter_probes_total{result=\"forbidden\"} 0\n",
          "quellary_exporter_probes_total{result=\"busy\"} 0\n", "quellary_exporter_probes_in_flight 0\n",
          "quellary_exporter_build_info{version=\"9.8.7\"} 1\n",
          "# TYPE quellary_exporter_probes_total counter\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// The checker holds the places: the request's time counts from its arrival, and at most half of
// it goes to waiting for a place; a probe that got none in time is busy, not a host down.
TEST_P(ExporterHttpTest, ProbeWithoutAPlaceInTimeGetsBusy)
{
    settings.placeWaitWithoutScrapeTimeout = 4s;
    start();
    // Not done with kNoPlaceInTime as its message is what gets the "too many probes" answer; other
    // NotDone failures get another text, as the next test shows.
    HostCheckResult noPlace;
    noPlace.login.failure = noPlace.game.failure =
        ProbeFailure{ProbeState::NotDone, std::nullopt, kNoPlaceInTime, {}};
    probe.answerWith(noPlace);

    // The request with the header goes first, so calls[0] has a scrape timeout and calls[1] has
    // none.
    for (const bool scrapeHeader : {true, false}) {
        const std::optional<testkit::HttpReply> busy = scrapeHeader ? get("/probe?target=10.0.0.2", {{kScrapeTimeout, "1"}})
                                                  : get("/probe?target=10.0.0.2");
        ASSERT_TRUE(busy);
        EXPECT_EQ(busy->status, 503);
        EXPECT_EQ(busy->body, "too many probes at once: no probe place came free in time\n");
    }
    const std::vector<FakeProbe::Call> calls = probe.calls();
    ASSERT_EQ(calls.size(), 2u);
    // With 1 s to scrape, the wait for a place may take at most half, 500 ms. Without the header
    // there is no total, and the wait is the 4 s from the settings less the time since the request
    // arrived, hence a little under 4 s.
    EXPECT_GT(calls[0].limits.totalTimeout, 0ms);
    EXPECT_LE(calls[0].limits.totalTimeout, 1000ms);
    EXPECT_GT(calls[0].limits.placeTimeout, 0ms);
    EXPECT_LE(calls[0].limits.placeTimeout, 500ms);
    EXPECT_EQ(calls[1].limits.totalTimeout, 0ms);
    EXPECT_GT(calls[1].limits.placeTimeout, 3s);
    EXPECT_LE(calls[1].limits.placeTimeout, 4s);
    const std::string metrics = metricsText();
    EXPECT_NE(metrics.find("quellary_exporter_probes_total{result=\"busy\"} 2\n"), std::string::npos) << metrics;
}

// A probe that could not be done for want of the exporter's own files, memory or threads says
// nothing about the host: 503, never probe_success 0. Either probe may be the one not done: the
// game server's alone when the login server answered and the second socket could not be had.
TEST_P(ExporterHttpTest, ProbeThatCouldNotBeDoneIsUnavailableNotAFailure)
{
    start();
    const ProbeFailure noFiles{ProbeState::NotDone, 10024, "Cannot allocate socket.", "Too many open files."};
    const ProbeFailure noBuffers{ProbeState::NotDone, 10055, "Cannot connect.", "No buffer space available."};
    // Three shapes: both probes not done, the game probe alone for want of buffers, and the game
    // probe alone for want of a place. In the last two the login half is a full success, which
    // must not turn the answer into a 200.
    HostCheckResult bothNotDone;
    bothNotDone.login.failure = bothNotDone.game.failure = noFiles;
    HostCheckResult gameNotDone = answeredHost();
    gameNotDone.game.failure = noBuffers;
    HostCheckResult gameNotDoneNoPlace = answeredHost();
    gameNotDoneNoPlace.game.failure = ProbeFailure{ProbeState::NotDone, std::nullopt, kNoPlaceInTime, {}};
    const std::vector<std::pair<HostCheckResult, std::string>> cases = {
        {bothNotDone, "the probe could not be done: " + noFiles.text() + " (Too many open files.)\n"},
        {gameNotDone, "the probe could not be done: " + noBuffers.text() + " (No buffer space available.)\n"},
        {gameNotDoneNoPlace, "too many probes at once: no probe place came free in time\n"},
    };
    for (const auto& [notDone, body] : cases) {
        // Checks the prepared case itself: one probe not done is enough for the whole result to
        // count as not done.
        ASSERT_TRUE(notDone.notDone());
        probe.answerWith(notDone);
        const std::optional<testkit::HttpReply> result = get("/probe?target=10.0.0.7");
        ASSERT_TRUE(result) << body;
        EXPECT_EQ(result->status, 503);
        EXPECT_EQ(result->body, body);
    }
    // All three answers count as busy and none as a failure, so the exporter's own shortage does
    // not show up as hosts being down.
    const std::string metrics = metricsText();
    EXPECT_NE(metrics.find("quellary_exporter_probes_total{result=\"failure\"} 0\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("quellary_exporter_probes_total{result=\"busy\"} 3\n"), std::string::npos) << metrics;
}

// A probe whose request has run out of time is cancelled, and so gives its place back at once.
TEST_P(ExporterHttpTest, ProbeThatOverrunsItsTimeIsCancelled)
{
    probe.hold(true);
    start();
    const std::optional<testkit::HttpReply> result = get("/probe?target=10.0.0.1", {{kScrapeTimeout, "1"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    // The cancelled probe reports "The check was cancelled.", but the client is told the server's
    // own reason, the time limit.
    EXPECT_EQ(result->body, "the probe did not end within its time limit\n");
    EXPECT_EQ(probe.cancels(), 1);
    EXPECT_NE(metricsText().find("quellary_exporter_probes_in_flight 0\n"), std::string::npos);
}

// A client that closes its connection while its probe runs has the probe cancelled at once, so
// the probe gives its place back; no answer is owed.
TEST_P(ExporterHttpTest, ProbeOfAClientThatGoesIsCancelled)
{
    probe.hold(true);
    start();
    {
        testkit::RawConnection connection(kAddress, static_cast<std::uint16_t>(server().port()));
        connection.send("GET /probe?target=10.0.0.1 HTTP/1.1\r\nHost: x\r\n\r\n");
        // The connection must not close before the probe has started, or there would be nothing to
        // cancel. The end of this block closes it.
        ASSERT_TRUE(probe.waitForCalls(1));
    }
    // The server notices the closed connection in its own time, so the cancel is awaited for up to
    // 100 x 20 ms = 2 s.
    for (int tick = 0; tick < 100 && probe.cancels() == 0; ++tick)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(probe.cancels(), 1);
    const std::string metrics = metricsText();
    EXPECT_NE(metrics.find("quellary_exporter_probes_in_flight 0\n"), std::string::npos) << metrics;
    // Nobody receives an answer, yet the probe is still counted, as busy.
    EXPECT_NE(metrics.find("quellary_exporter_probes_total{result=\"busy\"} 1\n"), std::string::npos) << metrics;
}

TEST_P(ExporterHttpTest, PageHasTheProbeFormAndLinks)
{
    std::string error;
    settings.allow = AllowList::parse({"10.0.0.0/8", "login.example.org"}, error).value();
    start();
    const std::optional<testkit::HttpReply> result = get("/");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->header("Content-Type"), "text/html; charset=utf-8");
    for (const char* part :
         {"<form action=\"probe\" method=\"get\">", "name=\"target\"", "<a href=\"metrics\">",
          "<code>10.0.0.0/8</code>", "<code>login.example.org</code>", "Version 9.8.7"})
        EXPECT_NE(result->body.find(part), std::string::npos) << part;

    // The query decodes to a tag, while the expected body is a fixed sentence that repeats nothing
    // from the request.
    const std::optional<testkit::HttpReply> missing = get("/elsewhere?target=%3Cb%3E");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "not found: this exporter serves /, /probe and /metrics\n");
}

TEST(EscapeHtmlTest, EscapesEveryMarkupCharacter)
{
    // An ampersand is escaped even where it already begins an entity: "&amp;" becomes "&amp;amp;",
    // so a browser shows the text just as it was given.
    EXPECT_EQ(escapeHtml("<a href=\"x\" title='y'>&amp;</a>"),
              "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
    EXPECT_EQ(escapeHtml("plain.example.org"), "plain.example.org");
}

// The status line of the first response in raw bytes.
std::string statusLine(const std::string& received)
{
    // Without a line break find() gives npos and the whole text comes back, so an empty or cut-off
    // answer shows up in the failed comparison.
    return received.substr(0, received.find("\r\n"));
}

TEST_P(ExporterHttpTest, JunkRequestsAreAnsweredOrClosedAndTheServerGoesOn)
{
    start();
    const auto port = static_cast<std::uint16_t>(server().port());
    // Raw requests and the status line each must get. The POST announces 100000 bytes but sends
    // none, so it has to be refused from its header alone. The binary case starts with a zero byte
    // and therefore needs its length of 7 spelled out.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
        {"POST /probe HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
        {"GET / HTTP/1.1\r\nX: " + std::string(9000, 'x') + "\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {std::string("\x00\xff\x01\r\n\r\n", 7), "HTTP/1.1 400 Bad Request"},
        {"BREW /probe?target=10.0.0.1 HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& [request, expected] : cases) {
        // Each case has its own connection, because the server must close it after the refusal.
        testkit::RawConnection connection(kAddress, port);
        ASSERT_TRUE(connection.connected());
        connection.send(request);
        std::string received;
        EXPECT_TRUE(connection.readUntilClosed(3s, received)) << expected;
        EXPECT_EQ(statusLine(received), expected);
    }
    EXPECT_TRUE(probe.calls().empty());
    EXPECT_EQ(get("/")->status, 200);
}

TEST_P(ExporterHttpTest, EndlessHeadersAreCutOffByTheRequestLimits)
{
    start();
    const auto port = static_cast<std::uint16_t>(server().port());

    // Many short header lines at once, a whole request otherwise: the byte limit of a request
    // refuses it.
    {
        testkit::RawConnection connection(kAddress, port);
        std::string flood = "GET / HTTP/1.1\r\n";
        // Each line is short, so it is the sum of about 200 KB that must trip the limit. No exact
        // status is asked for, just that the request is not served.
        while (flood.size() < 200 * 1024)
            flood += "X-Filler: " + std::to_string(flood.size()) + "\r\n";
        connection.send(flood + "\r\n");
        std::string received;
        EXPECT_TRUE(connection.readUntilClosed(3s, received));
        EXPECT_EQ(received.find("200 OK"), std::string::npos);
    }
    // A line now and then: the time limit of a request ends them.
    {
        testkit::RawConnection connection(kAddress, port);
        connection.send("GET / HTTP/1.1\r\n");
        for (int line = 0; line < 30; ++line) {
            std::this_thread::sleep_for(50ms);
            connection.send("X-Slow: " + std::to_string(line) + "\r\n");
        }
        std::string received;
        EXPECT_TRUE(connection.readUntilClosed(100ms, received));
        EXPECT_EQ(received.find("200 OK"), std::string::npos);
    }
    // Silence: an idle connection is closed.
    {
        testkit::RawConnection connection(kAddress, port);
        std::string received;
        EXPECT_TRUE(connection.readUntilClosed(3s, received));
        // A client that has sent nothing is closed without an answer once the 300 ms idle limit
        // has passed.
        EXPECT_TRUE(received.empty());
    }
    EXPECT_EQ(get("/")->status, 200);
}

TEST_P(ExporterHttpTest, PipelinedRequestsAreAllAnswered)
{
    start();
    testkit::RawConnection connection(kAddress, static_cast<std::uint16_t>(server().port()));
    // Both requests go out in one write. The second asks to close, which lets the read end; the
    // first answer must be the 200, in the order of asking.
    connection.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\nGET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: "
                    "close\r\n\r\n");
    std::string received;
    EXPECT_TRUE(connection.readUntilClosed(3s, received));
    EXPECT_EQ(statusLine(received), "HTTP/1.1 200 OK");
    EXPECT_NE(received.find("HTTP/1.1 404 Not Found"), std::string::npos);
}

// Probes waiting for their results hold nothing back: every further probe starts at once, and
// /metrics answers meanwhile.
TEST_P(ExporterHttpTest, ProbesWaitingForResultsHoldBackNeitherProbesNorMetrics)
{
    probe.hold(true);
    start();
    std::vector<std::future<std::optional<testkit::HttpReply>>> waiting;
    for (int i = 0; i < 40; ++i)
        waiting.push_back(std::async(std::launch::async, [this] { return get("/probe?target=10.0.0.1"); }));
    // All 40 probes are held at the same moment, so none can have been waiting for another one's
    // answer.
    ASSERT_TRUE(probe.waitForCalls(40));
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(get("/metrics")->status, 200);
    EXPECT_LT(Clock::now() - asked, 1s);
    EXPECT_NE(metricsText().find("quellary_exporter_probes_in_flight 40\n"), std::string::npos);
    probe.release();
    for (auto& answer : waiting) {
        const std::optional<testkit::HttpReply> result = answer.get();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
    }
}

// The probe's time counts from the request's first byte, so a request that was slow to arrive
// has less left for its check.
TEST_P(ExporterHttpTest, ProbeTimeRunsFromTheRequestsArrival)
{
    // The request is spread over 300 ms on purpose; the quick limit of 500 ms would leave little
    // room for a slow machine.
    settings.http.requestReadLimit = 5s;
    start();
    testkit::RawConnection connection(kAddress, static_cast<std::uint16_t>(server().port()));
    connection.send("GET /probe?target=10.0.0.2 HTTP/1.1\r\nHost: x\r\n");
    std::this_thread::sleep_for(300ms);
    connection.send(std::string(kScrapeTimeout) + ": 1\r\nConnection: close\r\n\r\n");
    std::string received;
    EXPECT_TRUE(connection.readUntilClosed(3s, received));
    EXPECT_EQ(received.substr(0, received.find("\r\n")), "HTTP/1.1 200 OK");
    const std::vector<FakeProbe::Call> calls = probe.calls();
    ASSERT_EQ(calls.size(), 1u);
    // Had the time been counted from the end of the headers, close to 500 ms would be left and
    // this would fail.
    EXPECT_LE(calls[0].limits.totalTimeout, 350ms); // 500 ms less the 300 ms the request took, and some
}

TEST_P(ExporterHttpTest, SlowAndIdleClientsHoldBackNoOne)
{
    // Both limits are raised so that the slow connections are still open while the requests below
    // are timed.
    settings.http.requestReadLimit = 5s;
    settings.http.keepAliveIdle = 5s;
    start();
    const auto port = static_cast<std::uint16_t>(server().port());
    std::vector<std::unique_ptr<testkit::RawConnection>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<testkit::RawConnection>(kAddress, port));
        // Of the 40 connections, 10 send an unfinished /metrics request, 10 an unfinished probe
        // and 20 nothing. None sends the blank line that ends the headers, so none gets as far as
        // an answer.
        if (i % 2 == 0)
            slow.back()->send(i % 4 == 0 ? "GET /metrics HTTP/1.1\r\nHost: x\r\n"
                                         : "GET /probe?target=10.0.0.1 HTTP/1.1\r\n");
    }
    std::this_thread::sleep_for(100ms);
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(get("/metrics")->status, 200);
    EXPECT_EQ(get("/probe?target=10.0.0.5")->status, 200);
    EXPECT_LT(Clock::now() - asked, 2s);
}

TEST_P(ExporterHttpTest, ConnectionsBeyondTheBoundsAreRefusedNotServedLater)
{
    // The three connections below reach the bound per address while the total of 4 still has room,
    // so the fourth is refused for its address.
    settings.http.maxConnections = 4;
    settings.http.connectionsPerAddress = 3;
    probe.hold(true);
    start();
    const auto port = static_cast<std::uint16_t>(server().port());
    // Connections whose whole request is being answered keep their places.
    std::vector<std::unique_ptr<testkit::RawConnection>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<testkit::RawConnection>(kAddress, port));
        idle.back()->send("GET /probe?target=10.0.0." + std::to_string(i + 1) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    std::this_thread::sleep_for(100ms);
    // It sends no request and still gets a 503, so the refusal comes on connecting and does not
    // wait in a queue.
    testkit::RawConnection refused(kAddress, port);
    std::string received;
    EXPECT_TRUE(refused.readUntilClosed(3s, received));
    EXPECT_EQ(statusLine(received), "HTTP/1.1 503 Service Unavailable");
    EXPECT_NE(received.find("Connection: close\r\n"), std::string::npos);
    // Holding is switched off before the release, so a probe that came in between would be
    // answered at once and not stay held.
    probe.hold(false);
    probe.release();
    idle.clear(); // their places come free
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(get("/metrics")->status, 200);
}

TEST_P(ExporterHttpTest, NoSmuggledRequestIsServed)
{
    start();
    const auto port = static_cast<std::uint16_t>(server().port());
    const std::string smuggled = "GET /probe?target=10.0.0.1 HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto countAnswers = [](const std::string& received) {
        std::size_t answers = 0;
        // Counts status lines: the version followed by a space opens an answer, whereas in a
        // request line it is followed by a line break.
        for (std::size_t at = received.find("HTTP/1.1 "); at != std::string::npos;
             at = received.find("HTTP/1.1 ", at + 1))
            ++answers;
        return answers;
    };
    // A body on GET is read by its length and dropped.
    {
        testkit::RawConnection connection(kAddress, port);
        // The length covers the second request exactly, so it is this request's body and must not
        // be run. Nothing asks to close here; the read ends through the 300 ms idle limit.
        connection.send("GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                        std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled);
        std::string received;
        EXPECT_TRUE(connection.readUntilClosed(3s, received));
        EXPECT_EQ(statusLine(received), "HTTP/1.1 200 OK");
        EXPECT_EQ(countAnswers(received), 1u) << received;
    }
    // Framing the client and a proxy could read apart is refused.
    for (const std::string& framing :
         {std::string("Content-Length: 0\r\nContent-Length: 52\r\n"),
          std::string("Content-Length: 52\r\nContent-Length: 52\r\n"),
          std::string("Transfer-Encoding: chunked\r\n"), std::string("Content-Length: 5, 5\r\n"),
          std::string("Content-Length: -1\r\n")}) {
        testkit::RawConnection connection(kAddress, port);
        connection.send("GET /metrics HTTP/1.1\r\nHost: x\r\n" + framing + "\r\n" + smuggled);
        std::string received;
        EXPECT_TRUE(connection.readUntilClosed(3s, received)) << framing;
        EXPECT_EQ(statusLine(received), "HTTP/1.1 400 Bad Request") << framing;
        // One answer and then a close: the bytes after the refused headers must not be read as the
        // next request. With lengths 0 and 52, for example, one reading makes them a new request
        // and the other a body.
        EXPECT_EQ(countAnswers(received), 1u) << framing;
        EXPECT_NE(received.find("Connection: close\r\n"), std::string::npos) << framing;
    }
    EXPECT_TRUE(probe.calls().empty());
}

TEST_P(ExporterHttpTest, ErrorAnswersSayTheConnectionCloses)
{
    start();
    const auto port = static_cast<std::uint16_t>(server().port());
    for (const std::string& request :
         {std::string("GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"),
          std::string("GET /probe?target= HTTP/1.1\r\nHost: x\r\n\r\n"),
          std::string("POST /probe HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx")}) {
        testkit::RawConnection connection(kAddress, port);
        // A valid request follows each faulty one in the same write; since the answer says that
        // the connection closes, a client knows not to wait for a second answer.
        connection.send(request + "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
        std::string received;
        EXPECT_TRUE(connection.readUntilClosed(3s, received));
        // The 2 keeps the line break of the last header, so the search below also finds
        // Connection: close when it stands last.
        const std::string head = received.substr(0, received.find("\r\n\r\n") + 2);
        EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos) << head;
        EXPECT_EQ(head.find("Keep-Alive"), std::string::npos) << head;
        // First and last place are the same, so the header occurs just once and cannot contradict
        // itself.
        EXPECT_EQ(head.find("Connection:"), head.rfind("Connection:")) << head;
    }
}

TEST_P(ExporterHttpTest, StopAnswersAProbeInFlightAndEndsServing)
{
    probe.hold(true);
    start();
    auto waiting = std::async(std::launch::async, [this] { return get("/probe?target=10.0.0.1"); });
    // stop() must meet a probe already under way; without this wait it could come before the
    // request.
    ASSERT_TRUE(probe.waitForCalls(1));
    server().stop();
    // The future is ready once run() has returned, which shows that no connection, timer or probe
    // keeps the loop busy after the stop.
    ASSERT_EQ(served().wait_for(5s), std::future_status::ready);
    const std::optional<testkit::HttpReply> result = waiting.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    // The client still gets an answer with the reason for the stop, although the probe was
    // cancelled and not finished.
    EXPECT_EQ(result->body, "the exporter is stopping\n");
    EXPECT_EQ(probe.cancels(), 1);
}

TEST(ExporterStopTest, StopBeforeServingEndsServingAtOnce)
{
    boost::asio::io_context io;
    ExporterServer server(io, ExporterSettings{},
                          [](std::string, ServerPlaces, CheckLimits, std::optional<GameHandshake>, std::function<void(HostCheckResult)>) { return CancelProbe(); });
    std::string error;
    ASSERT_TRUE(server.bind(kAddress, 0, error)) << error;
    // The stop comes first on purpose: start() must then leave no work behind, or run() would not
    // return and the wait below would run out.
    server.stop();
    server.start();
    auto served = std::async(std::launch::async, [&io] { io.run(); });
    ASSERT_EQ(served.wait_for(5s), std::future_status::ready);
}

} // namespace
} // namespace quellary
