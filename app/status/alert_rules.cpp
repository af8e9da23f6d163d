/*
 * Turns a series of check results into alerts, using the length of the current run of failures and
 * the level last raised. Both are cleared only by an up or degraded check.
 */
#include "app/status/alert_rules.h"

namespace quellary::status {

std::string_view alertKindName(AlertKind kind)
{
    switch (kind) {
    case AlertKind::Down: return "down";
    case AlertKind::Partial: return "partial";
    case AlertKind::Recovered: return "recovered";
    }
    return "down";
}

std::optional<AlertKind> AlertRule::take(ServerState state)
{
    switch (state) {
    case ServerState::Up:
    case ServerState::Degraded:
        m_failedInARow = 0;
        if (m_raised) {
            m_raised.reset();
            return AlertKind::Recovered;
        }
        return std::nullopt;
    case ServerState::Partial:
    case ServerState::Down: {
        ++m_failedInARow;
        if (m_failedInARow < m_after)
            return std::nullopt;
        const AlertKind level = state == ServerState::Down ? AlertKind::Down : AlertKind::Partial;
        // With m_after at 2, Down, Down raises Down and a third Down is silent; a Partial next is
        // raised at once, as the run is already long enough.
        if (m_raised == level)
            return std::nullopt;
        m_raised = level;
        return level;
    }
    // Neither field changes, so Down, Maintenance, Down still reaches a run of 2.
    case ServerState::Maintenance:
    case ServerState::NotDone:
    case ServerState::Unknown:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quellary::status
