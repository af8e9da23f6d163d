#pragma once

#include "check/host_check.h"

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace quellary {

// Whether samples name the host they describe.
enum class HostLabel {
    Include, // host="..." on every sample: many hosts in one file (the node exporter's textfile collector)
    Omit,    // one host per scrape; Prometheus adds the target itself
};

// The metrics of results in the Prometheus text exposition format 0.0.4, each metric family once
// with its HELP and TYPE lines: probe_success, probe_duration_seconds, quellary_up{server},
// quellary_server_state{server,state}, quellary_step_duration_seconds{server,step},
// quellary_greeting_bytes, quellary_protocol_revision and quellary_greeting_info{form}; when a
// result had a game handshake asked for, quellary_game_handshake_result{result} and
// quellary_game_handshake_answer_bytes too, and the game server's handshake step.
// Label values are escaped, so no host text can break the format. The key fingerprint is never
// a label: a server hands each connection one key of a pool, so it would make series without end.
//
// Also probe_dns_lookup_time_seconds, when the resolver answered. Every family is a gauge and
// keeps its HELP and TYPE lines even when no result has a sample for it; a sample whose value
// was not measured (a connect time of a server that refused) is left out. Label values are
// UTF-8: bytes of a host text that are not are written out as \xHH (see utf8WithByteEscapes),
// so two hosts that differ in such bytes stay two series. Each series appears
// once, so the first result wins over a later one with the same host label (with
// HostLabel::Omit, over every later one).
std::string prometheusExposition(std::span<const HostCheckResult> results, HostLabel hostLabel);

// value as a label value, to stand between the format's double quotes: bytes that are not valid
// UTF-8 become the text \xHH (see utf8WithByteEscapes), then backslash, double quote and line
// feed are escaped.
std::string escapedLabelValue(std::string_view value);

// Writes prometheusExposition(results, hostLabel) to out as it goes, for results too many to
// hold their exposition in memory at once.
void writePrometheusExposition(std::ostream& out, std::span<const HostCheckResult> results,
                               HostLabel hostLabel);

} // namespace quellary
