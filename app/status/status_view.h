#pragma once

#include "app/status/language/texts.h"
#include "app/status/page_extras.h"
#include "app/status/server_states.h"
#include "check/server_places.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellary::status {

// The periods that uptime is given for, in this order everywhere.
enum class UptimePeriod { Day, Week, Month, Quarter };
inline constexpr std::array<UptimePeriod, 4> kUptimePeriods{UptimePeriod::Day, UptimePeriod::Week,
                                                            UptimePeriod::Month, UptimePeriod::Quarter};
// "24h", "7d", "30d", "90d" (in English; Texts::tr gives them in others).
std::string_view periodName(UptimePeriod period);

// One day of a server's history, in the service's time zone. 90 of them for each of thousands of
// servers are kept, so it holds numbers only (32 bytes); the date's text is made when drawn.
struct DaySummary {
    std::int32_t day = 0;          // days since 1970-01-01
    std::optional<double> uptime;  // 0..1; none when no check of that day counts
    std::int32_t incidents = 0;    // outages that started that day
    std::int32_t downSeconds = 0;  // time not up that day (at most a day of 25 hours), maintenance and not-done left out
};

// "2026-12-16" for a day number (days since 1970-01-01).
std::string dateOfDay(std::int64_t day);

// One outage: from the first check that was not up to the next that was.
struct Incident {
    std::int64_t start = 0;             // Unix seconds
    std::optional<std::int64_t> end;    // none while it goes on
    ServerState state = ServerState::Down; // the worst state seen during it
    std::string reason;                 // the first failure's message
};

// One login greeting's time, for the response chart.
struct ResponsePoint {
    std::int64_t time = 0; // Unix seconds
    double seconds = 0;    // connect plus greeting
};

// A location's greeting times, for its line of the response chart.
struct LocationResponses {
    std::string location; // empty: this instance's
    std::vector<ResponsePoint> points;
};

// The game probe's handshake at a server's last check, in the words and names of the check's.
struct HandshakeSummary {
    std::string chronicle;             // the chronicle spoken, e.g. "interlude"
    std::int32_t protocol = 0;         // the protocol number sent
    std::string result;                // "accepted", "closed_silently", …
    std::string verdict;               // "healthy", "wrong_chronicle", "not_answered"
    std::string message;               // the result in words
    std::size_t answerBytes = 0;       // how many bytes came, the whole frame at most
    std::optional<int> resultByte;     // of a key packet or the short refusal
};

// One location's last check of a server.
struct LocationCheck {
    std::string location;
    std::int64_t time = 0; // Unix seconds, by the checking machine's clock
    ServerState state = ServerState::Unknown;
    std::optional<double> latencySeconds; // the greeting's connect plus read, when it was read
    bool operator==(const LocationCheck&) const = default;
};

// A location as a server's pages show it: its last check, and whether the verdict counts it.
struct LocationStatus {
    LocationCheck check;
    bool silent = false; // no check of it within the last 3 intervals: left out since check.time
};

// One server as the overview, the badges and the API show it.
struct ServerSummary {
    std::string slug;
    std::string name;
    std::string host;
    ServerPlaces places; // where its login and game servers are checked, beside host
    std::string group; // empty: no group
    ServerState state = ServerState::Unknown;
    std::string login;                   // the login server's result in words
    std::string game;                    // the game server's result in words
    std::string loginState;              // the login server's state: "answered", "refused", "timed_out", …
    std::string gameState;               // the game server's; both empty before the first check
    std::optional<HandshakeSummary> gameHandshake; // when the last check's game probe sent one
    std::string warning;                 // what is wrong although the server counts as up; empty: nothing
    std::optional<double> latencySeconds; // the last greeting's connect plus read
    std::array<std::optional<double>, 4> uptime; // by kUptimePeriods; none without counted checks
    std::vector<DaySummary> days;        // the last 90 days, oldest first, today last
    std::string greetingForm;            // e.g. "encrypted"; empty when none was read
    std::optional<std::uint32_t> protocolRevision;
    std::optional<std::int64_t> lastCheck; // Unix seconds
    bool historyUnavailable = false;       // uptime and days could not be read: not zeros, unknown
    // Where it is checked from, by name, this instance's among them; state is their verdict.
    std::vector<LocationStatus> locations;
    std::vector<std::string> unreachableFrom; // the locations that see it failing while it is up
};

// One server's own page.
struct ServerDetail {
    ServerSummary summary;
    std::vector<ResponsePoint> responsesDay;  // the last 24 hours, oldest first
    std::vector<ResponsePoint> responsesWeek; // the last 7 days, oldest first (may be averaged)
    // With several locations in history, in place of the two above: a line per location, by name.
    std::vector<LocationResponses> locationResponsesDay;
    std::vector<LocationResponses> locationResponsesWeek;
    std::vector<Incident> incidents;          // newest first
    std::vector<std::string> lastLog;         // the last check's log, as the window writes it
    bool historyUnavailable = false;          // responses or incidents could not be read
    std::shared_ptr<const PageExtras> extras; // none: plainPageExtras()
};

// Every server, for the overview.
struct StatusOverview {
    std::vector<ServerSummary> servers; // in the configuration's order
    int intervalSeconds = 60;           // the pages refresh this often
    std::int64_t generatedAt = 0;       // Unix seconds
    std::string timeZone;               // the zone that days are counted in, e.g. "UTC"
    Language language = Language::English; // the configured one: for browsers that ask for none of the pages'
    std::shared_ptr<const PageExtras> extras; // the title, notices and windows; none: plainPageExtras()
};

// The newest incidents of some servers, for a feed.
struct ServerIncidents {
    std::string slug;
    std::vector<Incident> incidents; // newest first
};
struct FeedHistory {
    std::vector<ServerIncidents> servers;
    bool unavailable = false; // some could not be read
};

} // namespace quellary::status
