// The service's metrics, checked by promtool and read back sample by sample.

#include "app/status/pages/status_metrics.h"

#include "tests/status/sample_status.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace quellary::status {
namespace {

using namespace testkit;

// Renders status overviews with metricsText and checks the text from two sides. samplesOf turns
// the text into a map from a metric's name and labels to its value, so the tests compare exact
// strings, down to label order, escaping and the digits of a number. Where promtool is configured,
// several tests also write the text to a scratch file and have promtool check it as a whole. Each
// test builds its own overview and shares no changing state with the others, so their order does
// not matter.
constexpr std::int64_t kNow = 1797318300;

// Splits each sample line at its last blank, because a label value may hold blanks itself:
// `x{name="a b"} 1` gives the key `x{name="a b"}` and the value `1`. This relies on samples
// without a trailing timestamp, which would be taken for the value.
std::map<std::string, std::string> samplesOf(const std::string& text)
{
    std::map<std::string, std::string> samples;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Lines starting with # carry help and type texts, not samples.
        if (line.starts_with('#'))
            continue;
        const std::size_t blank = line.rfind(' ');
        // A sample may appear once per set of labels. emplace keeps the first and returns false
        // for a repeat, which fails the calling test without stopping it.
        EXPECT_TRUE(samples.emplace(line.substr(0, blank), line.substr(blank + 1)).second) << "twice: " << line;
    }
    return samples;
}

TEST(StatusMetrics, PromtoolFindsNothingWrong)
{
    // An empty path means there is no promtool to run, so the test is reported as skipped, not as
    // passed.
    if (std::string(QUELLARY_PROMTOOL).empty())
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    // No servers, one and many: the text has to be valid also when there is nothing to list.
    for (const std::size_t servers : {0, 1, 40}) {
        const std::string text = metricsText(sampleOverview(servers, kNow));
        const ScratchFolder scratch;
        const std::filesystem::path file = scratch.path() / "metrics.txt";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before promtool reads it.
        std::ofstream(file, std::ios::binary) << text;
        const ProgramRun run = runProgram(QUELLARY_PROMTOOL, {"check", "metrics"}, scratch.path(), file);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        // Any remark on either stream fails the test too, so the text must pass promtool's style
        // advice as well as its parser.
        EXPECT_EQ(run.out + run.err, "") << text;
    }
}

TEST(StatusMetrics, SuccessFollowsTheStateAndIsAbsentWhenItSaysNothing)
{
    using S = ServerState;
    // The expected probe_success for each state, where an empty text stands for no sample at all.
    // Degraded still counts as success and Partial does not; the last three states give no verdict
    // either way.
    const std::tuple<ServerState, std::string> cases[] = {
        {S::Up, "1"}, {S::Degraded, "1"}, {S::Partial, "0"}, {S::Down, "0"},
        {S::Maintenance, ""}, {S::NotDone, ""}, {S::Unknown, ""},
    };
    for (const auto& [state, success] : cases) {
        StatusOverview overview;
        ServerSummary server;
        server.slug = "giran";
        server.state = state;
        overview.servers.push_back(server);
        const auto samples = samplesOf(metricsText(overview));
        // Looked up with find, since a missing sample is a correct result for some states; at()
        // would throw.
        const auto found = samples.find("probe_success{server=\"giran\"}");
        EXPECT_EQ(found == samples.end() ? "" : found->second, success) << stateName(state);
        // Every state has its own sample, and exactly the current one is 1. For Up that is one "1"
        // and six "0".
        for (const S other : {S::Unknown, S::Up, S::Degraded, S::Partial, S::Down, S::Maintenance, S::NotDone}) {
            const std::string key = "quellary_status_state{server=\"giran\",state=\"" + std::string(stateName(other)) + "\"}";
            EXPECT_EQ(samples.at(key), other == state ? "1" : "0") << key;
        }
    }
}

TEST(StatusMetrics, EachLocationsStateLatencyAndLastCheckCarryItsName)
{
    StatusOverview overview;
    ServerSummary server;
    server.slug = "giran";
    server.state = ServerState::Up;
    // Frankfurt is down without a latency and São Paulo is up but silent, so the two differ in
    // each value read back below. The server itself stays Up, which shows that its own state is
    // exported and not worked out from the locations.
    server.locations = {{{"frankfurt", 1797318000, ServerState::Down, std::nullopt}, false},
                        {{"são \"paulo\"", 1797317000, ServerState::Up, 0.042}, true}};
    overview.servers.push_back(server);
    const auto samples = samplesOf(metricsText(overview));
    EXPECT_EQ(samples.at("quellary_status_state{server=\"giran\",state=\"up\"}"), "1"); // the verdict
    EXPECT_EQ(samples.at("quellary_status_location_state{server=\"giran\",location=\"frankfurt\",state=\"down\"}"), "1");
    EXPECT_EQ(samples.at("quellary_status_location_state{server=\"giran\",location=\"frankfurt\",state=\"up\"}"), "0");
    // The quotes in the name are escaped with a backslash, while the UTF-8 letter passes through
    // unchanged.
    const std::string paulo = "location=\"são \\\"paulo\\\"\"";
    EXPECT_EQ(samples.at("quellary_status_location_state{server=\"giran\"," + paulo + ",state=\"up\"}"), "1");
    EXPECT_EQ(samples.at("quellary_status_location_latency_seconds{server=\"giran\"," + paulo + "}"), "0.042");
    // A location without a latency has no sample; a 0 would read as an instant answer.
    EXPECT_FALSE(samples.count("quellary_status_location_latency_seconds{server=\"giran\",location=\"frankfurt\"}"));
    EXPECT_EQ(samples.at("quellary_status_location_last_check_timestamp_seconds{server=\"giran\"," + paulo + "}"),
              "1797317000");
    EXPECT_EQ(samples.at("quellary_status_location_silent{server=\"giran\"," + paulo + "}"), "1");
    EXPECT_EQ(samples.at("quellary_status_location_silent{server=\"giran\",location=\"frankfurt\"}"), "0");
}

TEST(StatusMetrics, EveryServerLabelledAndItsTextsEscaped)
{
    StatusOverview overview = sampleOverview(40, kNow);
    // One name with everything that needs care: a line end, a backslash, quotes and a lone byte
    // that is not valid UTF-8.
    overview.servers[0].name = "new\nline \\ \"quote\" \xE9";
    const auto samples = samplesOf(metricsText(overview));
    for (const ServerSummary& server : overview.servers)
        EXPECT_EQ(samples.count("quellary_status_state{server=\"" + server.slug + "\",state=\"up\"}"), 1u);
    // The line end, backslash and quotes get the format's own escapes. The stray byte is spelled
    // out as the text \xE9, whose backslash is then escaped like any other, hence two in the
    // output.
    EXPECT_EQ(samples.at("quellary_status_server_info{server=\"server-1\",name=\"new\\nline \\\\ \\\"quote\\\" \\\\xE9\","
                         "host=\"l2-1.example.net\",group=\"\"}"),
              "1");
    // The value reads back exactly: no digits lost on the way.
    EXPECT_EQ(std::stod(samples.at("quellary_status_uptime_ratio{server=\"server-5\",period=\"90d\"}")),
              *overview.servers[4].uptime[3]);
    EXPECT_EQ(samples.at("quellary_protocol_revision{server=\"server-2\"}"), "50721");
    EXPECT_EQ(samples.at("quellary_greeting_info{server=\"server-1\",form=\"plain\"}"), "1");
    EXPECT_EQ(samples.at("quellary_status_last_check_timestamp_seconds{server=\"server-4\"}"),
              std::to_string(*overview.servers[3].lastCheck));
    // A server never checked has no timestamp sample, rather than one at 0, which would read as
    // 1970.
    EXPECT_EQ(samples.count("quellary_status_last_check_timestamp_seconds{server=\"server-40\"}"), 0u);
}

TEST(StatusMetrics, TheHandshakesResultByNameOnlyForServersThatSentOne)
{
    StatusOverview overview;
    ServerSummary silent;
    silent.slug = "proxy";
    // An answer of 0 bytes is still a result: this server gets both samples, unlike the one below
    // that has no handshake set.
    silent.gameHandshake = HandshakeSummary{"interlude", 746, "closed_silently", "not_answered", "m", 0, {}};
    ServerSummary wrong;
    wrong.slug = "wrong";
    wrong.gameHandshake = HandshakeSummary{"interlude", 746, "short_refusal", "wrong_chronicle", "m", 4, 0};
    ServerSummary plain;
    plain.slug = "plain";
    overview.servers = {silent, wrong, plain};
    const auto samples = samplesOf(metricsText(overview));
    EXPECT_EQ(samples.at("quellary_game_handshake_result{server=\"proxy\",result=\"closed_silently\"}"), "1");
    EXPECT_EQ(samples.at("quellary_game_handshake_result{server=\"wrong\",result=\"short_refusal\"}"), "1");
    EXPECT_EQ(samples.at("quellary_game_handshake_answer_bytes{server=\"proxy\"}"), "0");
    EXPECT_EQ(samples.at("quellary_game_handshake_answer_bytes{server=\"wrong\"}"), "4");
    // Goes through all samples, so a handshake metric added later is covered too: none may carry
    // the plain server's label.
    for (const auto& [key, value] : samples)
        EXPECT_EQ(key.find("server=\"plain\"") != std::string::npos && key.starts_with("quellary_game_handshake"),
                  false)
            << key;
    // Only this last part depends on promtool; the checks above have run either way.
    if (!std::string(QUELLARY_PROMTOOL).empty()) {
        const ScratchFolder scratch;
        const std::filesystem::path file = scratch.path() / "metrics.txt";
        std::ofstream(file, std::ios::binary) << metricsText(overview);
        const ProgramRun run = runProgram(QUELLARY_PROMTOOL, {"check", "metrics"}, scratch.path(), file);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out + run.err, "");
    }
}

// A latency is a connect and a greeting added up; the sum's last bits are noise below the
// nanoseconds that were measured, and must not show as "0.0005524480000000001".
TEST(StatusMetrics, LatencyReadsAsWhatWasMeasured)
{
    // Sums, a short value and the smallest step: the output is plain decimal with up to nine
    // places, without trailing zeros and without an exponent such as 1e-09.
    const std::tuple<double, std::string> cases[] = {
        {0.000123 + 0.000429448, "0.000552448"},
        {0.02 + 0.001, "0.021"},
        {1.5, "1.5"},
        {0.000000001, "0.000000001"},
    };
    for (const auto& [seconds, shown] : cases) {
        StatusOverview overview;
        ServerSummary server;
        server.slug = "giran";
        server.latencySeconds = seconds;
        overview.servers.push_back(server);
        EXPECT_EQ(samplesOf(metricsText(overview)).at("quellary_status_latency_seconds{server=\"giran\"}"), shown);
    }
}

// Names with line ends of other kinds, C1 controls and non-characters stay on their one line and
// read back whole.
TEST(StatusMetrics, HostileNamesStayOnTheirLine)
{
    // In order: U+0085, the line separator U+2028, the non-characters U+FFFE and U+FFFF, and a
    // carriage return with a line feed. The second literal is split because the "a" of "arator"
    // would otherwise be read as one more hex digit of \xA8.
    const std::string names[] = {"next\xC2\x85line", "sep\xE2\x80\xA8" "arator", "\xEF\xBF\xBE\xEF\xBF\xBF", "cr\rlf\n"};
    StatusOverview overview;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        ServerSummary server;
        server.slug = "s" + std::to_string(i);
        server.name = names[i];
        overview.servers.push_back(server);
    }
    const std::string text = metricsText(overview);
    const auto samples = samplesOf(text);
    // Of the two line ends only the line feed is escaped; the carriage return stays as a raw byte,
    // and samplesOf splits at line feeds alone.
    EXPECT_EQ(samples.count("quellary_status_server_info{server=\"s3\",name=\"cr\rlf\\n\",host=\"\",group=\"\"}"), 1u)
        << text;
    // Stops before the last name, which was checked above in its escaped form; the others must
    // come through byte for byte.
    for (std::size_t i = 0; i + 1 < std::size(names); ++i) {
        const std::string key = "quellary_status_server_info{server=\"s" + std::to_string(i) + "\",name=\"" + names[i] +
            "\",host=\"\",group=\"\"}";
        EXPECT_EQ(samples.count(key), 1u) << key;
    }
    if (!std::string(QUELLARY_PROMTOOL).empty()) {
        const ScratchFolder scratch;
        const std::filesystem::path file = scratch.path() / "metrics.txt";
        std::ofstream(file, std::ios::binary) << text;
        const ProgramRun run = runProgram(QUELLARY_PROMTOOL, {"check", "metrics"}, scratch.path(), file);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    }
}

} // namespace
} // namespace quellary::status
