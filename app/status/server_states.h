#pragma once

#include "app/status/language/texts.h"

#include <array>
#include <string_view>

namespace quellary::status {

// What a server was found to be at one check, or before any.
enum class ServerState {
    Unknown,     // not checked yet
    Up,          // login greeting read and game server accepted
    Degraded,    // up, but the login greeting came slower than the service's "slow"
    Partial,     // one of the two servers answered
    Down,        // neither answered
    Maintenance, // checked inside a maintenance window: never alerts, never counts
    NotDone,     // the service's own shortage: never counts either way
};

// How a check in a state counts in uptime and alerts.
enum class StateCount {
    Up,   // counts as up
    Down, // counts against uptime, and towards an alert
    None, // left out of uptime either way
};

// Everything that is said or kept of one state.
struct StateFacts {
    ServerState state;
    std::string_view name;       // in the API, the metrics and the logs: "up", "not_done"
    std::string_view words;      // on the pages, in English (Texts::tr gives them in others): "Up"
    std::string_view badgeWords; // on a badge, in English: "up", "not done"
    std::string_view badgeColor; // "#rrggbb"
    std::string_view cssClass;   // colours it on the pages: "st-up"
    int storedCode;              // in the history database; never renumbered
    StateCount count;
};

inline constexpr std::array<StateFacts, 7> kStateFacts{{
    {ServerState::Unknown, "unknown", translatable("Not checked yet"), translatable("unknown"), "#9f9f9f", "st-none", 0, StateCount::None},
    {ServerState::Up, "up", translatable("Up"), translatable("up"), "#2ea44f", "st-up", 1, StateCount::Up},
    {ServerState::Degraded, "degraded", translatable("Slow"), translatable("slow"), "#dfb317", "st-slow", 2, StateCount::Up},
    {ServerState::Partial, "partial", translatable("Partial"), translatable("partial"), "#fe7d37", "st-partial", 3, StateCount::Down},
    {ServerState::Down, "down", translatable("Down"), translatable("down"), "#e05d44", "st-down", 4, StateCount::Down},
    {ServerState::Maintenance, "maintenance", translatable("Maintenance"), translatable("maintenance"), "#4c6ef5", "st-maint", 5, StateCount::None},
    {ServerState::NotDone, "not_done", translatable("Not done"), translatable("not done"), "#9f9f9f", "st-none", 6, StateCount::None},
}};

// The facts of state (of Unknown for a value outside the enum).
const StateFacts& stateFacts(ServerState state);

// The state stored as code; Unknown for a code no state has.
ServerState stateOfStoredCode(int code);

// The state called name ("up", "not_done"); none for another text.
const StateFacts* stateNamed(std::string_view name);

inline std::string_view stateName(ServerState state) { return stateFacts(state).name; }
inline bool countsAsUp(ServerState state) { return stateFacts(state).count == StateCount::Up; }
inline bool countsAsDown(ServerState state) { return stateFacts(state).count == StateCount::Down; }

} // namespace quellary::status
