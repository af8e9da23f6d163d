#pragma once

#include "app/status/history_store.h"

#include <cstdint>
#include <optional>
#include <string>

// Checks as the service hands them to history, for the tests of the stores.
namespace quellary::status::history_checks {

inline constexpr std::int64_t kDay = 86400;
// A Monday noon, UTC; days are numbered from it in these tests.
inline constexpr std::int64_t kNow = 1'797'249'600;
inline constexpr std::int64_t kToday = kNow / kDay;

inline StoredCheck checkAt(const std::string& slug, std::int64_t time, ServerState state,
                           std::optional<double> latency = std::nullopt, std::string reason = {})
{
    StoredCheck check;
    check.slug = slug;
    check.time = time;
    check.localDay = time / kDay;
    check.state = state;
    check.latencySeconds = latency;
    check.reason = std::move(reason);
    check.spanSeconds = 60;
    return check;
}

} // namespace quellary::status::history_checks
