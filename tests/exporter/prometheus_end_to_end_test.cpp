// quellary-exporter under a real Prometheus: Prometheus probes two loopback hosts through the
// exporter, one answering with a captured greeting and one refusing, and its query API must show
// what happened. promtool checks the exporter's output on the way.
#include "tests/exporter/child_program.h"
#include "tests/exporter/raw_connection.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/http_client.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <thread>

namespace quellary {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testkit::ChildProgram;

// Runs the exporter program as a child process and judges it by its HTTP answers, its exit, and
// what fake servers on loopback addresses saw. A probing test starts its fake servers first, then
// the exporter on port 0, learns the real port through exporterPort, sends its probes and reads
// the exit through stop. The first test also writes that port into a config for a real Prometheus
// and polls its query API until the expected values appear or time runs out. Each test builds its
// own servers and processes, and their logs go to a scratch folder that has to outlive them.
constexpr const char* kPrometheus = "/usr/bin/prometheus";
constexpr const char* kPromtool = "/usr/bin/promtool";
constexpr const char* kAnsweringHost = "127.0.66.1";
// No fake server may listen here: the refused connection is what turns probe_success into 0.
constexpr const char* kRefusingHost = "127.0.66.2";
constexpr const char* kExporterAddress = "127.0.66.3";
constexpr const char* kPrometheusAddress = "127.0.0.1";
// That minute also covers the direct probes and promtool runs made before Prometheus starts, so
// raising this wait eats into the ten seconds left for them.
constexpr auto kPrometheusWait = 50s; // the fake servers live a minute

// A folder of the test's own, removed at the end.
class ScratchFolder {
public:
    // The process id keeps test programs running side by side apart. Within one process the path
    // is the same each time, so two of these folders must not exist at once: the second would wipe
    // the first.
    ScratchFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("quellary-exporter-e2e-" + std::to_string(::getpid())))
    {
        // A run that was killed may have left a folder under the same process id, and its logs or
        // Prometheus data must not leak into this one.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // Opening truncates, so a second write to the same path replaces the first. The stream closes
    // on return, which puts the text on disk before another program is told to read it.
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// promtool's verdict on an exposition: empty when it finds nothing wrong.
std::string promtoolProblems(const std::string& exposition, const std::filesystem::path& scratch)
{
    // The name is fixed, so each call overwrites the previous input and calls sharing a scratch
    // folder must not overlap.
    const std::filesystem::path input = scratch / "exposition.txt";
    writeFile(input, exposition);
    // The quotes keep a temporary path with spaces in one piece. popen captures standard output
    // only, so 2>&1 is what brings promtool's complaints into the report.
    const std::string command = std::string(kPromtool) + " check metrics < '" + input.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "promtool did not start";
    std::string output;
    char buffer[4096];
    std::size_t count;
    // Reads to the end of the output before pclose, so that a long report is neither cut off nor
    // left blocking promtool on a full pipe.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    // This is a wait status, not an exit code: on Linux an exit code of 3 shows up as 768, and a
    // shell that cannot find promtool (127) as 32512.
    const int status = ::pclose(pipe);
    // The status alone decides; anything printed along with a zero exit is dropped.
    return status == 0 ? std::string() : "promtool failed (" + std::to_string(status) + "): " + output;
}

// The value of each series of an instant query, by its instance label.
std::map<std::string, std::string> queryByInstance(int prometheusPort, const std::string& query)
{
    // Every failure below returns this map empty: no connection, another HTTP status, a body that
    // is not JSON, or a query that did not succeed. The caller polls while Prometheus is still
    // starting, so all of these simply mean "not yet".
    std::map<std::string, std::string> values;
    // The queries hold braces, quotes and equals signs, which cannot stand unescaped in a URL.
    const auto result = testkit::httpGet(kPrometheusAddress, prometheusPort,
                                         "/api/v1/query?query=" + testkit::percentEncoded(query), {}, 5s);
    if (!result || result->status != 200)
        return values;
    // The last argument turns parse exceptions off; broken JSON gives a discarded value instead,
    // checked next.
    const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
    if (answer.is_discarded() || answer.value("status", "") != "success")
        return values;
    // An instant query gives each series as a "metric" object and a "value" pair of time and text,
    // as in [1700000000, "1"], so index 1 is the value, still a string. Series with the same
    // instance overwrite each other, which is why the queries name one job.
    for (const nlohmann::json& series : answer["data"]["result"])
        values[series["metric"].value("instance", "")] = series["value"][1].get<std::string>();
    return values;
}

std::string prometheusConfig(int exporterPort)
{
    const std::string exporter = std::string(kExporterAddress) + ":" + std::to_string(exporterPort);
    return "global:\n"
           "  scrape_interval: 1s\n"
           "  scrape_timeout: 1s\n"
           "scrape_configs:\n"
           "  - job_name: lineage2\n"
           "    metrics_path: /probe\n"
           "    static_configs:\n"
           "      - targets: ['" +
        std::string(kAnsweringHost) + "', '" + kRefusingHost +
        "']\n"
        "    relabel_configs:\n"
        "      - source_labels: [__address__]\n"
        "        target_label: __param_target\n"
        "      - source_labels: [__param_target]\n"
        "        target_label: instance\n"
        "      - target_label: __address__\n"
        "        replacement: " +
        exporter +
        "\n"
        "  - job_name: quellary_exporter\n"
        "    static_configs:\n"
        "      - targets: ['" +
        exporter + "']\n";
}

TEST(PrometheusEndToEndTest, PrometheusSeesBothHostsThroughTheExporter)
{
    // An assertion, not a skip: a machine without these programs fails the test instead of passing
    // it unnoticed.
    ASSERT_TRUE(std::filesystem::exists(kPrometheus))
        << kPrometheus << " is missing: run scripts/install-deps";
    ASSERT_TRUE(std::filesystem::exists(kPromtool)) << kPromtool << " is missing: run scripts/install-deps";
    // Declared before the child programs and therefore destroyed after them, since their logs and
    // the Prometheus database lie inside.
    const ScratchFolder scratch;

    // The probes below name no port, so the fake servers sit on the ports the exporter then uses,
    // 2106 and 7777.
    testkit::FakeServer login(kAnsweringHost, 2106, {testkit::capturedGreeting("login-greeting-186.hex")});
    testkit::FakeServer game(kAnsweringHost, 7777, {});

    // Port 0 lets the system choose a free port, which exporterPort finds afterwards; 0 from it
    // counts as failure.
    ChildProgram exporter(QUELLARY_EXPORTER_PROGRAM,
                          {"--web.listen-address", std::string(kExporterAddress) + ":0", "--allow",
                           "127.0.66.0/24", "--connect-timeout", "2", "--read-timeout", "2"},
                          scratch.path() / "exporter.log");
    ASSERT_TRUE(exporter.started());
    const int port = exporterPort(exporter, kExporterAddress);
    ASSERT_NE(port, 0) << exporter.output();

    // The exporter's own answers pass promtool.
    {
        // Prometheus sends this header with its scrapes, so the direct probe looks like one of
        // them.
        const auto probe = testkit::httpGet(kExporterAddress, port, std::string("/probe?target=") + kAnsweringHost,
                                            {{"X-Prometheus-Scrape-Timeout-Seconds", "5"}}, 10s);
        ASSERT_TRUE(probe);
        ASSERT_EQ(probe->status, 200);
        // The line break in the search text keeps a longer number, such as 10, from matching.
        EXPECT_NE(probe->body.find("probe_success 1\n"), std::string::npos) << probe->body;
        EXPECT_EQ(promtoolProblems(probe->body, scratch.path()), "");
        const auto metrics = testkit::httpGet(kExporterAddress, port, "/metrics", {}, 10s);
        ASSERT_TRUE(metrics);
        EXPECT_EQ(promtoolProblems(metrics->body, scratch.path()), "");
        const auto outside = testkit::httpGet(kExporterAddress, port, "/probe?target=127.0.67.1", {}, 10s);
        ASSERT_TRUE(outside);
        EXPECT_EQ(outside->status, 403);
    }

    const std::filesystem::path config = scratch.path() / "prometheus.yml";
    writeFile(config, prometheusConfig(port));
    const int prometheusPort = testkit::freePort(kPrometheusAddress);
    ChildProgram prometheus(
        kPrometheus,
        {"--config.file=" + config.string(), "--storage.tsdb.path=" + (scratch.path() / "data").string(),
         "--web.listen-address=" + std::string(kPrometheusAddress) + ":" + std::to_string(prometheusPort)},
        scratch.path() / "prometheus.log");
    ASSERT_TRUE(prometheus.started());

    std::map<std::string, std::string> success;
    std::map<std::string, std::string> revision;
    std::map<std::string, std::string> exporterUp;
    const Clock::time_point deadline = Clock::now() + kPrometheusWait;
    bool seen = false;
    // Also ends when Prometheus dies, so a bad config fails at once with its log instead of after
    // the full wait.
    while (!seen && Clock::now() < deadline && prometheus.running()) {
        std::this_thread::sleep_for(500ms);
        success = queryByInstance(prometheusPort, "probe_success{job=\"lineage2\"}");
        revision = queryByInstance(prometheusPort, "quellary_protocol_revision{job=\"lineage2\"}");
        exporterUp = queryByInstance(prometheusPort, "up{job=\"quellary_exporter\"}");
        // All values must hold in the same round. A host not yet scraped reads as an empty string,
        // because operator[] inserts one, and so matches neither "1" nor "0". The refusing host
        // must therefore show a real 0: its scrape worked and only the probe failed. The
        // exporter's own instance includes its port, hence begin() instead of a lookup.
        seen = success[kAnsweringHost] == "1" && success[kRefusingHost] == "0" &&
            revision[kAnsweringHost] == "50721" && !exporterUp.empty() && exporterUp.begin()->second == "1";
    }
    // Not an ASSERT, so that both programs are still stopped and their exits checked after a
    // failure.
    EXPECT_TRUE(seen) << "probe_success: " << nlohmann::json(success).dump()
                      << "\nquellary_protocol_revision: " << nlohmann::json(revision).dump()
                      << "\nup of the exporter: " << nlohmann::json(exporterUp).dump()
                      << "\nPrometheus said:\n"
                      << prometheus.output() << "\nThe exporter said:\n"
                      << exporter.output();

    // Prometheus goes first, so that its scrapes have ended when the exporter is told to stop.
    EXPECT_EQ(prometheus.stop(20s), 0) << prometheus.output();
    EXPECT_EQ(exporter.stop(10s), 0) << exporter.output();
    EXPECT_NE(exporter.output().find("quellary-exporter: stopped"), std::string::npos) << exporter.output();
}

TEST(ExporterProgramTest, StopEndsWithinFiveSecondsWhateverIsInFlight)
{
    const ScratchFolder scratch;
    // A login server that accepts and never greets: each check waits its whole read time.
    testkit::FakeServer silent("127.0.66.9", 2106, {});
    // Both timeouts are far above the five seconds allowed below, so a quick end can only come
    // from the stop itself and not from a check running out of time.
    ChildProgram exporter(QUELLARY_EXPORTER_PROGRAM,
                          {"--web.listen-address", std::string(kExporterAddress) + ":0", "--connect-timeout",
                           "30", "--read-timeout", "30"},
                          scratch.path() / "exporter.log");
    ASSERT_TRUE(exporter.started());
    const int port = exporterPort(exporter, kExporterAddress);
    ASSERT_NE(port, 0) << exporter.output();

    std::vector<std::future<std::optional<testkit::HttpReply>>> probes;
    for (int i = 0; i < 5; ++i) {
        // httpGet blocks until its answer comes, so each probe needs a thread of its own to be in
        // flight together with the others.
        probes.push_back(std::async(std::launch::async, [port] {
            return testkit::httpGet(kExporterAddress, port, "/probe?target=127.0.66.9", {}, 20s);
        }));
    }
    // A client that connects and sends no request; it stays open through the stop and must not
    // delay it.
    testkit::RawConnection idle(kExporterAddress, static_cast<std::uint16_t>(port));
    ASSERT_TRUE(idle.connected());
    const Clock::time_point waitedFrom = Clock::now();
    while (silent.connectionsAccepted() < 1 && Clock::now() - waitedFrom < 5s)
        std::this_thread::sleep_for(20ms);
    // At least one check has to be waiting on the silent server, or the stop would have no pending
    // read to interrupt.
    ASSERT_GE(silent.connectionsAccepted(), 1);
    // Every probe has reached the exporter (a slow machine may still have some on their way):
    // only those are its to answer.
    const auto allProbesIn = [port] {
        // The match is exact, so this request for /metrics must not count as a probe itself. The
        // number holds at 5 because no check can finish against a silent server.
        const auto metrics = testkit::httpGet(kExporterAddress, port, "/metrics", {}, 5s);
        return metrics && metrics->body.find("quellary_exporter_probes_in_flight 5\n") != std::string::npos;
    };
    // Counts from the same start as the loop above, so both waits together take about ten seconds
    // at most.
    while (!allProbesIn() && Clock::now() - waitedFrom < 10s)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(allProbesIn());

    const Clock::time_point stopped = Clock::now();
    // The limit is longer than the five seconds asserted next, so a slow stop is measured and
    // reported as such.
    EXPECT_EQ(exporter.stop(10s), 0) << exporter.output();
    EXPECT_LT(Clock::now() - stopped, 5s) << exporter.output();
    for (auto& probe : probes) {
        const std::optional<testkit::HttpReply> result = probe.get();
        ASSERT_TRUE(result);
        // Interrupted probes still get a complete HTTP answer, not a dropped connection.
        EXPECT_EQ(result->status, 503);
    }
}

// A service manager may signal again while the stop ends (a second SIGTERM, a Ctrl+C, a hang-up):
// however late one comes, the process ends by itself with the stop's own exit, not killed.
TEST(ExporterProgramTest, SignalsThatComeWhileItStopsNeverKillIt)
{
    const ScratchFolder scratch;
    const std::string address = "127.0.66.31";
    // Whether a signal hits the last moments of a stop is a matter of timing, so several fresh
    // processes are tried.
    for (int round = 0; round < 3; ++round) {
        ChildProgram exporter(QUELLARY_EXPORTER_PROGRAM, {"--web.listen-address", address + ":0"},
                              scratch.path() / "exporter.log");
        // Signals start only once the port is known, so the test covers the stop and not the
        // start-up.
        ASSERT_NE(exporterPort(exporter, address), 0) << exporter.output();
        const Clock::time_point deadline = Clock::now() + 10s;
        while (exporter.running() && Clock::now() < deadline) {
            // The first signal begins the stop and the following ones land inside it, a new group
            // about every 200 microseconds until the process is gone.
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                ::kill(exporter.pid(), signal);
            std::this_thread::sleep_for(200us);
        }
        EXPECT_EQ(exporter.stop(1s), 0) << exporter.output();
        EXPECT_NE(exporter.output().find("quellary-exporter: stopped"), std::string::npos) << exporter.output();
    }
}

// game_handshake on /probe: the game probe sends that chronicle's first packet on its one
// connection, and the answer is a metric; without it nothing is sent.
TEST(ExporterProgramTest, GameHandshakeParameterGivesItsResult)
{
    const ScratchFolder scratch;
    const char* host = "127.0.66.21";
    const char* exporterAddress = "127.0.66.22";
    testkit::FakeServer login(host, 2106, {.send = {0x03, 0xAB, 0x0C}});
    // The answer is held back until seven bytes have arrived, the length of both packets expected
    // below. The plain probe sends nothing and so gets nothing.
    testkit::FakeServer game(host, 7777,
                             {.send = testkit::bytesFromHex("1c0000010102030405060708c8279301a16c31970100000001000000"),
                              .sendAfterReceiving = 7});
    ChildProgram exporter(QUELLARY_EXPORTER_PROGRAM,
                          {"--web.listen-address", std::string(exporterAddress) + ":0", "--allow", "127.0.66.0/24",
                           "--connect-timeout", "2", "--read-timeout", "2"},
                          scratch.path() / "exporter.log");
    ASSERT_TRUE(exporter.started());
    const int port = exporterPort(exporter, exporterAddress);
    ASSERT_NE(port, 0) << exporter.output();
    const auto probe = [&](const std::string& query) {
        return testkit::httpGet(exporterAddress, port, "/probe?target=" + std::string(host) + query,
                                {{"X-Prometheus-Scrape-Timeout-Seconds", "5"}}, 10s);
    };

    const auto accepted = probe("&game_handshake=interlude");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200);
    // The leading line break ties the match to the start of a line, so the metric's HELP and TYPE
    // lines cannot satisfy it.
    EXPECT_NE(accepted->body.find("\nquellary_game_handshake_result{result=\"accepted\"} 1\n"), std::string::npos)
        << accepted->body;
    EXPECT_NE(accepted->body.find("\nprobe_success 1\n"), std::string::npos);
    EXPECT_EQ(promtoolProblems(accepted->body, scratch.path()), "");

    // The fake server answers with the same bytes as before; only the requested chronicle differs,
    // and that alone must change the result.
    const auto otherChronicle = probe("&game_handshake=high-five:267");
    ASSERT_TRUE(otherChronicle);
    EXPECT_NE(otherChronicle->body.find("\nquellary_game_handshake_result{result=\"other_generation\"} 1\n"),
              std::string::npos)
        << otherChronicle->body;

    // An unknown chronicle, and the parameter given twice.
    for (const char* wrong : {"&game_handshake=kamael", "&game_handshake=interlude&game_handshake=c4"}) {
        const auto refused = probe(wrong);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << wrong;
    }

    const auto plain = probe("");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->body.find("quellary_game_handshake"), std::string::npos) << plain->body;

    // Three connections for five requests: the two answered with 400 must not have reached the
    // game server. Waiting for the closes makes sure the received bytes are complete, and as the
    // probes ran one after another, the connections are in request order.
    ASSERT_TRUE(game.waitForClosedConnections(3, 5s));
    const std::vector<std::vector<std::uint8_t>> sent = game.receivedByConnection();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], testkit::bytesFromHex("070000ea020000"));
    EXPECT_EQ(sent[1], testkit::bytesFromHex("07000e0b010000"));
    EXPECT_TRUE(sent[2].empty());
    // On Linux, closing a socket with unread data resets the connection, which would be counted
    // here.
    EXPECT_EQ(game.resetsSeen(), 0);
    EXPECT_EQ(exporter.stop(10s), 0) << exporter.output();
}

// login_port and game on /probe: each server is probed where the request says, and only there;
// a game server outside --allow is refused before anything is probed.
TEST(ExporterProgramTest, LoginPortAndGameParametersProbeTheServersWhereTheyAre)
{
    const ScratchFolder scratch;
    const char* exporterAddress = "127.0.93.9";
    // These two listen on the ports used when a request names none, purely to count connections
    // that should not come.
    testkit::FakeServer usualLogin("127.0.93.1", 2106, {.send = {0x03, 0x11, 0x22}});
    testkit::FakeServer usualGame("127.0.93.1", 7777, {});
    testkit::FakeServer login("127.0.93.1", 12106, {.send = {0x03, 0xAB, 0x0C}});
    testkit::FakeServer game("127.0.93.2", 17777, {});
    testkit::FakeServer refusedGame("127.0.94.2", 7777, {});
    ChildProgram exporter(QUELLARY_EXPORTER_PROGRAM,
                          {"--web.listen-address", std::string(exporterAddress) + ":0", "--allow", "127.0.93.0/24",
                           "--connect-timeout", "2", "--read-timeout", "2"},
                          scratch.path() / "exporter.log");
    ASSERT_TRUE(exporter.started());
    const int port = exporterPort(exporter, exporterAddress);
    ASSERT_NE(port, 0) << exporter.output();
    const auto probe = [&](const std::string& query) {
        return testkit::httpGet(exporterAddress, port, "/probe?target=127.0.93.1" + query,
                                {{"X-Prometheus-Scrape-Timeout-Seconds", "5"}}, 10s);
    };

    const auto elsewhere = probe("&login_port=12106&game=127.0.93.2:17777");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 200);
    EXPECT_NE(elsewhere->body.find("\nprobe_success 1\n"), std::string::npos) << elsewhere->body;
    EXPECT_EQ(promtoolProblems(elsewhere->body, scratch.path()), "");
    EXPECT_TRUE(login.waitForClosedConnections(1, 5s));
    EXPECT_TRUE(game.waitForClosedConnections(1, 5s));

    // Nothing listens on 17778. The login server still answers, so the 0 shows that the game
    // server counts towards success too.
    const auto closedGamePort = probe("&login_port=12106&game=127.0.93.2:17778");
    ASSERT_TRUE(closedGamePort);
    EXPECT_NE(closedGamePort->body.find("\nprobe_success 0\n"), std::string::npos) << closedGamePort->body;

    // A well-formed address outside the allowed range gives 403; a port above 65535 or one that is
    // not a number gives 400.
    for (const auto& [query, status] : std::vector<std::pair<std::string, int>>{
             {"&game=127.0.94.2", 403}, {"&login_port=70000", 400}, {"&game=127.0.93.2:x", 400}}) {
        const auto refused = probe(query);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, status) << query;
        EXPECT_NE(refused->body.find(status == 403 ? "not allowed" : "expected"), std::string::npos) << refused->body;
    }

    EXPECT_EQ(login.connectionsAccepted(), 2);
    EXPECT_EQ(game.connectionsAccepted(), 1);
    EXPECT_EQ(usualLogin.connectionsAccepted(), 0);
    EXPECT_EQ(usualGame.connectionsAccepted(), 0);
    EXPECT_EQ(refusedGame.connectionsAccepted(), 0);
    EXPECT_EQ(exporter.stop(10s), 0) << exporter.output();
}

} // namespace
} // namespace quellary
