#include "app/exporter/exporter_server.h"

#include "app/exporter/bounded_http_server.h"
#include "app/exporter/landing_page.h"
#include "app/exporter/probe_plan.h"
#include "app/exporter/probe_slots.h"
#include "report/prometheus_exposition.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>

namespace quellary {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kExpositionType = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* kPlainTextType = "text/plain; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";
constexpr const char* kScrapeTimeoutHeader = "X-Prometheus-Scrape-Timeout-Seconds";

// Waits slice by slice, so a stop is seen soon.
constexpr milliseconds kWaitSlice{100};
// A probe's result may come this much later than its own limits say before the request gives up.
constexpr milliseconds kResultGrace{2000};

// One probe's result, handed from the checker's thread to the request's.
struct ProbeWait {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<HostCheckResult> result;
};

void answerText(httplib::Response& response, int status, std::string_view line)
{
    response.status = status;
    response.set_content(std::string(line) + "\n", kPlainTextType);
}

// Why a check that could not be done was not: the first probe's words.
std::string notDoneReason(const HostCheckResult& result)
{
    const ProbeFailure& failure = result.login.state() == ProbeState::NotDone ? *result.login.failure
                                                                                : *result.game.failure;
    std::string reason = failure.code ? failure.text() : failure.message;
    if (!failure.reason.empty())
        reason += " (" + failure.reason + ")";
    for (char& c : reason) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    return reason;
}

} // namespace

struct ExporterServer::Impl {
    Impl(ExporterSettings givenSettings, ProbeFunction givenProbe)
        : settings(std::move(givenSettings))
        , probe(std::move(givenProbe))
        , slots(std::make_shared<ProbeSlots>(std::max<std::size_t>(settings.maxConcurrent, 1)))
        , http(settings.http)
    {
        http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            if (!BoundedHttpServer::requestWaitedTooLong())
                return httplib::Server::HandlerResponse::Unhandled;
            if (request.path == "/probe")
                metrics.count(ProbeOutcome::Busy);
            answerText(response, 503, "the exporter is busy: try again later");
            return httplib::Server::HandlerResponse::Handled;
        });
        http.Get("/probe", [this](const httplib::Request& request, httplib::Response& response) {
            handleProbe(request, response);
        });
        http.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(metrics.exposition(slots->taken(), settings.version), kExpositionType);
        });
        http.Get("/", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(landingPage(settings.version, settings.allow.entries()), kHtmlType);
        });
        http.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
                if (!response.body.empty())
                    return httplib::Server::HandlerResponse::Unhandled;
                answerText(response, response.status,
                           response.status == 404 ? "not found: this exporter serves /, /probe and /metrics"
                                                  : "the request could not be served");
                return httplib::Server::HandlerResponse::Handled;
            }));
        http.set_exception_handler(
            [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
                answerText(response, 500, "the exporter failed to answer this request");
            });
    }

    bool takeSlot(Clock::time_point deadline)
    {
        while (!stopping) {
            if (slots->take(std::min(deadline, Clock::now() + kWaitSlice)))
                return true;
            if (Clock::now() >= deadline)
                return false;
        }
        return false;
    }

    std::optional<HostCheckResult> runProbe(const std::string& target, const CheckLimits& limits,
                                            Clock::time_point deadline)
    {
        auto wait = std::make_shared<ProbeWait>();
        try {
            probe(target, limits, [wait, slots = slots](HostCheckResult result) {
                slots->give();
                {
                    const std::lock_guard lock(wait->mutex);
                    wait->result = std::move(result);
                }
                wait->arrived.notify_all();
            });
        } catch (...) {
            slots->give();
            throw;
        }
        std::unique_lock lock(wait->mutex);
        while (!wait->result && !stopping && Clock::now() < deadline)
            wait->arrived.wait_until(lock, std::min(deadline, Clock::now() + kWaitSlice));
        return std::move(wait->result);
    }

    void handleProbe(const httplib::Request& request, httplib::Response& response)
    {
        const Clock::time_point start = Clock::now();
        ProbeQuery query;
        const auto [first, last] = request.params.equal_range("target");
        for (auto parameter = first; parameter != last; ++parameter)
            query.targets.push_back(parameter->second);
        if (request.has_header(kScrapeTimeoutHeader))
            query.scrapeTimeout = request.get_header_value(kScrapeTimeoutHeader);

        ProbePlan plan = planProbe(query, settings.allow, settings.limits);
        if (!plan.probes()) {
            metrics.count(plan.status == 403 ? ProbeOutcome::Forbidden : ProbeOutcome::BadRequest);
            answerText(response, plan.status, plan.problem);
            return;
        }

        // Waiting for a slot takes at most half the scrape's time, so the probe keeps the rest.
        const milliseconds total = plan.limits.totalTimeout;
        const bool bounded = total.count() > 0;
        if (!takeSlot(start + (bounded ? total / 2 : settings.slotWaitWithoutScrapeTimeout))) {
            metrics.count(ProbeOutcome::Busy);
            answerText(response, 503, "too many probes at once: no probe slot came free in time");
            return;
        }
        const Clock::time_point slotTaken = Clock::now();
        if (bounded) {
            const auto waited = std::chrono::ceil<milliseconds>(slotTaken - start);
            plan.limits.totalTimeout = std::max(total - waited, milliseconds{1});
        }
        const milliseconds longest =
            bounded ? plan.limits.totalTimeout : 2 * plan.limits.connectTimeout + plan.limits.readTimeout;

        const std::optional<HostCheckResult> result =
            runProbe(plan.target, plan.limits, slotTaken + longest + kResultGrace);
        if (!result) {
            metrics.count(ProbeOutcome::Busy);
            answerText(response, 503,
                       stopping ? "the exporter is stopping" : "the probe did not end within its time limit");
            return;
        }
        if (result->notDone()) {
            // Short of files, memory or threads: a 0 would report a healthy server down.
            metrics.count(ProbeOutcome::Busy);
            answerText(response, 503, "the probe could not be done: " + notDoneReason(*result));
            return;
        }
        metrics.count(result->ok() ? ProbeOutcome::Success : ProbeOutcome::Failure);
        response.set_content(
            prometheusExposition(std::span<const HostCheckResult>(&*result, 1), HostLabel::Omit),
            kExpositionType);
    }

    const ExporterSettings settings;
    const ProbeFunction probe;
    const std::shared_ptr<ProbeSlots> slots;
    ExporterMetrics metrics;
    std::atomic<bool> stopping{false};
    BoundedHttpServer http;
    int port = 0;
};

ExporterServer::ExporterServer(ExporterSettings settings, ProbeFunction probe)
    : m_impl(std::make_unique<Impl>(std::move(settings), std::move(probe)))
{
}

ExporterServer::~ExporterServer() = default;

bool ExporterServer::bind(const std::string& host, int port, std::string& error)
{
    const int bound =
        port == 0 ? m_impl->http.bind_to_any_port(host) : (m_impl->http.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        error = "cannot listen on " + host + " port " + std::to_string(port);
        return false;
    }
    m_impl->http.widenListenQueue();
    m_impl->port = bound;
    return true;
}

int ExporterServer::port() const
{
    return m_impl->port;
}

bool ExporterServer::serve()
{
    return m_impl->http.listen_after_bind();
}

void ExporterServer::stop()
{
    m_impl->stopping = true;
    m_impl->http.requestStop();
}

const ExporterMetrics& ExporterServer::metrics() const
{
    return m_impl->metrics;
}

std::size_t ExporterServer::probesInFlight() const
{
    return m_impl->slots->taken();
}

} // namespace quellary
