#pragma once

#include "app/status/status_view.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quellary::status {

// What an alert tells.
enum class AlertKind { Down, Partial, Recovered, Flapping, Settled };

// "down", "partial", "recovered", "flapping", "settled".
std::string_view alertKindName(AlertKind kind);

// Decides when one server's alerts go out.
//
// Steady: down once `after` checks in a row failed and the last was down; partial once `after` in
// a row failed and the last was partial; recovered at the first up or degraded check after
// either. An alert goes out once per change of level.
//
// Flapping: once the server changed between good (up, degraded) and failing (down, partial)
// kFlappingChanges times within its last window() checks, one "flapping" alert goes out and no
// other until it settles: until window() checks in a row agree, when "settled" goes out (and it
// counts as reported down or partial if it settled so). So a server failing every other check,
// or failing often but never `after` times in a row, is seen, and is not told at every change.
//
// Maintenance and not_done checks count for none of it, nor break a run.
class AlertRule {
public:
    // Changes within the window that make a server flapping: two outages, not one.
    static constexpr int kFlappingChanges = 3;
    // The window is at least this many checks, and 4 × after for a larger after.
    static constexpr int kShortestWindow = 10;

    explicit AlertRule(int after = 2) { setAfter(after); }
    void setAfter(int after);
    int window() const { return m_window; }

    // Takes one check's state; gives the alert it calls for, if any.
    std::optional<AlertKind> take(ServerState state);

private:
    std::optional<AlertKind> takeSteady(ServerState state);

    int m_after = 2;
    int m_window = kShortestWindow;
    int m_failedInARow = 0;
    std::optional<AlertKind> m_raised; // Down or Partial while one is out
    std::optional<bool> m_lastGood;    // the last counted check's
    std::uint64_t m_counted = 0;       // counted checks so far
    // Where the last changes were (the check that differed from the one before), newest first.
    std::array<std::uint64_t, kFlappingChanges> m_changes{};
    int m_changesSeen = 0;
    bool m_flapping = false;
};

} // namespace quellary::status
