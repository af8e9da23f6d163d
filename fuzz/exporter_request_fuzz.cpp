// A /probe request's target, scrape timeout and the exporter's --allow values. Input: lines; the
// first holds the target parameter's values (separated by tabs, none when the line is empty and
// no tab follows; a value that starts with "game=" is a value of the game parameter instead), the second the X-Prometheus-Scrape-Timeout-Seconds header ("-" alone: none),
// the rest --allow values. Properties, for any input:
// - the decision is 200, 400 or 403, with one printable line of reason exactly when not 200;
// - a target let through is the one given, at most 2,047 characters of letters, digits, hyphens
//   and full stops, so no output needs to escape it, and a dotted address or a plain host name;
// - the allow list lets it through exactly when a reference says it should, and a game host with
//   it; a game server let through is a readable host, or none for the target's own, on a port
//   from 1 to 65535;
// - the probe's total time is above zero and at least 0.5 s under the scrape timeout, and no step
//   limit is longer;
// - reading a listen address or the allow list never fails in any other way than saying so.
#include "app/exporter/exporter_metrics.h"
#include "app/exporter/landing_page.h"
#include "http/listen_address.h"
#include "app/exporter/probe_plan.h"
#include "app/exporter/probe_target.h"
#include "fuzz/fuzz_check.h"
#include "report/prometheus_exposition.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quellary;
using quellary::fuzz::require;

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = text.find(separator, start);
        parts.emplace_back(text.substr(start, stop == std::string_view::npos ? stop : stop - start));
        if (stop == std::string_view::npos)
            return parts;
        start = stop + 1;
    }
}

bool isOneLine(std::string_view text)
{
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return !text.empty();
}

bool isHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::string lowered(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (!lower.empty() && lower.back() == '.')
        lower.pop_back();
    return lower;
}

// The allow list, read the slow way: each comma-separated entry, trimmed, as a range or a name.
bool referenceAllows(const std::vector<std::string>& values, const std::string& target,
                     const std::optional<Ipv4Address>& address)
{
    bool anyEntry = false;
    for (const std::string& value : values) {
        for (std::string entry : split(value, ',')) {
            while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
                entry.erase(entry.begin());
            while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
                entry.pop_back();
            anyEntry = true;
            if (const std::optional<Ipv4Range> range = parseIpv4Range(entry)) {
                if (!address)
                    continue;
                const std::uint64_t size = std::uint64_t{1} << (32 - range->prefixLength);
                const auto number = [](const Ipv4Address& a) {
                    return (std::uint64_t{a[0]} << 24) | (std::uint64_t{a[1]} << 16) |
                        (std::uint64_t{a[2]} << 8) | a[3];
                };
                if (number(*address) / size == number(range->network) / size)
                    return true;
            } else if (lowered(entry) == lowered(target))
                return true;
        }
    }
    return !anyEntry;
}

// The header's seconds in milliseconds, read the slow way; -1 when it is not a plain number.
long double referenceMilliseconds(const std::string& header)
{
    const std::size_t point = header.find('.');
    long double value = 0;
    long double scale = 1;
    bool fraction = false;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (i == point) {
            fraction = true;
            continue;
        }
        const char c = header[i];
        if (c < '0' || c > '9')
            return -1;
        if (fraction) {
            scale /= 10;
            value += (c - '0') * scale;
        } else
            value = value * 10 + (c - '0');
    }
    return value * 1000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = split(input, '\n');

    ProbeQuery query;
    if (!lines[0].empty() || lines[0].find('\t') != std::string::npos) {
        for (std::string& value : split(lines[0], '\t')) {
            if (value.starts_with("game="))
                query.games.push_back(value.substr(5));
            else
                query.targets.push_back(std::move(value));
        }
    }
    if (lines.size() > 1 && lines[1] != "-")
        query.scrapeTimeout = lines[1];
    const std::vector<std::string> allowValues(lines.size() > 2 ? lines.begin() + 2 : lines.end(),
                                               lines.end());

    std::string allowError;
    const std::optional<AllowList> parsedAllow = AllowList::parse(allowValues, allowError);
    require(parsedAllow.has_value() != isOneLine(allowError),
            "the allow list reads, or says why in one line");
    const AllowList allow = parsedAllow.value_or(AllowList{});
    const std::vector<std::string> usedAllowValues = parsedAllow ? allowValues : std::vector<std::string>{};

    CheckLimits base;
    base.connectTimeout = std::chrono::milliseconds{21000};
    base.readTimeout = std::chrono::milliseconds{10000};
    const ProbePlan plan = planProbe(query, allow, base);

    require(plan.status == 200 || plan.status == 400 || plan.status == 403, "status is 200, 400 or 403");
    require(plan.probes() == plan.problem.empty(), "a reason exactly when refused");
    if (!plan.probes()) {
        require(isOneLine(plan.problem), "the reason is one printable line");
        require(plan.target.empty(), "a refused plan names no target");
    }
    if (plan.status == 403 || plan.probes()) {
        require(query.targets.size() == 1, "one target");
        const TargetReading reading = readTarget(query.targets.front());
        require(reading.acceptable(), "only readable targets reach the allow list");
        const bool targetAllowed = referenceAllows(usedAllowValues, query.targets.front(), reading.address);
        if (plan.probes() || query.games.empty())
            require(targetAllowed == plan.probes(), "the allow list agrees with the reference");
    }
    if (plan.probes() && !query.games.empty()) {
        require(query.games.size() == 1, "one game");
        const std::string& given = query.games.front();
        const std::string host = given.substr(0, given.find(':'));
        const TargetReading reading = readTarget(host);
        require(reading.acceptable(), "only a readable game host is probed");
        require(referenceAllows(usedAllowValues, host, reading.address), "the game host is allowed");
        require(plan.places.gameHost.empty() ? sameHostName(host, plan.target) : plan.places.gameHost == host,
                "the game host is the one given, or none for the target's own");
        require(plan.places.gamePort >= 1, "the game port is in range");
        require(given.find(':') != std::string::npos || plan.places.gamePort == kGameServerPort,
                "no port given is the usual one");
    }
    if (plan.status == 403 && !query.games.empty() && query.targets.size() == 1 &&
        referenceAllows(usedAllowValues, query.targets.front(), readTarget(query.targets.front()).address)) {
        const std::string& given = query.games.front();
        const std::string host = given.substr(0, given.find(':'));
        require(!referenceAllows(usedAllowValues, host, readTarget(host).address),
                "an allowed target is refused only for its game host");
    }
    if (query.games.empty())
        require(plan.places.gameHost.empty() && plan.places.gamePort == kGameServerPort, "no game: the usual one");
    if (plan.probes()) {
        const std::string& target = plan.target;
        require(target == query.targets.front(), "the target probed is the one given");
        require(!target.empty() && target.size() <= kMaxTargetLength, "target length within limits");
        for (const char c : target)
            require(isHostCharacter(c), "target holds only host name characters");
        require(escapeHtml(target) == target && escapedLabelValue(target) == target,
                "target needs no escaping");
        const TargetReading reading = readTarget(target);
        require(reading.address.has_value() == (literalAddressOf(target).has_value()),
                "an address exactly when the check reads one");
        require(reading.address.has_value() || isPlainHostName(target), "a name otherwise");

        const auto total = plan.limits.totalTimeout;
        require(plan.limits.connectTimeout.count() > 0 && plan.limits.readTimeout.count() > 0,
                "steps have time");
        if (query.scrapeTimeout) {
            const long double scrape = referenceMilliseconds(*query.scrapeTimeout);
            require(total.count() > 0, "a scrape timeout bounds the probe");
            // The reference's decimal fractions are a little off; a microsecond covers that.
            require(static_cast<long double>(total.count()) <= scrape - 500 + 0.001L,
                    "0.5 s of the scrape is kept back");
            require(plan.limits.connectTimeout <= total && plan.limits.readTimeout <= total,
                    "no step outlasts the total");
        } else
            require(total.count() == 0, "no total without a scrape timeout");
    }

    if (const std::optional<ListenAddress> address = parseListenAddress(lines[0]))
        require(address->port >= 0 && address->port <= 65535 && !address->host.empty(),
                "listen address in range");
    return 0;
}
