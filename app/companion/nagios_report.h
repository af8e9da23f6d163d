#pragma once

#include "app/companion/nagios_range.h"
#include "check/host_check.h"

#include <optional>
#include <span>
#include <string>

namespace quellary {

// The states of the monitoring plugins, with their exit codes.
enum class NagiosState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
std::string nagiosStateName(NagiosState state);

// Thresholds on the duration of a host check, in seconds.
struct NagiosThresholds {
    std::optional<NagiosRange> warning;
    std::optional<NagiosRange> critical;
};

// A host's state: UNKNOWN when its check could not be done (HostCheckResult::notDone), CRITICAL
// when a server did not answer or the duration breaches the critical range, WARNING when it
// breaches the warning range, else OK.
NagiosState nagiosStateOf(const HostCheckResult& result, const NagiosThresholds& thresholds);

// The plugin's output for results and its state, the worst of the hosts' (CRITICAL, then UNKNOWN,
// WARNING, OK; UNKNOWN without any result). The first line reads "QUELLARY <STATE> - <summary> | <performance
// data>"; with more than one host, one line per host follows ("<STATE> - <host>: ..."). Performance data
// follows the monitoring plugins' guidelines: 'label'=value[UOM];[warn];[crit];[min];[max], seconds in plain
// decimals, values that were not measured left out. With more than one host each label starts with the host
// text. Texts stay on their lines and out of the performance data: a '|' or control character of a host text
// shows as '_', and so does '=' or '\'' inside a label.
struct NagiosReport {
    NagiosState state = NagiosState::Unknown;
    std::string text;
};
NagiosReport nagiosReportOf(std::span<const HostCheckResult> results, const NagiosThresholds& thresholds);

// The output of a check that could not be done: "QUELLARY UNKNOWN - <problem>" and a line end.
std::string nagiosUnknownLine(const std::string& problem);

} // namespace quellary
