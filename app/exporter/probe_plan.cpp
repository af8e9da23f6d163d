/*
 * Decides from a /probe request's parameters and scrape timeout whether to probe, and with which
 * host, ports and limits. parameterValuesOfQuery collects every value of a parameter, so that
 * planProbe can refuse repeats instead of silently picking one. planProbe then checks the form of
 * each input, answering 400 for the first bad one, and consults the allow list last, answering
 * 403. Only a plan that passes everything gets a target and time limits cut to the scrape's
 * budget.
 */
#include "app/exporter/probe_plan.h"

#include "app/exporter/probe_target.h"
#include "text/percent_decoding.h"

#include <algorithm>
#include <cstdint>

namespace quellary {
namespace {

// Enough for any timeout a person would write; longer texts are refused, not read.
constexpr std::size_t kMaxWholeDigits = 9;
// Digits beyond the third are checked but do not count; this only bounds how long a text is
// accepted.
constexpr std::size_t kMaxFractionDigits = 20;

// Takes ASCII digits only, whatever the locale, and is defined for negative char values too,
// unlike std::isdigit.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "12", "9.5", "0.25": milliseconds, rounded down. Nothing for any other text.
std::optional<std::int64_t> millisecondsOfSeconds(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // At least one digit must stand before the point, so ".5", "-1" and an empty text give
    // nothing. Nine digits times 1000 stay far within 64 bits.
    if (whole.empty() || whole.size() > kMaxWholeDigits || !std::all_of(whole.begin(), whole.end(), isDigit))
        return std::nullopt;
    // "5." is refused for its empty fraction, and "1.2.3" because the second point lands in the
    // fraction.
    if (point != std::string_view::npos &&
        (fraction.empty() || fraction.size() > kMaxFractionDigits ||
         !std::all_of(fraction.begin(), fraction.end(), isDigit)))
        return std::nullopt;
    std::int64_t milliseconds = 0;
    for (const char c : whole)
        milliseconds = milliseconds * 10 + (c - '0');
    milliseconds *= 1000;
    // The first fraction digit is worth 100 ms, the next 10, then 1; after that scale is 0 and the
    // loop ends. "0.25" gives 200 + 50 = 250, and "1.2345" gives 1234.
    std::int64_t scale = 100;
    for (std::size_t i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10)
        milliseconds += (fraction[i] - '0') * scale;
    return milliseconds;
}

} // namespace

// Splits before decoding, so an encoded separator inside a value does not end it. Names are
// compared decoded, and only the first "=" divides name from value: for "game", "game=a=b;game"
// gives "a=b" and an empty string.
std::vector<std::string> parameterValuesOfQuery(std::string_view query, std::string_view name)
{
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t stop = std::min(query.find_first_of("&;", start), query.size());
        const std::string_view parameter = query.substr(start, stop - start);
        const std::size_t equals = parameter.find('=');
        if (formDecoded(parameter.substr(0, equals)) == name)
            values.push_back(equals == std::string_view::npos
                                 ? std::string()
                                 : formDecoded(parameter.substr(equals + 1)));
        // When no separator is left, stop is the query's size, so this steps past the end and the
        // loop finishes.
        start = stop + 1;
    }
    return values;
}

std::vector<std::string> targetsOfQuery(std::string_view query)
{
    return parameterValuesOfQuery(query, "target");
}

// Has three outcomes: no header gives neither total nor problem, a bad or too short one gives a
// problem, and otherwise the total is the header's time less the offset. Equality is refused too,
// so a total is at least 1 ms.
ProbeBudget probeBudget(const std::optional<std::string_view>& scrapeTimeoutHeader)
{
    if (!scrapeTimeoutHeader)
        return {};
    const std::optional<std::int64_t> milliseconds = millisecondsOfSeconds(*scrapeTimeoutHeader);
    if (!milliseconds)
        return {std::nullopt, "X-Prometheus-Scrape-Timeout-Seconds is not a number of seconds"};
    if (*milliseconds <= kScrapeTimeoutOffset.count())
        return {std::nullopt,
                "the scrape timeout leaves no time to probe: it must be longer than 0.5 seconds"};
    return {std::chrono::milliseconds{*milliseconds} - kScrapeTimeoutOffset, {}};
}

ProbePlan planProbe(const ProbeQuery& query, const AllowList& allow, const CheckLimits& base)
{
    ProbePlan plan;
    plan.limits = base;
    // Zero stands for no total limit; startProbe then works out its deadline from the other
    // limits.
    plan.limits.totalTimeout = std::chrono::milliseconds{0};
    // Clears what earlier steps already stored, so a good login_port does not linger in a plan
    // refused for its game.
    const auto refuse = [&plan](int status, std::string_view problem) {
        plan.status = status;
        plan.problem = problem;
        plan.target.clear();
        plan.gameHandshake.reset();
        plan.places = {};
        return plan;
    };

    if (query.targets.size() > 1)
        return refuse(400, "give one target per request");
    const std::string_view target = query.targets.empty() ? std::string_view{} : query.targets.front();
    const TargetReading reading = readTarget(target);
    if (!reading.acceptable())
        return refuse(400, reading.problem);

    const ProbeBudget budget = probeBudget(
        query.scrapeTimeout ? std::optional<std::string_view>(*query.scrapeTimeout) : std::nullopt);
    if (!budget.problem.empty())
        return refuse(400, budget.problem);

    if (query.gameHandshakes.size() > 1)
        return refuse(400, "give one game_handshake per request");
    if (!query.gameHandshakes.empty()) {
        plan.gameHandshake = parseGameHandshake(query.gameHandshakes.front());
        if (!plan.gameHandshake)
            return refuse(400, "game_handshake: expected CHRONICLE or CHRONICLE:PROTOCOL, a chronicle such as "
                               "interlude or high-five (see quellary-exporter's man page)");
    }

    if (query.loginPorts.size() > 1)
        return refuse(400, "give one login_port per request");
    if (!query.loginPorts.empty()) {
        const std::optional<std::uint16_t> port = portOf(query.loginPorts.front());
        if (!port)
            return refuse(400, "login_port: expected a port number from 1 to 65535");
        plan.places.loginPort = *port;
    }

    if (query.games.size() > 1)
        return refuse(400, "give one game per request");
    std::optional<TargetReading> gameReading;
    if (!query.games.empty()) {
        std::string error;
        const std::optional<HostAndPort> game = hostAndPortOf(query.games.front(), kGameServerPort, error);
        if (game)
            gameReading = readTarget(game->host);
        // gameReading is set exactly when game is, so the order of this test keeps an empty one
        // from being read.
        if (!game || !gameReading->acceptable())
            return refuse(400, "game: expected HOST or HOST:PORT, the host a plain host name or a dotted-decimal "
                               "IPv4 address, the port a number from 1 to 65535");
        // The game server on the target's own host keeps the short form.
        if (!sameHostName(game->host, target))
            plan.places.gameHost = game->host;
        // Set even when the host is left out: for target h, "game=h:7778" leaves gameHost empty
        // and changes just the port.
        plan.places.gamePort = game->port;
    }

    // Comes after all the form checks, so a malformed request gets 400 even for a forbidden
    // target. A non-empty gameHost implies that gameReading was filled above.
    if (!allow.allows(target, reading.address))
        return refuse(403, "target is not allowed by this exporter's --allow list");
    // Both addresses the probe connects to must be allowed.
    if (!plan.places.gameHost.empty() && !allow.allows(plan.places.gameHost, gameReading->address))
        return refuse(403, "game is not allowed by this exporter's --allow list");

    plan.target = target;
    // No single step may outlast the whole: with a total of 9500 ms, a connect limit of 21000 and
    // a read limit of 10000 both become 9500. Shorter limits stay as they are.
    if (budget.total) {
        plan.limits.totalTimeout = *budget.total;
        plan.limits.connectTimeout = std::min(plan.limits.connectTimeout, *budget.total);
        plan.limits.readTimeout = std::min(plan.limits.readTimeout, *budget.total);
    }
    return plan;
}

} // namespace quellary
