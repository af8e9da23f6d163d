/*
 * Turns a snapshot of the servers' states into one text that Prometheus can scrape. metricsText()
 * goes through the servers once per metric family instead of once in all, because the text format
 * wants a family's samples together below its heading. A small helper pairs a server with its
 * server label; the lambda of a family adds further labels and decides whether there is a value to
 * write. What is not known is left out instead of written as 0, so a gap in a series means that
 * nothing was measured. Nothing is kept between calls.
 */
#include "app/status/pages/status_metrics.h"

#include "app/status/pages/page_format.h"
#include "report/exposition_writer.h"
#include "report/prometheus_exposition.h"

#include <array>
#include <sstream>
#include <vector>

namespace quellary::status {
// Works from the overview alone and changes nothing in it. With no servers the families are still
// announced, and none of them has a sample.
std::string metricsText(const StatusOverview& overview)
{
    std::ostringstream out;
    ExpositionWriter writer(out);
    // Slugs are unique, but escaped once for all of a server's samples all the same.
    std::vector<std::string> slugs;
    slugs.reserve(overview.servers.size());
    for (const ServerSummary& server : overview.servers)
        slugs.push_back(escapedLabelValue(server.slug));
    // Calls use for the servers in the overview's order. slugs[i] belongs to servers[i], so the
    // two lists must keep the same length and order. The true goes with values that were escaped
    // here beforehand; plain values, such as a state's name, come without it.
    const auto each = [&](auto&& use) {
        for (std::size_t i = 0; i < overview.servers.size(); ++i)
            use(overview.servers[i], ExpositionLabel{"server", slugs[i], true});
    };

    writer.family("probe_success",
                  "Whether both servers answered at the last check (1) or not (0); absent in maintenance, "
                  "when the check could not be done and before the first check.");
    // There are three outcomes: 1 for a state that counts as up, 0 for one that counts as down,
    // and no sample when neither test holds, so that an alert on probe_success == 0 stays quiet
    // during maintenance.
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        if (countsAsUp(server.state))
            writer.sample("probe_success", std::array{label}, 1);
        else if (countsAsDown(server.state))
            writer.sample("probe_success", std::array{label}, 0);
    });

    writer.family("quellary_protocol_revision",
                  "The protocol revision the login server's greeting announces, when its form is known.");
    // Without a known revision the server has no sample, which keeps an invented 0 from being
    // taken for a real revision.
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        if (server.protocolRevision)
            writer.sample("quellary_protocol_revision", std::array{label}, *server.protocolRevision);
    });

    writer.family("quellary_greeting_info",
                  "Always 1: the form of the login server's greeting, once the whole greeting was read.");
    // The form is a text while a sample's value is a number, so it travels as a label on a
    // constant 1. When the form changes, the old series ends and another begins.
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        if (!server.greetingForm.empty()) {
            const std::array labels{label, ExpositionLabel{"form", server.greetingForm}};
            writer.sample("quellary_greeting_info", labels, 1);
        }
    });

    writer.family("quellary_status_state", "The server's state at the last check: 1 for its state, 0 for every other.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        // Writes one sample per entry of the table, so a server keeps the same set of series and a
        // change of state moves the 1 from one series to another.
        for (const StateFacts& facts : kStateFacts) {
            const std::array labels{label, ExpositionLabel{"state", facts.name}};
            writer.sample("quellary_status_state", labels, server.state == facts.state ? 1 : 0);
        }
    });

    writer.family("quellary_game_handshake_result",
                  "Always 1: what the game server answered its handshake at the last check (accepted is a "
                  "healthy game server; refused, short_refusal, close_packet, status_answer and "
                  "other_generation one not for the chronicle set); absent without a handshake.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        // The same test guards this family and the next one, so a server has both handshake
        // samples or neither.
        if (server.gameHandshake) {
            const std::array labels{label, ExpositionLabel{"result", server.gameHandshake->result}};
            writer.sample("quellary_game_handshake_result", labels, 1);
        }
    });

    writer.family("quellary_game_handshake_answer_bytes",
                  "How many bytes of the game server's answer to its handshake came at the last check, the whole "
                  "frame at most; absent without a handshake.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        if (server.gameHandshake)
            writer.sample("quellary_game_handshake_answer_bytes", std::array{label},
                          static_cast<double>(server.gameHandshake->answerBytes));
    });

    writer.family("quellary_status_latency_seconds",
                  "The last login greeting's connect and read time, in seconds; absent without one.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        // Tested first, because what measuredSeconds() returns is dereferenced without a further
        // test.
        if (server.latencySeconds)
            writer.sample("quellary_status_latency_seconds", std::array{label},
                          *measuredSeconds(server.latencySeconds));
    });

    writer.family("quellary_status_uptime_ratio",
                  "Up and slow checks over the checks that count (maintenance and checks not done left out), "
                  "by period; absent without counted checks.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        // uptime[i] belongs to kUptimePeriods[i]: the shared index is all that ties a ratio to its
        // period label. A period without counted checks is passed over, and the server's other
        // periods are still written.
        for (std::size_t i = 0; i < kUptimePeriods.size(); ++i) {
            if (server.uptime[i]) {
                const std::array labels{label, ExpositionLabel{"period", periodName(kUptimePeriods[i])}};
                writer.sample("quellary_status_uptime_ratio", labels, *server.uptime[i]);
            }
        }
    });

    writer.family("quellary_status_last_check_timestamp_seconds",
                  "When the server was last checked, in Unix seconds; absent before the first check.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        // Unix seconds are far below 2^53, so the conversion to double loses nothing.
        if (server.lastCheck)
            writer.sample("quellary_status_last_check_timestamp_seconds", std::array{label},
                          static_cast<double>(*server.lastCheck));
    });

    writer.family("quellary_status_location_state",
                  "What each location saw at its last check of the server: 1 for that state, 0 for every other; "
                  "quellary_status_state is their verdict.");
    // The number of samples is servers times locations times states: a server seen from 2
    // locations has 2 samples for each state.
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        for (const LocationStatus& location : server.locations) {
            // Escaped outside the loop over the states, as the samples of all states use the same
            // name.
            const std::string name = escapedLabelValue(location.check.location);
            for (const StateFacts& facts : kStateFacts) {
                const std::array labels{label, ExpositionLabel{"location", name, true}, ExpositionLabel{"state", facts.name}};
                writer.sample("quellary_status_location_state", labels, location.check.state == facts.state ? 1 : 0);
            }
        }
    });

    writer.family("quellary_status_location_latency_seconds",
                  "The login greeting's connect and read time at each location's last check, in seconds; absent "
                  "without one.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        for (const LocationStatus& location : server.locations) {
            if (location.check.latencySeconds) {
                const std::string name = escapedLabelValue(location.check.location);
                const std::array labels{label, ExpositionLabel{"location", name, true}};
                writer.sample("quellary_status_location_latency_seconds", labels,
                              *measuredSeconds(location.check.latencySeconds));
            }
        }
    });

    writer.family("quellary_status_location_last_check_timestamp_seconds",
                  "When each location last checked the server, in Unix seconds by its own clock.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        // There is no test here: a location in the list has a time even when it has gone silent,
        // and the next family tells which ones those are.
        for (const LocationStatus& location : server.locations) {
            const std::string name = escapedLabelValue(location.check.location);
            const std::array labels{label, ExpositionLabel{"location", name, true}};
            writer.sample("quellary_status_location_last_check_timestamp_seconds", labels,
                          static_cast<double>(location.check.time));
        }
    });

    writer.family("quellary_status_location_silent",
                  "1 for a location that has not checked the server within the last 3 intervals, and is left out "
                  "of its verdict; 0 for one that counts.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        for (const LocationStatus& location : server.locations) {
            const std::string name = escapedLabelValue(location.check.location);
            const std::array labels{label, ExpositionLabel{"location", name, true}};
            writer.sample("quellary_status_location_silent", labels, location.silent ? 1 : 0);
        }
    });

    writer.family("quellary_status_server_info",
                  "Always 1: the server's name, host and group as configured.");
    each([&](const ServerSummary& server, const ExpositionLabel& label) {
        // These texts come as configured, without the flag that goes with the slug. A query can
        // join this family on the server label to show a name beside another metric, so the other
        // families need not carry it.
        const std::array labels{label, ExpositionLabel{"name", server.name}, ExpositionLabel{"host", server.host},
                                ExpositionLabel{"group", server.group}};
        writer.sample("quellary_status_server_info", labels, 1);
    });
    return out.str();
}

} // namespace quellary::status
