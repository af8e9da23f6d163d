#include "app/exporter/exporter_server.h"

#include "app/exporter/bounded_http_server.h"
#include "app/exporter/landing_page.h"
#include "app/exporter/probe_plan.h"
#include "check/host_checker.h"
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

// One /probe request as the HTTP layer hands it over.
struct ProbeRequest {
    ProbeQuery query;
    // When the request arrived: its time limit counts from then.
    Clock::time_point arrival;
    // Polled while the probe runs; true once the client has gone. May be empty.
    std::function<bool()> clientGone;
};

struct ProbeAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
};

ProbeAnswer textAnswer(int status, std::string_view line)
{
    return {status, kPlainTextType, std::string(line) + "\n"};
}

void answerText(httplib::Response& response, int status, std::string_view line)
{
    response.status = status;
    response.set_content(std::string(line) + "\n", kPlainTextType);
}

// Why a check that could not be done was not: the first probe's words.
std::string notDoneReason(const HostCheckResult& result)
{
    const ProbeFailure& failure =
        result.login.state() == ProbeState::NotDone ? *result.login.failure : *result.game.failure;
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
        , http(settings.http, settings.log)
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
            response.set_content(metrics.exposition(probesRunning, settings.version), kExpositionType);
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

    // Runs a probe until its result comes, deadline passes, the exporter stops or the client
    // goes; in the last three cases the check is cancelled, so it gives its place back at once.
    std::optional<HostCheckResult> runProbe(const std::string& target, const CheckLimits& limits,
                                            Clock::time_point deadline,
                                            const std::function<bool()>& clientGone, std::string& whyNot)
    {
        auto wait = std::make_shared<ProbeWait>();
        ++probesRunning;
        CancelProbe cancel;
        try {
            cancel = probe(target, limits, [wait, running = runningCount](HostCheckResult result) {
                --*running;
                {
                    const std::lock_guard lock(wait->mutex);
                    wait->result = std::move(result);
                }
                wait->arrived.notify_all();
            });
        } catch (...) {
            --probesRunning;
            throw;
        }
        std::unique_lock lock(wait->mutex);
        for (;;) {
            if (wait->result)
                return std::move(wait->result);
            if (stopping)
                whyNot = "the exporter is stopping";
            else if (Clock::now() >= deadline)
                whyNot = "the probe did not end within its time limit";
            else if (clientGone && clientGone())
                whyNot = "the client has gone";
            if (!whyNot.empty())
                break;
            wait->arrived.wait_until(lock, std::min(deadline, Clock::now() + kWaitSlice));
        }
        lock.unlock();
        if (cancel)
            cancel();
        return std::nullopt;
    }

    ProbeAnswer answerProbe(const ProbeRequest& request)
    {
        ProbePlan plan = planProbe(request.query, settings.allow, settings.limits);
        if (!plan.probes()) {
            metrics.count(plan.status == 403 ? ProbeOutcome::Forbidden : ProbeOutcome::BadRequest);
            return textAnswer(plan.status, plan.problem);
        }
        if (stopping) {
            metrics.count(ProbeOutcome::Busy);
            return textAnswer(503, "the exporter is stopping");
        }

        // The whole probe counts from the request's arrival: the wait for a place among the
        // probes under way, at most half of it, and for another probe of the same address too.
        const milliseconds total = plan.limits.totalTimeout;
        const bool bounded = total.count() > 0;
        const Clock::time_point now = Clock::now();
        const auto waited = std::chrono::ceil<milliseconds>(now - std::min(request.arrival, now));
        if (bounded) {
            plan.limits.totalTimeout = std::max(total - waited, milliseconds{1});
            plan.limits.placeTimeout = std::max(total / 2 - waited, milliseconds{1});
        } else {
            plan.limits.placeTimeout =
                std::max(settings.slotWaitWithoutScrapeTimeout - waited, milliseconds{1});
        }
        const milliseconds longest = bounded
            ? plan.limits.totalTimeout
            : plan.limits.placeTimeout + 2 * plan.limits.connectTimeout + plan.limits.readTimeout;

        std::string whyNot;
        const std::optional<HostCheckResult> result =
            runProbe(plan.target, plan.limits, now + longest + kResultGrace, request.clientGone, whyNot);
        if (!result) {
            metrics.count(ProbeOutcome::Busy);
            return textAnswer(503, whyNot);
        }
        if (result->notDone()) {
            // No place in time, or short of files, memory or threads: a 0 would report a healthy
            // server down.
            metrics.count(ProbeOutcome::Busy);
            const ProbeFailure& failure = *result->login.failure;
            if (failure.message == kNoPlaceInTime)
                return textAnswer(503, "too many probes at once: no probe slot came free in time");
            return textAnswer(503, "the probe could not be done: " + notDoneReason(*result));
        }
        metrics.count(result->ok() ? ProbeOutcome::Success : ProbeOutcome::Failure);
        return {200, kExpositionType,
                prometheusExposition(std::span<const HostCheckResult>(&*result, 1), HostLabel::Omit)};
    }

    // cpp-httplib's side of /probe: the request's arrival and a way to tell that its client has
    // gone come from the server that read it.
    void handleProbe(const httplib::Request& request, httplib::Response& response)
    {
        const RequestContext& context = BoundedHttpServer::currentRequest();
        ProbeRequest probeRequest;
        probeRequest.arrival = context.arrival;
        probeRequest.clientGone = context.clientGone;
        // From the raw request target: the parsed parameters drop repeats and split at ";".
        const std::size_t questionMark = request.target.find('?');
        if (questionMark != std::string::npos)
            probeRequest.query.targets =
                targetsOfQuery(std::string_view(request.target).substr(questionMark + 1));
        if (request.has_header(kScrapeTimeoutHeader))
            probeRequest.query.scrapeTimeout = request.get_header_value(kScrapeTimeoutHeader);
        const ProbeAnswer answer = answerProbe(probeRequest);
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType);
    }

    const ExporterSettings settings;
    const ProbeFunction probe;
    // Probes asked of the checker whose result has not come; shared with their done, which may
    // come after the server is gone.
    const std::shared_ptr<std::atomic<std::size_t>> runningCount =
        std::make_shared<std::atomic<std::size_t>>(0);
    std::atomic<std::size_t>& probesRunning = *runningCount;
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
    const int bound = m_impl->http.bindTo(host, port);
    if (bound <= 0) {
        error = "cannot listen on " + host + " port " + std::to_string(port);
        return false;
    }
    m_impl->port = bound;
    return true;
}

int ExporterServer::port() const
{
    return m_impl->port;
}

bool ExporterServer::serve()
{
    return m_impl->http.serve();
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
    return m_impl->probesRunning;
}

} // namespace quellary
