/*
 * Turns the stream of one server's check results into few alerts. goodness reduces a state to
 * good, failing or not counted; take notes at which counted checks the two alternate and decides
 * about flapping first. Only a server that is not flapping reaches takeSteady, which compares the
 * run of failures with m_after. Both share m_raised, the failing level already reported, which
 * silences repeats.
 */
#include "app/status/alert_rules.h"

#include "app/status/server_states.h"

#include <algorithm>

namespace quellary::status {

namespace {

// Good (up, degraded), failing (down, partial), or left out (none).
std::optional<bool> goodness(ServerState state)
{
    switch (stateFacts(state).count) {
    case StateCount::Up: return true;
    case StateCount::Down: return false;
    case StateCount::None: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::string_view alertKindName(AlertKind kind)
{
    switch (kind) {
    case AlertKind::Down: return "down";
    case AlertKind::Partial: return "partial";
    case AlertKind::Recovered: return "recovered";
    case AlertKind::Flapping: return "flapping";
    case AlertKind::Settled: return "settled";
    }
    return "down";
}

void AlertRule::setAfter(int after)
{
    m_after = std::max(after, 1);
    // An after of 2 gives 10 checks, an after of 3 gives 12.
    m_window = std::max(kShortestWindow, 4 * m_after);
}

std::optional<AlertKind> AlertRule::take(ServerState state)
{
    const std::optional<bool> good = goodness(state);
    if (!good)
        return std::nullopt;
    ++m_counted;
    if (m_lastGood && *m_lastGood != *good) {
        std::rotate(m_changes.rbegin(), m_changes.rbegin() + 1, m_changes.rend());
        m_changes[0] = m_counted;
        m_changesSeen = std::min(m_changesSeen + 1, kFlappingChanges);
    }
    m_lastGood = good;
    m_failedInARow = *good ? 0 : m_failedInARow + 1;

    // The window holds the checks (m_counted - m_window, m_counted]; a change at check i is
    // within it when check i - 1 is too.
    const auto inWindow = [this](std::uint64_t change) { return change + m_window > m_counted + 1; };
    if (m_flapping) {
        // With a window of 10 and the last change at check 5, checks 5 to 14 agree: at check 14, 5
        // + 10 no longer exceeds 15, and the server has settled.
        if (inWindow(m_changes[0]))
            return std::nullopt;
        m_flapping = false;
        // "Settled" has told the outcome, so m_raised is set to match; otherwise takeSteady would
        // report it again.
        if (*good)
            m_raised.reset();
        else
            m_raised = state == ServerState::Down ? AlertKind::Down : AlertKind::Partial;
        return AlertKind::Settled;
    }
    if (m_changesSeen == kFlappingChanges && inWindow(m_changes[kFlappingChanges - 1])) {
        m_flapping = true;
        return AlertKind::Flapping;
    }
    return takeSteady(state);
}

std::optional<AlertKind> AlertRule::takeSteady(ServerState state)
{
    // take has already returned for states that do not count, so there is a value to read.
    if (*goodness(state)) {
        if (m_raised) {
            m_raised.reset();
            return AlertKind::Recovered;
        }
        return std::nullopt;
    }
    if (m_failedInARow < m_after)
        return std::nullopt;
    const AlertKind level = state == ServerState::Down ? AlertKind::Down : AlertKind::Partial;
    if (m_raised == level)
        return std::nullopt;
    m_raised = level;
    return level;
}

} // namespace quellary::status
