/*
 * Builds repeatable status data for pages to be drawn from. sampleOverview() chooses a state for a
 * server from its index, and the login and game texts, latency, 90 days of history and locations
 * then follow from that state, so the state must be final before the rest is filled in.
 * sampleDetail() takes one of the finished summaries and derives response curves, incidents and a
 * log from it. The random parts come from a generator seeded by the index or by text lengths, and
 * the clock is the now passed in, so equal arguments give equal data.
 */
#include "tests/status/sample_status.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace quellary::testkit {
namespace {

using namespace status;

// A small deterministic generator (xorshift), so that every run draws the same pages.
class Draw {
public:
    // Xorshift can never leave state 0, so the + 1 matters: seed 0 starts from state 1.
    explicit Draw(std::uint64_t seed)
        : m_state(seed * 0x9E3779B97F4A7C15ull + 1)
    {
    }
    // Gives a number from 0 up to but not including 1: the shift by 11 keeps the top 53 bits, as
    // many as a double holds exactly, and the divisor is 2 to the power 53.
    double unit()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<double>(m_state >> 11) / 9007199254740992.0;
    }

private:
    std::uint64_t m_state;
};

// The empty first entry stands for servers without a group; the last one carries characters that
// HTML must escape.
constexpr const char* kGroups[] = {"", "Europe", "North America", "Asia <Pacific> & \"Oceania\""};
constexpr const char* kNames[] = {"Aden",    "Giran",   "Oren",   "Goddard", "Rune",   "Schuttgart",
                                  "Heine",   "Dion",    "Gludio", "Innadril", "Talking Island"};

} // namespace

StatusOverview sampleOverview(std::size_t serverCount, std::int64_t now)
{
    StatusOverview overview;
    overview.intervalSeconds = 60;
    overview.generatedAt = now;
    overview.timeZone = "UTC";
    for (std::size_t i = 0; i < serverCount; ++i) {
        // A generator per server: how many numbers one server draws does not shift the values of
        // the next.
        Draw draw(i + 7);
        ServerSummary server;
        // The eleven names repeat, and the number keeps them apart: index 0 is "Aden x1", index 11
        // is "Aden x12".
        server.name = std::string(kNames[i % std::size(kNames)]) + " x" + std::to_string(i + 1);
        server.host = "l2-" + std::to_string(i + 1) + ".example.net";
        // Blocks of ten: indexes 0 to 9 have no group, 10 to 19 are in Europe, and from 40 on the
        // round starts again without a group.
        server.group = kGroups[i / 10 % std::size(kGroups)];
        // Hostile texts: they must come out as text, never as markup.
        if (i == 21)
            server.name = "<script>alert(1)</script> \"Quoted\" & 'single'";
        // The bytes FF and FE occur nowhere in valid UTF-8, and E9 followed by a plain letter is
        // no valid sequence either.
        if (i == 22)
            server.name = std::string("Latin-1 \xE9t\xE9 \xFF\xFE bytes");
        if (i == 23)
            server.host = "<img src=x onerror=alert(2)>.example.net";
        if (i == 25)
            server.host = "a-very-long-host-name-without-any-break-at-all.lineage2-private-servers.example.net";
        server.slug = "server-" + std::to_string(i + 1);

        // The last digit of the index picks the state. Digit 8 alternates: 8 and 28 are in
        // maintenance, 18 and 38 are up.
        switch (i % 10) {
        case 3: server.state = ServerState::Down; break;
        case 5: server.state = ServerState::Partial; break;
        case 7: server.state = ServerState::Degraded; break;
        case 8: server.state = i % 20 == 8 ? ServerState::Maintenance : ServerState::Up; break;
        default: server.state = ServerState::Up;
        }
        // In longer lists the last two servers override the switch: of 13 servers, index 12 is
        // Unknown and index 11 NotDone. This has to happen before the fields below are derived
        // from the state.
        if (i + 1 == serverCount && serverCount > 12)
            server.state = ServerState::Unknown;
        if (i + 2 == serverCount && serverCount > 12)
            server.state = ServerState::NotDone;

        const bool loginUp = server.state == ServerState::Up || server.state == ServerState::Degraded;
        switch (server.state) {
        case ServerState::Up:
        case ServerState::Degraded:
            server.login = "greeting read";
            server.game = "accepted";
            server.loginState = server.gameState = "answered";
            break;
        case ServerState::Partial:
            server.login = "greeting read";
            server.game = "refused";
            server.loginState = "answered";
            server.gameState = "refused";
            break;
        case ServerState::Down:
        case ServerState::Maintenance:
            server.login = "timed out";
            server.game = "timed out";
            server.loginState = server.gameState = "timed_out";
            break;
        case ServerState::NotDone:
            server.login = "not done: no free socket";
            server.game = "not done";
            server.loginState = server.gameState = "not_done";
            break;
        // A server not checked yet keeps its default texts.
        case ServerState::Unknown: break;
        }
        // A partial server has a latency too, since its login server answered. Degraded ones get
        // 1.4 to 2.4 seconds, the others 0.02 to 0.14.
        if (loginUp || server.state == ServerState::Partial) {
            server.latencySeconds = server.state == ServerState::Degraded ? 1.4 + draw.unit() : 0.02 + draw.unit() * 0.12;
            server.greetingForm = i % 3 == 0 ? "plain" : "encrypted";
            server.protocolRevision = i % 3 == 0 ? 0x785A : 0xC621;
        }
        // The cast cuts off the fraction, so the last check is 0 to 59 seconds old.
        if (server.state != ServerState::Unknown)
            server.lastCheck = now - static_cast<std::int64_t>(draw.unit() * 60);

        // How often a day has an outage: often for the servers that are down now, now and then for the others.
        const double quality = i % 10 == 3 ? 0.75 : (i % 4 == 0 ? 0.97 : 0.9);
        int counted = 0;
        // Runs from the oldest day to today, so days.back() is today; the averages below rely on
        // that order.
        for (int day = 89; day >= 0; --day) {
            DaySummary summary;
            summary.day = static_cast<std::int32_t>((now - static_cast<std::int64_t>(day) * 86400) / 86400);
            // The day is still added, but without an uptime, so the list keeps its 90 entries and
            // the averages skip it. Server 0 has such a gap 40 days back.
            if (server.state == ServerState::Unknown || (i == 0 && day == 40)) {
                server.days.push_back(summary);
                continue;
            }
            double roll = draw.unit();
            double uptime = 1.0;
            // The servers down or partial now lose part of today.
            if (day == 0 && (server.state == ServerState::Down || server.state == ServerState::Partial))
                roll = 1.0;
            if (roll > quality) {
                // A roll above 0.985 costs up to half the day, a lower one at most 4 percent. One
                // or two incidents go with it.
                uptime = 1.0 - draw.unit() * (roll > 0.985 ? 0.5 : 0.04);
                summary.incidents = 1 + static_cast<int>(draw.unit() * 2);
            }
            summary.uptime = uptime;
            // An uptime of 0.75 gives 21600 seconds down.
            summary.downSeconds = static_cast<std::int64_t>((1.0 - uptime) * 86400);
            server.days.push_back(summary);
            ++counted;
            if (day == 0)
                server.uptime[0] = uptime; // a rough stand-in for the last 24 hours
        }
        // Without a counted day the averages would divide zero by zero, so the uptimes stay unset.
        // Otherwise at most the day 40 back is missing, and no divisor below can be 0.
        if (counted > 0) {
            double week = 0, month = 0, quarter = 0;
            int weekDays = 0, monthDays = 0, quarterDays = 0;
            for (std::size_t d = 0; d < server.days.size(); ++d) {
                if (!server.days[d].uptime)
                    continue;
                // Today is the last entry and has age 0, so ages 0 to 6 make the week and 0 to 29
                // the month.
                const std::size_t age = server.days.size() - 1 - d;
                const double u = *server.days[d].uptime;
                // The comma keeps sum and count in one statement; in the two lines below, the if
                // without braces therefore covers both.
                quarter += u, ++quarterDays;
                if (age < 30)
                    month += u, ++monthDays;
                if (age < 7)
                    week += u, ++weekDays;
            }
            server.uptime[1] = week / weekDays;
            server.uptime[2] = month / monthDays;
            server.uptime[3] = quarter / quarterDays;
        }
        // Where it is checked from: frankfurt alone, or three places for every fourth server, one
        // of which cannot reach some of them and one of which has gone silent for others.
        if (server.state != ServerState::Unknown && server.lastCheck) {
            const std::int64_t at = *server.lastCheck;
            server.locations.push_back({{"frankfurt", at, server.state, server.latencySeconds}, false});
            // Indexes 1, 5, 9 and so on. Of these, 1, 9 and 17 may be unreachable from moscow,
            // while 5, 17 and 29 are silent from the third place.
            if (i % 4 == 1) {
                const bool unreachable = i % 8 == 1 && countsAsUp(server.state);
                server.locations.push_back(
                    {{"moscow", at - 3, unreachable ? ServerState::Down : server.state,
                      unreachable ? std::nullopt : std::optional(server.latencySeconds.value_or(0.05) * 1.8)},
                     false});
                const bool silent = i % 12 == 5;
                // A silent place last reported two hours before frankfurt and still shows the
                // server's state; the flag at the end marks it as silent.
                server.locations.push_back({{"são paulo", silent ? at - 7200 : at + 2, server.state,
                                             std::optional(server.latencySeconds.value_or(0.05) * 3.1)},
                                            silent});
                if (unreachable)
                    server.unreachableFrom = {"moscow"};
            }
        }
        overview.servers.push_back(std::move(server));
    }
    return overview;
}

ServerDetail sampleDetail(const ServerSummary& server, int intervalSeconds, std::int64_t now)
{
    ServerDetail detail;
    detail.summary = server;
    // Seeded from text lengths: slug "server-1" and name "Aden x1" give 8 * 31 + 7 = 255. Servers
    // with the same lengths get the same noise.
    Draw draw(server.slug.size() * 31 + server.name.size());
    const double base = server.latencySeconds.value_or(0.05);
    // A server not checked yet has no response times.
    for (std::int64_t t = now - 86400; server.lastCheck && t <= now; t += intervalSeconds) {
        if (t > now - 5 * 3600 && t < now - 4 * 3600)
            continue; // an hour without answers: the line breaks there
        // A slow swing of 30 percent either way, which repeats after about 9.4 hours.
        const double wave = 0.3 * std::sin(static_cast<double>(t) / 5400.0);
        detail.responsesDay.push_back({t, base * (1.0 + wave + draw.unit() * 0.12)});
    }
    for (std::int64_t t = now - 7 * 86400; server.lastCheck && t <= now; t += 1800)
        detail.responsesWeek.push_back({t, base * (1.0 + 0.2 * std::sin(static_cast<double>(t) / 43200.0) + draw.unit() * 0.1)});

    // A line per location where there are several, each of its own height.
    if (server.locations.size() > 1) {
        // Three locations get the factors 1.0, 1.9 and 2.8, so their lines do not lie on top of
        // each other.
        double factor = 1.0;
        for (const LocationStatus& location : server.locations) {
            LocationResponses line{location.check.location, detail.responsesDay};
            for (ResponsePoint& point : line.points)
                point.seconds *= factor;
            detail.locationResponsesDay.push_back(line);
            // The first push_back stored a copy, so line can be reused; fresh points replace the
            // scaled ones, and the factor is not applied twice.
            line.points = detail.responsesWeek;
            for (ResponsePoint& point : line.points)
                point.seconds *= factor;
            detail.locationResponsesWeek.push_back(std::move(line));
            factor += 0.9;
        }
    }

    // The open incident has no end and goes in first, which keeps the list ordered from newest to
    // oldest.
    if (server.state == ServerState::Down)
        detail.incidents.push_back({now - 2 * 3600 - 17 * 60, std::nullopt, ServerState::Down,
                                    "Login server: connection timed out <after 5 s> & \"no answer\""});
    detail.incidents.push_back({now - 3 * 86400 - 3600, now - 3 * 86400 - 3600 + 754, ServerState::Partial,
                                "Game server: connection refused"});
    detail.incidents.push_back({now - 40 * 86400, now - 40 * 86400 + 3 * 3600 + 120, ServerState::Down,
                                "Login server: host unreachable"});

    detail.lastLog = {"Checking status of the Lineage II server on host \"" + server.host + "\"", "",
                      "Checking login server...", "Login server seems to be online",
                      "Server replied with 11 bytes of data",
                      "Data: 0x0B 0x00 0x5A 0x78 0x00 0x00 0x21 0xC6 0x00 0x00 0x00", "",
                      "Checking game server..."};
    // The log's start is shared; its end is a refusal for a partial server and the online line for
    // any other state.
    if (server.state == ServerState::Partial) {
        for (const char* line : {"Connection failed, game server offline or unreachable", "", "Error message:",
                                 "Connection refused", ""})
            detail.lastLog.emplace_back(line);
    } else {
        detail.lastLog.emplace_back("Game server seems to be online");
        detail.lastLog.emplace_back("");
    }
    return detail;
}

} // namespace quellary::testkit
