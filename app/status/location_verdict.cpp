/*
 * Merges the last checks of one server from several locations into a single state by vote. It
 * first finds the newest check time, then sorts each check into silent or counted, and finally
 * compares the failing votes with the quorum. Silent locations stay in the result but add no vote.
 */
#include "app/status/location_verdict.h"

#include <algorithm>

namespace quellary::status {

LocationVerdict verdictOf(std::vector<LocationCheck> checks, std::int64_t now, const VerdictRules& rules)
{
    LocationVerdict verdict;
    std::sort(checks.begin(), checks.end(),
              [](const LocationCheck& a, const LocationCheck& b) { return a.location < b.location; });
    std::int64_t newest = 0;
    for (const LocationCheck& check : checks)
        newest = std::max(newest, std::min(check.time, now + kClockMarginSeconds));
    // With 60-second intervals and a newest check at 1000, this is 1000 - 180 - 10 = 810: a check
    // at 810 still counts, one at 809 is silent.
    const std::int64_t countedFrom = newest - kCountedIntervals * rules.intervalSeconds - kClockMarginSeconds;

    int down = 0;
    int partial = 0;
    int up = 0;
    int degraded = 0;
    bool maintenance = false;
    bool notDone = false;
    std::vector<std::string> failing;
    for (LocationCheck& check : checks) {
        LocationStatus status;
        status.silent = check.time < countedFrom;
        if (!status.silent) {
            switch (check.state) {
            case ServerState::Down: ++down; break;
            case ServerState::Partial: ++partial; break;
            case ServerState::Up: ++up; break;
            case ServerState::Degraded: ++degraded; break;
            case ServerState::Maintenance: maintenance = true; break;
            case ServerState::NotDone: notDone = true; break;
            case ServerState::Unknown: break;
            }
            if (countsAsDown(check.state))
                failing.push_back(check.location);
        }
        // Moved only now, because the steps above still read the check.
        status.check = std::move(check);
        verdict.locations.push_back(std::move(status));
    }

    verdict.voters = down + partial + up + degraded;
    // The default is a strict majority: 2 of 3 voters, 3 of 4. One down and one partial out of 3
    // therefore make the verdict partial, not down.
    verdict.quorum = rules.quorum ? *rules.quorum : verdict.voters / 2 + 1;
    if (verdict.voters == 0)
        verdict.state = maintenance ? ServerState::Maintenance : notDone ? ServerState::NotDone : ServerState::Unknown;
    else if (down >= verdict.quorum)
        verdict.state = ServerState::Down;
    else if (down + partial >= verdict.quorum)
        verdict.state = ServerState::Partial;
    else {
        // A single up vote outweighs the slow ones. One down and two degraded out of 3 give
        // degraded, with the first location in unreachableFrom.
        verdict.state = up > 0 || degraded == 0 ? ServerState::Up : ServerState::Degraded;
        verdict.unreachableFrom = std::move(failing);
    }
    return verdict;
}

} // namespace quellary::status
