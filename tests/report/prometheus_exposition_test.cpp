// The Prometheus exposition of check results, read back by promtool and by a small sample reader.

#include "report/prometheus_exposition.h"

#include "tests/support/hex_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/sample_results.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace quellary {
namespace {

using namespace testkit;

// promtool check metrics on text: exit code 0 and no output when the text parses and passes its
// lint rules (HELP on every metric, naming conventions). What it says goes to either stream.
ProgramRun promtoolCheck(const std::string& text)
{
    const ScratchFolder scratch;
    const std::filesystem::path file = scratch.path() / "exposition.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before promtool reads it. Binary mode keeps line feeds as they are on systems that
    // would otherwise turn them into CR LF.
    std::ofstream(file, std::ios::binary) << text;
    ProgramRun run = runProgram(QUELLARY_PROMTOOL, {"check", "metrics"}, scratch.path(), file);
    // Both streams end up in out, so a caller that expects out to be empty has checked stderr as
    // well.
    run.out += run.err;
    return run;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_PROMTOOL()                                                                              \
    if (std::string(QUELLARY_PROMTOOL).empty())                                                              \
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)"

// The samples of an exposition, "name{labels}" to value; a series given twice fails the test.
std::map<std::string, std::string> samplesOf(const std::string& text)
{
    std::map<std::string, std::string> samples;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with('#'))
            continue;
        // The last blank is the one before the value, since a label value may hold blanks itself:
        // probe_success{host="a b"} 1 splits into probe_success{host="a b"} and 1. A line without
        // a blank, an empty one included, fails here but does not throw: npos + 1 wraps to 0, so
        // the whole line becomes both key and value.
        const std::size_t blank = line.rfind(' ');
        EXPECT_NE(blank, std::string::npos) << line;
        // emplace leaves an existing entry alone and returns false in second, so a repeated series
        // is reported and its first value stays. Values are kept as text, which lets the tests
        // compare the digits exactly as written.
        const bool fresh = samples.emplace(line.substr(0, blank), line.substr(blank + 1)).second;
        EXPECT_TRUE(fresh) << "series given twice: " << line;
    }
    return samples;
}

// The metric names in the order their HELP lines come.
std::vector<std::string> familiesOf(const std::string& text)
{
    // Repeats are kept, so a family announced twice shows up when the list is compared.
    std::vector<std::string> families;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The prefix "# HELP " is 7 characters long, so the name runs from 7 to the next blank.
        // For probe_success that blank is at 20, giving a length of 13.
        if (line.starts_with("# HELP "))
            families.push_back(line.substr(7, line.find(' ', 7) - 7));
    }
    return families;
}

// Six different hosts: three greetings of different forms, then a refused login server, a name
// that is not found and a closed connection. SamplesOfEachHost counts two servers for each of
// them, so a host added here changes its total of 12.
std::vector<HostCheckResult> mixedResults()
{
    return {
        answeredResult("10.0.0.5", capturedGreeting("login-greeting-186.hex")),
        answeredResult("short.example", capturedGreeting("login-greeting-11.hex")),
        answeredResult("odd.example", {0x03, 0xAB, 0x0C}),
        loginRefusedResult("refused.example"),
        notFoundResult("nowhere.example"),
        closedResult("closed.example"),
    };
}

TEST(PrometheusExposition, PromtoolAcceptsEveryKindOfResult)
{
    SKIP_WITHOUT_PROMTOOL();
    const std::vector<HostCheckResult> results = mixedResults();
    // Under Omit nothing in the labels would tell these six hosts apart; WithoutHostLabelOneResult
    // shows which result is then written.
    for (const HostLabel label : {HostLabel::Include, HostLabel::Omit}) {
        const std::string text = prometheusExposition(results, label);
        const ProgramRun run = promtoolCheck(text);
        EXPECT_EQ(run.exitCode, 0) << run.out << text;
        EXPECT_EQ(run.out, "") << text;
    }
    // With no results only the exit code is checked; the output serves as the failure message.
    const ProgramRun empty = promtoolCheck(prometheusExposition({}, HostLabel::Include));
    EXPECT_EQ(empty.exitCode, 0) << empty.out;
}

TEST(PrometheusExposition, PromtoolAcceptsAnyHostText)
{
    SKIP_WITHOUT_PROMTOOL();
    std::vector<HostCheckResult> results;
    // Characters the format must escape, bytes that are not UTF-8, and text that looks like label
    // syntax. "\\n" is a backslash and an n, which must stay distinct from the real line feed in
    // "line\nfeed". The NUL is built with a count because a plain literal would end at it.
    for (const std::string& host : std::vector<std::string>{
             "quote\"", "back\\slash", "line\nfeed", "cr\rtab\t", "\xEF\xF0\xE8", "\xEC\xEE\xE9", "\xC3",
             "\xC3\xA9t\xC3\xA9", "}", "a=\"b\",c=\"d", "\\n", std::string(1, '\0'), ""}) {
        results.push_back(loginRefusedResult(host));
    }

    const std::string text = prometheusExposition(results, HostLabel::Include);

    const ProgramRun run = promtoolCheck(text);
    EXPECT_EQ(run.exitCode, 0) << run.out << text;
    EXPECT_EQ(run.out, "");
    // The lookups below use map::at, which throws for an absent series, so a host escaped in
    // another way fails the test instead of passing unnoticed.
    const auto samples = samplesOf(text);
    EXPECT_EQ(samples.at(R"(probe_success{host="quote\""})"), "0");
    EXPECT_EQ(samples.at(R"(probe_success{host="back\\slash"})"), "0");
    // In a raw string this \n is two characters, the escape for the host's line feed. The host
    // that itself consists of backslash and n has its backslash doubled on the next line, so the
    // two never meet.
    EXPECT_EQ(samples.at(R"(probe_success{host="line\nfeed"})"), "0");
    EXPECT_EQ(samples.at(R"(probe_success{host="\\n"})"), "0");
    // Bytes that are not UTF-8 are written out, so two such names stay two series.
    EXPECT_EQ(samples.at(R"(probe_success{host="\\xEF\\xF0\\xE8"})"), "0");
    // Each byte turns into text such as \xEC, and label escaping then doubles the backslash: three
    // bytes become 15 characters.
    EXPECT_EQ(samples.at(R"(probe_success{host="\\xEC\\xEE\\xE9"})"), "0");
    // C3 alone is an unfinished UTF-8 sequence and is written out, while the same byte followed by
    // A9 is valid and passes through unchanged below.
    EXPECT_EQ(samples.at(R"(probe_success{host="\\xC3"})"), "0");
    EXPECT_EQ(samples.at("probe_success{host=\"\xC3\xA9t\xC3\xA9\"}"), "0");
    EXPECT_EQ(samples.at(R"(probe_success{host="a=\"b\",c=\"d"})"), "0");
}

TEST(PrometheusExposition, EachFamilyOnceWithHelpAndType)
{
    const std::string text = prometheusExposition(mixedResults(), HostLabel::Include);
    const std::vector<std::string> expected = {"probe_success",
                                               "probe_duration_seconds",
                                               "probe_dns_lookup_time_seconds",
                                               "quellary_up",
                                               "quellary_server_state",
                                               "quellary_step_duration_seconds",
                                               "quellary_greeting_bytes",
                                               "quellary_protocol_revision",
                                               "quellary_greeting_info"};
    // Compares the order as well as the names, so moving a family in the output means moving it in
    // this list.
    EXPECT_EQ(familiesOf(text), expected);
    for (const std::string& family : expected)
        EXPECT_NE(text.find("\n# TYPE " + family + " gauge\n"), std::string::npos) << family;
    // Each family's samples come together, right after its TYPE line.
    std::string current;
    // Families whose samples are over. The first TYPE line puts the empty starting name in here,
    // which matches no sample.
    std::set<std::string> ended;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("# TYPE ")) {
            ended.insert(current);
            current = line.substr(7, line.find(' ', 7) - 7);
        } else if (!line.starts_with('#')) {
            // The name ends at the brace, or at the blank before the value when a sample has no
            // labels.
            const std::string name = line.substr(0, line.find_first_of("{ "));
            // The first check ties a sample to the TYPE line above it; the second catches a family
            // opened again later, where the name would match current once more.
            EXPECT_EQ(name, current) << line;
            EXPECT_EQ(ended.count(name), 0u) << line;
        }
    }
}

TEST(PrometheusExposition, SamplesOfEachHost)
{
    const std::string text = prometheusExposition(mixedResults(), HostLabel::Include);
    // A server hands out many keys: a fingerprint label would make series without end.
    EXPECT_EQ(text.find("21c7b6e09471f6ea"), std::string::npos);
    EXPECT_EQ(text.find("fingerprint"), std::string::npos);
    const auto samples = samplesOf(text);
    // Unlike map::at this does not throw: a missing series is reported by name and reads as
    // "absent", so the remaining expectations still run.
    const auto at = [&](const std::string& series) {
        const auto found = samples.find(series);
        EXPECT_NE(found, samples.end()) << series;
        return found == samples.end() ? std::string("absent") : found->second;
    };

    // Answered, with an encrypted greeting.
    EXPECT_EQ(at(R"(probe_success{host="10.0.0.5"})"), "1");
    // The duration is a figure of its own and not the sum of the steps below: 0.0012 + 0.0034 +
    // 0.0008 makes 0.0054.
    EXPECT_EQ(at(R"(probe_duration_seconds{host="10.0.0.5"})"), "0.0061");
    EXPECT_EQ(at(R"(quellary_up{host="10.0.0.5",server="login"})"), "1");
    EXPECT_EQ(at(R"(quellary_up{host="10.0.0.5",server="game"})"), "1");
    EXPECT_EQ(at(R"(quellary_server_state{host="10.0.0.5",server="login",state="answered"})"), "1");
    // States that do not apply are written as 0, not left out.
    EXPECT_EQ(at(R"(quellary_server_state{host="10.0.0.5",server="game",state="refused"})"), "0");
    EXPECT_EQ(at(R"(quellary_step_duration_seconds{host="10.0.0.5",server="login",step="connect"})"),
              "0.0012");
    EXPECT_EQ(at(R"(quellary_step_duration_seconds{host="10.0.0.5",server="login",step="greeting"})"),
              "0.0034");
    EXPECT_EQ(at(R"(quellary_step_duration_seconds{host="10.0.0.5",server="game",step="connect"})"),
              "0.0008");
    EXPECT_EQ(at(R"(quellary_greeting_bytes{host="10.0.0.5"})"), "186");
    EXPECT_EQ(at(R"(quellary_protocol_revision{host="10.0.0.5"})"), "50721");
    EXPECT_EQ(at(R"(quellary_greeting_info{host="10.0.0.5",form="encrypted"})"), "1");
    // Absence is checked with count, because at would report the missing series as a failure.
    EXPECT_EQ(samples.count(R"(probe_dns_lookup_time_seconds{host="10.0.0.5"})"), 0u);

    // The short form has a revision and no key.
    EXPECT_EQ(at(R"(quellary_protocol_revision{host="short.example"})"), "30810");
    EXPECT_EQ(at(R"(quellary_greeting_info{host="short.example",form="short"})"), "1");
    // An unrecognised greeting has its size and form only.
    EXPECT_EQ(at(R"(quellary_greeting_bytes{host="odd.example"})"), "3");
    EXPECT_EQ(samples.count(R"(quellary_protocol_revision{host="odd.example"})"), 0u);
    EXPECT_EQ(at(R"(quellary_greeting_info{host="odd.example",form="unrecognised"})"), "1");

    // Refused login server, resolved name.
    EXPECT_EQ(at(R"(probe_success{host="refused.example"})"), "0");
    EXPECT_EQ(at(R"(probe_dns_lookup_time_seconds{host="refused.example"})"), "0.25");
    EXPECT_EQ(at(R"(quellary_up{host="refused.example",server="login"})"), "0");
    // The game server is up, yet probe_success above is 0: one refused server is enough to make
    // the host down.
    EXPECT_EQ(at(R"(quellary_up{host="refused.example",server="game"})"), "1");
    // A connect that did not succeed has no duration at all, since a 0 would read as a very fast
    // one.
    EXPECT_EQ(samples.count(
                  R"(quellary_step_duration_seconds{host="refused.example",server="login",step="connect"})"),
              0u);
    EXPECT_EQ(samples.count(R"(quellary_greeting_bytes{host="refused.example"})"), 0u);
    // No greeting came, which differs from odd.example, whose three bytes came but were not
    // recognised.
    EXPECT_EQ(samples.count(R"(quellary_greeting_info{host="refused.example",form="unrecognised"})"), 0u);

    // Connected, then closed: the connect time stays, the greeting does not.
    EXPECT_EQ(at(R"(quellary_step_duration_seconds{host="closed.example",server="login",step="connect"})"),
              "0.5");
    EXPECT_EQ(at(R"(quellary_server_state{host="closed.example",server="login",state="closed"})"), "1");
    EXPECT_EQ(at(R"(quellary_server_state{host="closed.example",server="game",state="timed_out"})"), "1");
    // Needs eight significant digits; a stream's default of six would write 21.
    EXPECT_EQ(at(R"(probe_duration_seconds{host="closed.example"})"), "21.000001");

    // Exactly one state is 1 for each server of each host.
    std::map<std::string, int> ones;
    for (const auto& [series, value] : samples) {
        if (series.starts_with("quellary_server_state{")) {
            // Cutting at the state label leaves host and server as the key, so all states of one
            // server add up in one entry.
            const std::string server = series.substr(0, series.find(",state="));
            // Adding 0 still creates the entry, so a server with no state at 1 is caught below
            // with a count of 0.
            ones[server] += value == "1" ? 1 : 0;
            EXPECT_TRUE(value == "0" || value == "1") << series;
        }
    }
    // Six hosts with two servers each. Without this check the loop below would pass on an empty
    // map.
    EXPECT_EQ(ones.size(), 12u);
    for (const auto& [server, count] : ones)
        EXPECT_EQ(count, 1) << server;
}

TEST(PrometheusExposition, CheckNotDoneIsNeitherUpNorDown)
{
    HostCheckResult loginNotDone = notDoneResult("half.example");
    loginNotDone.game.failure.reset(); // the game server answered
    HostCheckResult gameRefused = notDoneResult("refused.example");
    // Only the failure is taken from the helper's result; its host "x" goes nowhere.
    gameRefused.game.failure = loginRefusedResult("x").login.failure;
    // In turn: neither check done, one undone with the other up, and one undone with the other
    // down. Only the last settles probe_success, as 0; for the first two the series is missing.
    const std::vector<HostCheckResult> results = {notDoneResult("busy.example"), loginNotDone, gameRefused};

    const std::string text = prometheusExposition(results, HostLabel::Include);
    const auto samples = samplesOf(text);
    const auto at = [&](const std::string& series) {
        const auto found = samples.find(series);
        EXPECT_NE(found, samples.end()) << series << " in\n" << text;
        return found == samples.end() ? std::string("absent") : found->second;
    };

    for (const std::string host : {"busy.example", "half.example"}) {
        EXPECT_EQ(samples.count("probe_success{host=\"" + host + "\"}"), 0u) << host;
        EXPECT_EQ(samples.count("quellary_up{host=\"" + host + "\",server=\"login\"}"), 0u) << host;
        // The state series is still written, so a check not done can be told from a host that was
        // not in the results.
        EXPECT_EQ(at("quellary_server_state{host=\"" + host + "\",server=\"login\",state=\"not_done\"}"),
                  "1");
    }
    EXPECT_EQ(at(R"(quellary_up{host="half.example",server="game"})"), "1");
    // A server that failed for a reason of its own still makes the host down.
    EXPECT_EQ(at(R"(probe_success{host="refused.example"})"), "0");
    EXPECT_EQ(at(R"(quellary_up{host="refused.example",server="game"})"), "0");
    // The host being down does not decide the login server, which stays without an up value.
    EXPECT_EQ(samples.count(R"(quellary_up{host="refused.example",server="login"})"), 0u);
    // SKIP_WITHOUT_PROMTOOL would mark the whole test as skipped; here only the promtool part
    // depends on the program.
    if (!std::string(QUELLARY_PROMTOOL).empty()) {
        const ProgramRun run = promtoolCheck(text);
        EXPECT_EQ(run.exitCode, 0) << run.out << text;
    }
}

TEST(PrometheusExposition, RepeatedHostGivesOneSeriesFirstResultWins)
{
    // The first two results share a host and disagree, so the values show which one was used. The
    // third differs only in case and counts as another host.
    const std::vector<HostCheckResult> results = {
        loginRefusedResult("h.example"),
        answeredResult("h.example", {0x03, 0xAB, 0x0C}),
        answeredResult("H.example", {0x03, 0xAB, 0x0C}),
    };

    const auto samples = samplesOf(prometheusExposition(results, HostLabel::Include));

    EXPECT_EQ(samples.at(R"(probe_success{host="h.example"})"), "0");
    EXPECT_EQ(samples.at(R"(probe_success{host="H.example"})"), "1");
    // The later answered result adds nothing, not even in a family where the first result has no
    // sample.
    EXPECT_EQ(samples.count(R"(quellary_greeting_bytes{host="h.example"})"), 0u);
}

TEST(PrometheusExposition, WithoutHostLabelOneResult)
{
    // The two results disagree on probe_success, so the 1 expected below can only come from the
    // first.
    const std::vector<HostCheckResult> results = {
        answeredResult("10.0.0.5", capturedGreeting("login-greeting-159.hex")), loginRefusedResult("other")};

    const std::string text = prometheusExposition(results, HostLabel::Omit);

    EXPECT_EQ(text.find("host="), std::string::npos) << text;
    const auto samples = samplesOf(text);
    // With no label left the braces go too, while server and form keep theirs.
    EXPECT_EQ(samples.at("probe_success"), "1");
    EXPECT_EQ(samples.at("quellary_greeting_bytes"), "159");
    EXPECT_EQ(samples.at(R"(quellary_up{server="login"})"), "1");
    EXPECT_EQ(samples.at(R"(quellary_greeting_info{form="plain"})"), "1");
}

TEST(PrometheusExposition, StreamAndStringAgree)
{
    const std::vector<HostCheckResult> results = mixedResults();
    std::ostringstream out;
    writePrometheusExposition(out, results, HostLabel::Include);
    // The whole text is compared, so both functions must agree on order and number formatting, and
    // writing the same results twice must give the same bytes.
    EXPECT_EQ(out.str(), prometheusExposition(results, HostLabel::Include));
}

} // namespace
} // namespace quellary
