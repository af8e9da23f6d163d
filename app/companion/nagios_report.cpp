#include "app/companion/nagios_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace quellary {
namespace {

// A host or message text on a line of the output: control characters would break the line and
// '|' would start the performance data.
std::string shownText(std::string_view text)
{
    std::string shown(text);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '|')
            c = '_';
    }
    return shown;
}

// A label of the performance data, quoted: it may hold blanks, never '=' nor '\''.
std::string quotedLabel(std::string_view label)
{
    std::string text = shownText(label);
    // A quote inside the label would end it early, and '=' separates the label from its value.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '=' || c == '\''; }, '_');
    return "'" + text + "'";
}

std::string fixed(double value, int decimals)
{
    // to_chars ignores the locale, so the decimal sign is a point everywhere, and the fixed format
    // never gives an exponent.
    std::array<char, 64> digits{};
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, decimals)
            .ptr;
    return std::string(digits.data(), end);
}

// Seconds as plain decimals to the microsecond, without trailing zeros: "0.0012", "3".
std::string perfSeconds(double value)
{
    std::string text = fixed(value, 6);
    // The point stops the trimming, so zeros of the whole part survive: 10 goes from "10.000000"
    // to "10." and then "10". Anything that rounds to zero ends as "0".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// A duration for people: "6.1 ms", "2.500 s".
std::string durationText(double seconds)
{
    // 0.0061 shows as "6.1 ms", while exactly 1 already takes the other form, "1.000 s".
    return seconds < 1 ? fixed(seconds * 1000, 1) + " ms" : fixed(seconds, 3) + " s";
}

std::string stateWords(ProbeState state)
{
    std::string words(probeStateName(state));
    std::replace(words.begin(), words.end(), '_', ' ');
    return words;
}

std::string serverText(std::string_view server, const ServerProbe& probe)
{
    if (probe.answered())
        return std::string(server) + " answered";
    // A probe that did not answer must have its failure set, as it is read here without a check.
    const ProbeFailure& failure = *probe.failure;
    const std::string message = failure.code ? failure.text() : failure.message;
    std::string text = std::string(server) + " " + stateWords(failure.state);
    // The reason is shown only behind a message; without a message the brackets are left out
    // altogether.
    if (!message.empty())
        text += " (" + shownText(message) + (failure.reason.empty() ? "" : " " + shownText(failure.reason)) + ")";
    return text;
}

// The game server's text: a failed handshake says what came instead of the socket's words.
std::string gameServerText(const GameProbe& game)
{
    if (game.answered() || !game.handshake)
        return serverText("game server", game);
    return "game server " + stateWords(game.state()) + " (" + shownText(game.handshake->summary) + ")";
}

std::string handshakeText(const GameProbe& game)
{
    if (!game.handshake)
        return {};
    const GameHandshakeOutcome& outcome = *game.handshake;
    const std::string asked = outcome.sent.chronicle + " protocol " + std::to_string(outcome.sent.protocol);
    if (outcome.verdict() == HandshakeVerdict::Healthy)
        return "; game handshake (" + asked + ") accepted";
    return "; game handshake (" + asked + "): " + shownText(outcome.summary);
}

std::string hostText(const HostCheckResult& result, NagiosState state, const NagiosThresholds& thresholds)
{
    const std::string duration = durationText(result.durationSeconds);
    std::string text = shownText(result.host) + ": ";
    if (!result.ok()) {
        return text + (result.notDone() ? "could not be checked: " : "") +
            serverText("login server", result.login) + ", " + gameServerText(result.game) +
            "; checked in " + duration;
    }
    text += "both servers answered in " + duration;
    // The state may come from the handshake alone: a threshold is named only when breached.
    if (state == NagiosState::Critical)
        text += ", beyond the critical threshold " + thresholds.critical->text;
    else if (thresholds.warning && thresholds.warning->breachedBy(result.durationSeconds))
        text += ", beyond the warning threshold " + thresholds.warning->text;
    return text + handshakeText(result.game);
}

class PerformanceData {
public:
    explicit PerformanceData(std::string& out)
        : m_out(out)
    {
    }

    // Each item starts with a blank, which separates it from the '|' or the item before. A
    // duration of 0.0061 s with thresholds 1 and 2 gives 'duration'=0.0061s;1;2;0, where the last
    // field is the minimum and the maximum is left off.
    void add(const std::string& label, const std::string& valueAndUnit, std::string_view warn = {},
             std::string_view crit = {}, std::string_view minMax = "0")
    {
        m_out += ' ';
        m_out += quotedLabel(label);
        m_out += '=';
        m_out += valueAndUnit;
        m_out += ';';
        m_out += warn;
        m_out += ';';
        m_out += crit;
        m_out += ';';
        m_out += minMax;
    }

    void addSeconds(const std::string& label, const std::optional<double>& seconds)
    {
        if (seconds)
            add(label, perfSeconds(*seconds) + "s");
    }

private:
    std::string& m_out;
};

void addPerformanceData(PerformanceData& data, const HostCheckResult& result, const std::string& labelPrefix,
                        const NagiosThresholds& thresholds)
{
    const std::string warn = thresholds.warning ? thresholds.warning->text : std::string();
    const std::string crit = thresholds.critical ? thresholds.critical->text : std::string();
    data.add(labelPrefix + "duration", perfSeconds(result.durationSeconds) + "s", warn, crit);
    data.addSeconds(labelPrefix + "resolve", result.resolveSeconds);
    data.addSeconds(labelPrefix + "login_connect", result.login.connectSeconds);
    data.addSeconds(labelPrefix + "login_greeting", result.login.greetingSeconds);
    if (!result.login.greeting.empty())
        data.add(labelPrefix + "login_bytes", std::to_string(result.login.greeting.front()) + "B", {}, {},
                 "0;255");
    data.addSeconds(labelPrefix + "game_connect", result.game.connectSeconds);
    data.addSeconds(labelPrefix + "game_handshake", result.game.handshakeSeconds);
}

// The state of several hosts: a host found down outweighs one that could not be checked, which
// outweighs a slow one.
NagiosState worse(NagiosState a, NagiosState b)
{
    // The enum's own values cannot be compared for this, as they are exit codes with Unknown (3)
    // above Critical (2). By rank, Unknown beats Warning but loses to Critical.
    const auto rank = [](NagiosState state) {
        switch (state) {
        case NagiosState::Ok:
            return 0;
        case NagiosState::Warning:
            return 1;
        case NagiosState::Unknown:
            return 2;
        case NagiosState::Critical:
            break;
        }
        return 3;
    };
    return rank(a) >= rank(b) ? a : b;
}

} // namespace

std::string nagiosStateName(NagiosState state)
{
    switch (state) {
    case NagiosState::Ok:
        return "OK";
    case NagiosState::Warning:
        return "WARNING";
    case NagiosState::Critical:
        return "CRITICAL";
    case NagiosState::Unknown:
        break;
    }
    return "UNKNOWN";
}

NagiosState nagiosStateOf(const HostCheckResult& result, const NagiosThresholds& thresholds)
{
    if (result.notDone())
        return NagiosState::Unknown;
    if (!result.ok() || (thresholds.critical && thresholds.critical->breachedBy(result.durationSeconds)))
        return NagiosState::Critical;
    // A game server that answers, but not for the chronicle asked for: the setting is wrong.
    if (result.wrongChronicle() || (thresholds.warning && thresholds.warning->breachedBy(result.durationSeconds)))
        return NagiosState::Warning;
    return NagiosState::Ok;
}

NagiosReport nagiosReportOf(std::span<const HostCheckResult> results, const NagiosThresholds& thresholds)
{
    NagiosReport report;
    if (results.empty()) {
        // The report's state keeps its default, Unknown.
        report.text = nagiosUnknownLine("no host was checked");
        return report;
    }

    // Indexed by the state's numeric value: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.
    std::array<std::size_t, 4> counts{};
    std::string hostLines;
    std::string performance;
    PerformanceData data(performance);
    const bool severalHosts = results.size() > 1;
    // The fold must start from Ok: the default Unknown outranks Ok and Warning and would hide
    // them.
    report.state = NagiosState::Ok;
    std::string summary;
    for (const HostCheckResult& result : results) {
        const NagiosState state = nagiosStateOf(result, thresholds);
        ++counts[static_cast<std::size_t>(state)];
        report.state = worse(report.state, state);
        const std::string text = hostText(result, state, thresholds);
        if (severalHosts)
            hostLines += nagiosStateName(state) + " - " + text + "\n";
        else
            summary = text;
        // With several hosts the host text in front tells their values apart, as in 'a.example
        // duration'.
        addPerformanceData(data, result, severalHosts ? result.host + " " : std::string(), thresholds);
    }
    if (severalHosts) {
        summary = std::to_string(results.size()) + " hosts: " + std::to_string(counts[0]) + " OK, " +
            std::to_string(counts[1]) + " WARNING, " + std::to_string(counts[2]) + " CRITICAL";
        if (counts[3] > 0)
            summary += ", " + std::to_string(counts[3]) + " UNKNOWN";
    }
    // The performance data brings its own blank after the '|'. hostLines is empty for a single
    // host, so the output is then one line.
    report.text =
        "QUELLARY " + nagiosStateName(report.state) + " - " + summary + " |" + performance + "\n" + hostLines;
    return report;
}

std::string nagiosUnknownLine(const std::string& problem)
{
    return "QUELLARY UNKNOWN - " + shownText(problem) + "\n";
}

} // namespace quellary
