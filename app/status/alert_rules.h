#pragma once

#include "app/status/status_view.h"

#include <optional>
#include <string>

namespace quellary::status {

// What an alert tells.
enum class AlertKind { Down, Partial, Recovered };

// "down", "partial", "recovered".
std::string_view alertKindName(AlertKind kind);

// Decides when one server's alerts go out: down once `after` checks in a row failed and the last
// was down; partial once `after` in a row failed and the last was partial; recovered at the first
// up or degraded check after either. An alert goes out once per change of level. Maintenance and
// not_done checks neither count nor break a run of failures.
class AlertRule {
public:
    explicit AlertRule(int after = 2) : m_after(after) {}
    void setAfter(int after) { m_after = after; }

    // Takes one check's state; gives the alert it calls for, if any.
    std::optional<AlertKind> take(ServerState state);

private:
    int m_after;
    int m_failedInARow = 0;
    std::optional<AlertKind> m_raised; // Down or Partial while one is out
};

} // namespace quellary::status
