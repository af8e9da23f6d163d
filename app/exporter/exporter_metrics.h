#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellary {

// How the exporter answered one /probe request.
enum class ProbeOutcome {
    Success,    // probed; every server answered
    Failure,    // probed; a server did not answer
    BadRequest, // refused with 400
    Forbidden,  // refused with 403 (the allow list)
    Busy,       // refused with 503: no probe place came free in time, the probe overran, or its client went
};

// "success", "failure", "bad_request", "forbidden", "busy".
std::string_view probeOutcomeName(ProbeOutcome outcome);

// The exporter's own counters. Safe from any thread.
class ExporterMetrics {
public:
    void count(ProbeOutcome outcome);
    std::uint64_t counted(ProbeOutcome outcome) const;

    // The exporter's metrics in the Prometheus text exposition format 0.0.4:
    // quellary_exporter_probes_total{result}, quellary_exporter_probes_in_flight and
    // quellary_exporter_build_info{version}.
    std::string exposition(std::size_t probesInFlight, std::string_view version) const;

private:
    static constexpr std::size_t kOutcomeCount = 5;
    std::array<std::atomic<std::uint64_t>, kOutcomeCount> m_counts{};
};

} // namespace quellary
