/*
 * Turns the results of host checks into one Prometheus text page. It first picks the results that
 * get series of their own, escaping each host label and decoding each greeting once. Then it goes
 * through the metric families one by one and, within each, through all the subjects, because the
 * format wants a family's samples together under its HELP and TYPE lines. Samples pass through
 * ResultWriter, which puts the host label in front when asked to, and ExpositionWriter produces
 * the text. The subjects point into the caller's results, so those must stay in place until
 * writing is done.
 */
#include "report/prometheus_exposition.h"

#include "check/greeting_decoder.h"
#include "report/exposition_writer.h"
#include "report/utf8_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quellary {
namespace {

// The states quellary_server_state writes a sample for. A server in a state missing from this list
// would show zeros only.
constexpr std::array kStates{ProbeState::Answered, ProbeState::Refused, ProbeState::TimedOut,
                             ProbeState::Closed,   ProbeState::Reset,   ProbeState::Unreachable,
                             ProbeState::NotFound, ProbeState::Error,   ProbeState::NotDone};

using Labels = std::vector<std::pair<std::string_view, std::string>>;

// One result as the writer needs it: the host label already escaped, the greeting decoded once.
struct Subject {
    // Borrowed from the caller's span, not owned.
    const HostCheckResult* result;
    // Empty with HostLabel::Omit, where no sample uses it.
    std::string hostLabel;
    std::optional<DecodedGreeting> greeting;
};

// The writer of one exposition: the host label (escaped once per result) before the others.
class ResultWriter {
public:
    ResultWriter(std::ostream& out, HostLabel hostLabel)
        : m_writer(out)
        , m_includeHost(hostLabel == HostLabel::Include)
    {
    }

    // No type is passed on, so each family gets the writer's default, gauge.
    void family(std::string_view name, std::string_view help)
    {
        m_writer.family(name, help);
    }

    void sample(std::string_view name, const Subject& subject, const Labels& labels, double value)
    {
        // These labels are only views into labels and subject, both of which outlive the call
        // below.
        std::vector<ExpositionLabel> all;
        all.reserve(labels.size() + 1);
        // The true marks the value as escaped already. Escaping it again would double its
        // backslashes: a\b, held as a\\b, would come out as a\\\\b.
        if (m_includeHost)
            all.push_back({"host", subject.hostLabel, true});
        for (const auto& [labelName, labelValue] : labels)
            all.push_back({labelName, labelValue});
        m_writer.sample(name, all, value);
    }

    void optionalSample(std::string_view name, const Subject& subject, const Labels& labels,
                        const std::optional<double>& value)
    {
        // A missing value gives no sample, since a 0 would read as a step that took no time.
        if (value)
            sample(name, subject, labels, *value);
    }

private:
    ExpositionWriter m_writer;
    bool m_includeHost;
};

// The results that make series of their own: with the host label, the first of each label value;
// without it, only the first result.
std::vector<Subject> subjectsOf(std::span<const HostCheckResult> results, HostLabel hostLabel)
{
    std::vector<Subject> subjects;
    std::unordered_set<std::string> seen;
    for (const HostCheckResult& result : results) {
        if (hostLabel == HostLabel::Omit && !subjects.empty())
            break;
        // Duplicates are found by the escaped text, because that is what makes two series the
        // same. A host with the raw byte FF and one spelled with the four characters \xFF get the
        // same label, so the second is skipped.
        std::string label = hostLabel == HostLabel::Include ? escapedLabelValue(result.host) : std::string();
        if (hostLabel == HostLabel::Include && !seen.insert(label).second)
            continue;
        std::optional<DecodedGreeting> greeting;
        // Decoded for non-empty bytes only; the greeting families below rely on this.
        if (!result.login.greeting.empty())
            greeting = decodeGreeting(result.login.greeting);
        subjects.push_back({&result, std::move(label), std::move(greeting)});
    }
    return subjects;
}

double flag(bool value)
{
    return value ? 1 : 0;
}

// Only when a handshake was asked for: the families of a default run stay as they were.
void writeHandshakeFamilies(ResultWriter& writer, const std::vector<Subject>& subjects)
{
    // Looks at the subjects, not at all results: a handshake asked for only in a skipped duplicate
    // does not bring these families in.
    const bool asked = std::any_of(subjects.begin(), subjects.end(),
                                   [](const Subject& s) { return s.result->game.handshakeAsked.has_value(); });
    if (!asked)
        return;
    writer.family("quellary_game_handshake_result",
                  "What the game server answered its handshake: 1 for the result, 0 for every other. "
                  "Healthy only for accepted; refused, short_refusal, close_packet, status_answer and "
                  "other_generation are a game server that is not for the chronicle asked for.");
    for (const Subject& s : subjects) {
        // A handshake can be asked for and still have no result, for instance in a mixed set of
        // subjects; such a subject gets no samples rather than a row of zeros.
        if (!s.result->game.handshake)
            continue;
        // Each result has its own series, so a change moves the 1 from one series to another
        // instead of ending one and starting the next.
        for (const HandshakeResult result : allHandshakeResults()) {
            writer.sample("quellary_game_handshake_result", s,
                          {{"result", std::string(handshakeResultName(result))}},
                          flag(s.result->game.handshake->result == result));
        }
    }
    writer.family("quellary_game_handshake_answer_bytes",
                  "How many bytes of the game server's answer to its handshake came, the whole frame at most.");
    for (const Subject& s : subjects) {
        // An empty answer still gives a sample, with the value 0.
        if (s.result->game.handshake)
            writer.sample("quellary_game_handshake_answer_bytes", s, {},
                          static_cast<double>(s.result->game.handshake->answer.size()));
    }
}

} // namespace

std::string escapedLabelValue(std::string_view value)
{
    std::string escaped;
    escaped.reserve(value.size());
    // Stray bytes are spelled out first, so the backslash this adds is doubled like any other:
    // byte FF becomes \xFF, then \\xFF, which a reader of the format turns back into \xFF. Going
    // byte by byte cannot split a character, as the three escaped ones are ASCII and never occur
    // inside a longer UTF-8 sequence.
    for (const char c : utf8WithByteEscapes(value)) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

void writePrometheusExposition(std::ostream& out, std::span<const HostCheckResult> results,
                               HostLabel hostLabel)
{
    const std::vector<Subject> subjects = subjectsOf(results, hostLabel);
    ResultWriter writer(out, hostLabel);
    // Calls use for the login server, then for the game server. The callbacks see a plain
    // ServerProbe, so what only one server has, such as greetingSeconds, they read through
    // s.result.
    const auto eachServer = [](const HostCheckResult& result, auto&& use) {
        use(std::string_view("login"), static_cast<const ServerProbe&>(result.login));
        use(std::string_view("game"), result.game);
    };

    // A check that could not be done says nothing of the host: a 0 would page someone for a
    // healthy server, so its success and up samples are left out; its state says not_done.
    writer.family("probe_success",
                  "Whether both servers of the host answered (1) or not (0); absent when the check could "
                  "not be done.");
    for (const Subject& s : subjects) {
        if (!s.result->notDone())
            writer.sample("probe_success", s, {}, flag(s.result->ok()));
    }

    writer.family("probe_duration_seconds", "How long the whole check of the host took, in seconds.");
    // No guard here, unlike probe_success: a check that could not be done still reports its
    // duration.
    for (const Subject& s : subjects)
        writer.sample("probe_duration_seconds", s, {}, s.result->durationSeconds);

    writer.family("probe_dns_lookup_time_seconds",
                  "How long resolving the host name took, in seconds; absent for a literal address.");
    for (const Subject& s : subjects)
        writer.optionalSample("probe_dns_lookup_time_seconds", s, {}, s.result->resolveSeconds);

    writer.family("quellary_up",
                  "Whether the server answered (1) or not (0); the login server answers by "
                  "sending its whole greeting. Absent when its probe could not be done.");
    for (const Subject& s : subjects) {
        // Decided for each server by itself, so one can have its sample while the other's is left
        // out.
        eachServer(*s.result, [&](std::string_view server, const ServerProbe& probe) {
            if (probe.state() != ProbeState::NotDone)
                writer.sample("quellary_up", s, {{"server", std::string(server)}}, flag(probe.answered()));
        });
    }

    writer.family("quellary_server_state",
                  "How the server's probe ended: 1 for its state, 0 for every other.");
    for (const Subject& s : subjects) {
        eachServer(*s.result, [&](std::string_view server, const ServerProbe& probe) {
            // Nine states for two servers make 18 samples a subject. NotDone is among them, so a
            // server without a quellary_up sample still shows why.
            for (const ProbeState state : kStates) {
                writer.sample(
                    "quellary_server_state", s,
                    {{"server", std::string(server)}, {"state", std::string(probeStateName(state))}},
                    flag(probe.state() == state));
            }
        });
    }

    writer.family("quellary_step_duration_seconds",
                  "How long a step of the server's probe took, in seconds: connect, and greeting for the "
                  "login server; handshake for the game server when one was asked for.");
    for (const Subject& s : subjects) {
        eachServer(*s.result, [&](std::string_view server, const ServerProbe& probe) {
            writer.optionalSample("quellary_step_duration_seconds", s,
                                  {{"server", std::string(server)}, {"step", "connect"}},
                                  probe.connectSeconds);
            // eachServer passes only "login" and "game", so the else branch is the game server.
            if (server == "login") {
                writer.optionalSample("quellary_step_duration_seconds", s,
                                      {{"server", "login"}, {"step", "greeting"}},
                                      s.result->login.greetingSeconds);
            } else {
                writer.optionalSample("quellary_step_duration_seconds", s,
                                      {{"server", "game"}, {"step", "handshake"}},
                                      s.result->game.handshakeSeconds);
            }
        });
    }

    writer.family("quellary_greeting_bytes",
                  "The length byte of the login server's greeting, once the whole greeting was read.");
    for (const Subject& s : subjects) {
        // The value is the greeting's first byte, not the number of bytes held. front() has a byte
        // to read because a greeting is decoded only from non-empty bytes.
        if (s.greeting)
            writer.sample("quellary_greeting_bytes", s, {}, s.result->login.greeting.front());
    }

    writer.family("quellary_protocol_revision",
                  "The protocol revision the login server's greeting announces, when its form is known.");
    for (const Subject& s : subjects) {
        // A decoded greeting may still lack a revision, and then has a quellary_greeting_info
        // sample but none here.
        if (s.greeting && s.greeting->revision)
            writer.sample("quellary_protocol_revision", s, {}, *s.greeting->revision);
    }

    writer.family("quellary_greeting_info",
                  "Always 1: the form of the login server's greeting, once the whole greeting was read.");
    for (const Subject& s : subjects) {
        // The information is in the form label, so a server whose greeting changes form starts a
        // new series.
        if (s.greeting) {
            writer.sample("quellary_greeting_info", s,
                          {{"form", std::string(greetingFormName(s.greeting->form))}}, 1);
        }
    }

    writeHandshakeFamilies(writer, subjects);
}

std::string prometheusExposition(std::span<const HostCheckResult> results, HostLabel hostLabel)
{
    // The whole text is held in the stream and copied once more by str(), so many results are
    // better written straight to their destination.
    std::ostringstream out;
    writePrometheusExposition(out, results, hostLabel);
    return out.str();
}

} // namespace quellary
