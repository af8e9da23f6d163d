// The nagios format: status line, host lines and performance data as monitoring plugins write them.

#include "app/companion/nagios_report.h"

#include "tests/support/perfdata_grammar.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/sample_results.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quellary {
namespace {

using namespace testkit;

// Feeds made-up host results and duration thresholds to nagiosReportOf() and checks both the state
// and the text it returns. The text is cut into lines here, and the first line is then cut at its
// bar into status and performance data, which the grammar checker from the test support judges as
// a whole. Exact texts pin the wording, while the tables look only at the part that a case
// changes. The last test turns to the grammar checker itself, since the others rely on its
// verdict.
std::vector<std::string> linesOf(const std::string& text)
{
    // getline returns the same last line with or without a final line break, so the break has to
    // be checked before splitting.
    EXPECT_TRUE(text.ends_with('\n')) << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first line split at its '|': the status text and the performance data.
std::pair<std::string, std::string> statusAndPerformance(const std::string& firstLine)
{
    // bar is the index of the blank before the '|': the search for a second one starts just past
    // the first at bar + 2, and the performance data begins at bar + 3.
    const std::size_t bar = firstLine.find(" | ");
    EXPECT_NE(bar, std::string::npos) << firstLine;
    EXPECT_EQ(firstLine.find('|', bar + 2), std::string::npos) << "one '|' only: " << firstLine;
    return {firstLine.substr(0, bar), firstLine.substr(bar + 3)};
}

// An empty text leaves that threshold unset, which lets a table row say "no threshold" with "".
NagiosThresholds thresholds(const char* warning, const char* critical)
{
    NagiosThresholds result;
    if (*warning)
        result.warning = parseNagiosRange(warning);
    if (*critical)
        result.critical = parseNagiosRange(critical);
    return result;
}

TEST(NagiosReport, OneAnsweringHost)
{
    const HostCheckResult result = answeredResult("10.0.0.5", capturedGreeting("login-greeting-186.hex"));

    // The braces make a view of one element from a pointer and a count, so the result must stay
    // alive during the call.
    const NagiosReport report = nagiosReportOf({&result, 1}, {});

    EXPECT_EQ(report.state, NagiosState::Ok);
    // After each value come warning, critical, minimum and maximum, divided by semicolons. Without
    // thresholds the first two stay empty, as in 0.0061s;;;0, and only login_bytes has a maximum,
    // 255.
    EXPECT_EQ(report.text,
              "QUELLARY OK - 10.0.0.5: both servers answered in 6.1 ms | 'duration'=0.0061s;;;0 "
              "'login_connect'=0.0012s;;;0 'login_greeting'=0.0034s;;;0 'login_bytes'=186B;;;0;255 "
              "'game_connect'=0.0008s;;;0\n");
    EXPECT_TRUE(isPerformanceData(statusAndPerformance(linesOf(report.text)[0]).second));
}

TEST(NagiosReport, ThresholdsOnTheDuration)
{
    struct Case {
        const char* warning;
        const char* critical;
        NagiosState state;
        // Part of the status line. The bar at its end shows that nothing follows: "answered in 6.1
        // ms |" leaves no room for a threshold remark.
        const char* says;
    };
    // The check took 0.0061 s.
    const std::vector<Case> cases = {
        {"", "", NagiosState::Ok, "answered in 6.1 ms |"},
        {"1", "2", NagiosState::Ok, "answered in 6.1 ms |"},
        {"0.005", "", NagiosState::Warning, "beyond the warning threshold 0.005 |"},
        {"0.005", "0.006", NagiosState::Critical, "beyond the critical threshold 0.006 |"},
        {"", "0.006", NagiosState::Critical, "beyond the critical threshold 0.006 |"},
        {"@0:1", "", NagiosState::Warning, "beyond the warning threshold @0:1 |"},
        {"0.01:", "~:5", NagiosState::Warning, "warning threshold 0.01: |"},
    };
    const HostCheckResult result = answeredResult("h", {0x03, 0xAB, 0x0C});
    for (const Case& c : cases) {
        // When both ranges are breached, critical wins: 0.0061 lies beyond 0.005 and 0.006, and
        // only the latter is named. "0.01:" warns because 0.0061 is too short, and "@0:1" because
        // it lies inside.
        const NagiosReport report = nagiosReportOf({&result, 1}, thresholds(c.warning, c.critical));
        EXPECT_EQ(report.state, c.state) << c.warning << " " << c.critical;
        const std::vector<std::string> lines = linesOf(report.text);
        // A single host is told in the status line itself and gets no line of its own.
        ASSERT_EQ(lines.size(), 1u) << report.text;
        EXPECT_TRUE(lines[0].starts_with("QUELLARY " + nagiosStateName(c.state) + " - h: ")) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        const std::string performance = statusAndPerformance(lines[0]).second;
        // The ranges must come back exactly as they were typed, for example 0.0061s;0.005;0.006;0
        // for the fourth row.
        EXPECT_TRUE(performance.starts_with("'duration'=0.0061s;" + std::string(c.warning) + ";" +
                                            c.critical + ";0 "))
            << performance;
        EXPECT_TRUE(isPerformanceData(performance)) << performance;
    }
}

TEST(NagiosReport, FailedServerIsCriticalWhateverTheDuration)
{
    // The 0.3 s taken are within both 10 and 20, so the critical state can come only from the
    // refused login server. The performance data then has no login values, but keeps those of the
    // game server.
    const HostCheckResult result = loginRefusedResult("game.example");

    const NagiosReport report = nagiosReportOf({&result, 1}, thresholds("10", "20"));

    EXPECT_EQ(report.state, NagiosState::Critical);
    EXPECT_EQ(report.text,
              "QUELLARY CRITICAL - game.example: login server refused (Connection refused.), game "
              "server answered; checked in 300.0 ms | 'duration'=0.3s;10;20;0 'resolve'=0.25s;;;0 "
              "'game_connect'=0.001s;;;0\n");
}

TEST(NagiosReport, SeveralHostsOneLineEachWorstStateWins)
{
    // The two answering hosts took 0.0061 s, beyond the warning threshold of 0.005, so none of the
    // four counts as OK; the other two are critical through their servers.
    const std::vector<HostCheckResult> results = {
        answeredResult("a.example", {0x03, 0xAB, 0x0C}),
        closedResult("b.example"),
        answeredResult("c.example", {0x03, 0xAB, 0x0C}),
        notFoundResult("d.example"),
    };

    const NagiosReport report = nagiosReportOf(results, thresholds("0.005", ""));

    EXPECT_EQ(report.state, NagiosState::Critical);
    const std::vector<std::string> lines = linesOf(report.text);
    // One summary line and one line for each of the four hosts, in the order they were passed.
    ASSERT_EQ(lines.size(), 5u) << report.text;
    const auto [status, performance] = statusAndPerformance(lines[0]);
    EXPECT_EQ(status, "QUELLARY CRITICAL - 4 hosts: 0 OK, 2 WARNING, 2 CRITICAL");
    EXPECT_TRUE(isPerformanceData(performance)) << performance;
    // With several hosts each label begins with the host's name, as the labels would otherwise
    // repeat.
    EXPECT_TRUE(performance.starts_with("'a.example duration'=0.0061s;0.005;;0 'a.example login_connect'="))
        << performance;
    EXPECT_NE(
        performance.find(" 'b.example duration'=21.000001s;0.005;;0 'b.example login_connect'=0.5s;;;0 "),
        std::string::npos)
        << performance;
    EXPECT_NE(performance.find(" 'd.example duration'=0.02s;0.005;;0"), std::string::npos) << performance;
    EXPECT_EQ(lines[1],
              "WARNING - a.example: both servers answered in 6.1 ms, beyond the warning threshold 0.005");
    // The text rounds the duration to 21.000 s, while the performance data above keeps 21.000001.
    EXPECT_EQ(lines[2],
              "CRITICAL - b.example: login server closed (Connection Closed Gracefully.), game server "
              "timed out (Connection timed out.); checked in 21.000 s");
    EXPECT_TRUE(lines[3].starts_with("WARNING - c.example: ")) << lines[3];
    EXPECT_EQ(lines[4],
              "CRITICAL - d.example: login server not found (Host not found.), game server not found "
              "(Host not found.); checked in 20.0 ms");
}

// A check that could not be done tells nothing about the host: UNKNOWN, unless another host was
// found down.
TEST(NagiosReport, CheckNotDoneIsUnknownButAHostDownStillCritical)
{
    const HostCheckResult notDone = notDoneResult("a.example");
    // The range "0" admits only a duration of exactly 0, yet even so strict a threshold must not
    // turn a check that was not done into a warning or critical state.
    const NagiosReport alone = nagiosReportOf({&notDone, 1}, thresholds("0", "0"));
    EXPECT_EQ(alone.state, NagiosState::Unknown);
    EXPECT_TRUE(
        alone.text.starts_with("QUELLARY UNKNOWN - a.example: could not be checked: login server not "
                               "done (Cannot allocate socket. Too many open files.), game server not "
                               "done (Cannot allocate socket. Too many open files.); checked in "))
        << alone.text;

    // Unknown outranks warning, and critical outranks unknown. In the first case 0.0061 s is
    // beyond 0.001, giving one warning and one unknown, so unknown wins. The UNKNOWN count shows
    // up only when there is such a host; the summary of four hosts above ends at CRITICAL.
    const struct {
        std::vector<HostCheckResult> results;
        NagiosState state;
        std::string summary;
    } cases[] = {
        {{answeredResult("b.example", {0x03, 0xAB, 0x0C}), notDone},
         NagiosState::Unknown,
         "QUELLARY UNKNOWN - 2 hosts: 0 OK, 1 WARNING, 0 CRITICAL, 1 UNKNOWN |"},
        {{notDone, loginRefusedResult("c.example")},
         NagiosState::Critical,
         "QUELLARY CRITICAL - 2 hosts: 0 OK, 0 WARNING, 1 CRITICAL, 1 UNKNOWN |"},
    };
    for (const auto& c : cases) {
        const NagiosReport report = nagiosReportOf(c.results, thresholds("0.001", ""));
        EXPECT_EQ(report.state, c.state) << report.text;
        EXPECT_TRUE(report.text.starts_with(c.summary)) << report.text;
    }
}

TEST(NagiosReport, HostTextsCannotBreakTheFormat)
{
    const std::vector<HostCheckResult> results = {
        answeredResult("pipe|host", {0x03, 0xAB, 0x0C}),
        answeredResult("a'b=c d", {0x03, 0xAB, 0x0C}),
        loginRefusedResult("tab\there\x7f"),
        loginRefusedResult(" "),
    };

    const NagiosReport report = nagiosReportOf(results, {});

    const std::vector<std::string> lines = linesOf(report.text);
    ASSERT_EQ(lines.size(), 5u) << report.text;
    const auto [status, performance] = statusAndPerformance(lines[0]);
    EXPECT_TRUE(isPerformanceData(performance)) << performance;
    EXPECT_NE(performance.find("'pipe_host duration'="), std::string::npos) << performance;
    // Labels stand in single quotes and end at '=', so both characters become '_'; the blank may
    // stay because of the quotes.
    EXPECT_NE(performance.find("'a_b_c d duration'="), std::string::npos) << performance;
    EXPECT_NE(performance.find("'tab_here_ duration'="), std::string::npos) << performance;
    // A '|' in a later line would be read as the start of more performance data.
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find('|'), std::string::npos) << lines[i];
    EXPECT_EQ(lines[1], "OK - pipe_host: both servers answered in 6.1 ms");
    // Outside a label the quote and the equals sign do no harm, so the host line keeps them.
    EXPECT_EQ(lines[2], "OK - a'b=c d: both servers answered in 6.1 ms");
}

TEST(NagiosReport, NothingCheckedIsUnknown)
{
    const NagiosReport report = nagiosReportOf({}, {});
    EXPECT_EQ(report.state, NagiosState::Unknown);
    EXPECT_EQ(report.text, "QUELLARY UNKNOWN - no host was checked\n");
    // The bar and the line break inside the message each become '_', and the line then gets its
    // own break at the end.
    EXPECT_EQ(nagiosUnknownLine("--jobs: bad | \n"), "QUELLARY UNKNOWN - --jobs: bad _ _\n");
}

TEST(NagiosReport, GrammarCheckerRejectsWhatTheGuidelinesForbid)
{
    // Among these are an exponent, one semicolon too many, a doubled blank between items and a
    // comma as decimal sign.
    for (const char* bad : {"", "'a'=", "'a'=1e3s", "'a'=1;;;;;", "a b=1", "'a'b'=1", "'a=b'=1", "'a'=1;x",
                            "'a'=1;;;0;1;", "'a'=1;:5", "'a'=1 ", "'a'=1  'b'=2", "'  '=1", "'a'=1;@",
                            "'a'=1;:", "'a'=1,5", "'a'=1sec", "'\x01'=1"}) {
        EXPECT_FALSE(isPerformanceData(bad)) << "'" << bad << "'";
    }
    for (const char* good :
         {"a=1", "'a b'=1.5s;2;3;0;10", "'a'=-1;~:5;@1:2", "'a'=0%", "'a'=1;10:;;0", "'x'=2B"})
        EXPECT_TRUE(isPerformanceData(good)) << good;
}

} // namespace
} // namespace quellary
