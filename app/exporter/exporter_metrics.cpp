/*
 * Counts answered probes by outcome in atomics and renders them as Prometheus text, together with
 * the number of running probes and the version the caller passes in. An outcome's enum value is
 * the index of its counter, so a new outcome needs a larger counter array, an entry in the list
 * below and a name in the switch.
 */
#include "app/exporter/exporter_metrics.h"

#include "report/prometheus_exposition.h"

namespace quellary {
namespace {

constexpr std::array kOutcomes = {ProbeOutcome::Success, ProbeOutcome::Failure, ProbeOutcome::BadRequest,
                                  ProbeOutcome::Forbidden, ProbeOutcome::Busy};

} // namespace

std::string_view probeOutcomeName(ProbeOutcome outcome)
{
    switch (outcome) {
    case ProbeOutcome::Success:
        return "success";
    case ProbeOutcome::Failure:
        return "failure";
    case ProbeOutcome::BadRequest:
        return "bad_request";
    case ProbeOutcome::Forbidden:
        return "forbidden";
    case ProbeOutcome::Busy:
        return "busy";
    }
    return "failure";
}

void ExporterMetrics::count(ProbeOutcome outcome)
{
    // Relaxed order is enough: each counter stands alone and no other data is published through
    // it.
    m_counts[static_cast<std::size_t>(outcome)].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ExporterMetrics::counted(ProbeOutcome outcome) const
{
    return m_counts[static_cast<std::size_t>(outcome)].load(std::memory_order_relaxed);
}

std::string ExporterMetrics::exposition(std::size_t probesInFlight, std::string_view version) const
{
    std::string text = "# HELP quellary_exporter_probes_total Probe requests answered, by result.\n"
                       "# TYPE quellary_exporter_probes_total counter\n";
    // Outcomes not yet counted are written too, as 0, so each series exists from the first scrape.
    // The counters are read one after another, not as one snapshot.
    for (const ProbeOutcome outcome : kOutcomes) {
        text += "quellary_exporter_probes_total{result=\"";
        text += probeOutcomeName(outcome);
        text += "\"} " + std::to_string(counted(outcome)) + "\n";
    }
    text += "# HELP quellary_exporter_probes_in_flight Probes running now.\n"
            "# TYPE quellary_exporter_probes_in_flight gauge\n"
            "quellary_exporter_probes_in_flight " +
        std::to_string(probesInFlight) +
        "\n"
        "# HELP quellary_exporter_build_info The exporter's version, as a label; always 1.\n"
        "# TYPE quellary_exporter_build_info gauge\n"
        "quellary_exporter_build_info{version=\"" +
        escapedLabelValue(version) + "\"} 1\n";
    return text;
}

} // namespace quellary
