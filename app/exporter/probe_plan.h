#pragma once

#include "app/exporter/allow_list.h"
#include "check/game_chronicle.h"
#include "check/host_check.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellary {

// The time Prometheus's scrape timeout keeps back for the answer to travel.
inline constexpr std::chrono::milliseconds kScrapeTimeoutOffset{500};

// What the scrape timeout leaves for a probe.
struct ProbeBudget {
    // The longest a probe may take; none when Prometheus did not say (the steps' own limits hold).
    std::optional<std::chrono::milliseconds> total;
    // Why the header cannot be used, as one line for the client; empty when it can.
    std::string_view problem;
};

// Reads the X-Prometheus-Scrape-Timeout-Seconds header (seconds, decimals allowed, as Prometheus
// writes them) and keeps kScrapeTimeoutOffset back, rounding down to whole milliseconds, so the
// probe never outlasts the scrape. No header gives no total; a text that is no plain number, or
// a timeout of kScrapeTimeoutOffset or less, gives a problem.
ProbeBudget probeBudget(const std::optional<std::string_view>& scrapeTimeoutHeader);

// Every value of the target parameter in a request's query text (what follows "?"), in order,
// repeats kept. Parameters are split at "&" and at ";" (both are separators to some readers),
// names and values are percent-decoded and "+" is a blank.
std::vector<std::string> targetsOfQuery(std::string_view query);
// Every value of the parameter name, read as targetsOfQuery reads target.
std::vector<std::string> parameterValuesOfQuery(std::string_view query, std::string_view name);

// What a /probe request asked for, as the HTTP layer found it.
struct ProbeQuery {
    std::vector<std::string> targets;         // every value of the target parameter, decoded
    std::optional<std::string> scrapeTimeout; // the X-Prometheus-Scrape-Timeout-Seconds header
    std::vector<std::string> gameHandshakes = {}; // every value of the game_handshake parameter
    std::vector<std::string> loginPorts = {};     // every value of the login_port parameter
    std::vector<std::string> games = {};          // every value of the game parameter
};

// What the exporter does with a /probe request.
struct ProbePlan {
    // 200: probe target; 400: a bad request; 403: a target the allow list does not hold.
    int status = 200;
    std::string_view problem; // one line for the client when status is not 200
    std::string target;       // the host text to check
    CheckLimits limits;       // the probe's limits: base, with the scrape's total (0 for none)
    std::optional<GameHandshake> gameHandshake; // game_handshake=CHRONICLE[:PROTOCOL], if given
    ServerPlaces places; // login_port=PORT and game=HOST[:PORT], where given

    bool probes() const { return status == 200; }
};

// Decides a /probe request: exactly one target, readable by readTarget, allowed by allow, a
// usable scrape timeout, at most one game_handshake, naming a known chronicle, at most one
// login_port, and at most one game, whose host readTarget reads and allow allows as a target. base gives the connect and read limits; no step limit of the plan is
// longer than its total.
ProbePlan planProbe(const ProbeQuery& query, const AllowList& allow, const CheckLimits& base);

} // namespace quellary
