#include "app/exporter/exporter_server.h"

#include "app/exporter/landing_page.h"
#include "app/exporter/probe_plan.h"
#include "check/host_checker.h"
#include "http/http_server.h"
#include "report/prometheus_exposition.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <optional>
#include <span>

namespace quellary {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kExpositionType = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";
constexpr const char* kScrapeTimeoutHeader = "X-Prometheus-Scrape-Timeout-Seconds";

// A probe's result may come this much later than its own limits say before the request gives up.
constexpr milliseconds kResultGrace{2000};

// The probe that was not done: the login server's when it was not, else the game server's.
const ProbeFailure& notDoneFailure(const HostCheckResult& result)
{
    return result.login.state() == ProbeState::NotDone ? *result.login.failure : *result.game.failure;
}

// Why a check that could not be done was not, in one line.
std::string notDoneReason(const ProbeFailure& failure)
{
    std::string reason = failure.code ? failure.text() : failure.message;
    if (!failure.reason.empty())
        reason += " (" + failure.reason + ")";
    for (char& c : reason) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    return reason;
}

HttpResponse contentResponse(std::string body, const char* type)
{
    HttpResponse response;
    response.contentType = type;
    response.body = std::move(body);
    return response;
}

// One /probe request waiting for its check's result, on its connection's loop.
struct ProbeCall {
    explicit ProbeCall(boost::asio::io_context& givenIo)
        : io(givenIo)
        , deadline(givenIo)
    {
    }
    boost::asio::io_context& io;
    std::shared_ptr<HttpExchange> exchange;
    CancelProbe cancel;
    boost::asio::steady_timer deadline;
    bool ended = false;
};

} // namespace

struct ExporterServer::Impl : std::enable_shared_from_this<ExporterServer::Impl> {
    Impl(ExporterSettings givenSettings, ProbeFunction givenProbe)
        : settings(std::move(givenSettings))
        , probe(std::move(givenProbe))
    {
    }

    HttpServerSettings httpSettings()
    {
        HttpServerSettings http;
        http.limits = settings.http;
        http.log = settings.log;
        http.refusalLine = "too many connections: try again later";
        http.stoppingLine = "the exporter is stopping";
        return http;
    }

    void handle(const std::shared_ptr<HttpExchange>& exchange)
    {
        const HttpRequest& request = exchange->request();
        const std::string_view path = request.path();
        if (path != "/probe" && path != "/metrics" && path != "/") {
            exchange->answer(textResponse(404, "not found: this exporter serves /, /probe and /metrics"));
            return;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            HttpResponse response = textResponse(405, "this exporter answers GET and HEAD only");
            response.headers.emplace_back("Allow", "GET, HEAD");
            exchange->answer(std::move(response));
            return;
        }
        if (path == "/metrics")
            exchange->answer(contentResponse(metrics.exposition(*running, settings.version), kExpositionType));
        else if (path == "/")
            exchange->answer(contentResponse(landingPage(settings.version, settings.allow.entries()), kHtmlType));
        else
            startProbe(exchange);
    }

    void refuseProbe(const std::shared_ptr<HttpExchange>& exchange, ProbeOutcome outcome, int status,
                     std::string_view line)
    {
        metrics.count(outcome);
        exchange->answer(textResponse(status, line));
    }

    void startProbe(const std::shared_ptr<HttpExchange>& exchange)
    {
        const HttpRequest& request = exchange->request();
        ProbeQuery query;
        // From the raw query: repeats and ";" must be seen, not folded away.
        if (request.target.find('?') != std::string::npos) {
            query.targets = targetsOfQuery(request.query());
            query.gameHandshakes = parameterValuesOfQuery(request.query(), "game_handshake");
            query.loginPorts = parameterValuesOfQuery(request.query(), "login_port");
            query.games = parameterValuesOfQuery(request.query(), "game");
        }
        query.scrapeTimeout = request.header(kScrapeTimeoutHeader);
        ProbePlan plan = planProbe(query, settings.allow, settings.limits);
        if (!plan.probes()) {
            refuseProbe(exchange, plan.status == 403 ? ProbeOutcome::Forbidden : ProbeOutcome::BadRequest,
                        plan.status, plan.problem);
            return;
        }
        if (stopping) {
            refuseProbe(exchange, ProbeOutcome::Busy, 503, "the exporter is stopping");
            return;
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
            plan.limits.placeTimeout = std::max(settings.placeWaitWithoutScrapeTimeout - waited, milliseconds{1});
        }
        const milliseconds longest = bounded
            ? plan.limits.totalTimeout
            : plan.limits.placeTimeout + 2 * plan.limits.connectTimeout + plan.limits.readTimeout;

        auto call = std::make_shared<ProbeCall>(exchange->io());
        call->exchange = exchange;
        call->deadline.expires_after(longest + kResultGrace);
        call->deadline.async_wait([weak = weak_from_this(), call](const boost::system::error_code& error) {
            const auto self = weak.lock();
            if (error || !self || call->ended)
                return;
            self->endCall(*call, ProbeOutcome::Busy)
                ->answer(textResponse(503, "the probe did not end within its time limit"));
        });
        exchange->onAbandoned([weak = weak_from_this(), call] {
            if (const auto self = weak.lock(); self && !call->ended)
                self->endCall(*call, ProbeOutcome::Busy); // the client went, or the exporter stops
        });

        ++*running;
        try {
            call->cancel = probe(plan.target, plan.places, plan.limits, plan.gameHandshake,
                                 [weak = weak_from_this(), call, running = running](HostCheckResult result) {
                                     --*running;
                                     boost::asio::post(call->io, [weak, call, result = std::move(result)] {
                                         if (const auto self = weak.lock())
                                             self->finishProbe(*call, result);
                                     });
                                 });
        } catch (...) {
            --*running;
            call->ended = true;
            call->deadline.cancel();
            releaseExchange(*call);
            throw; // the server answers 500
        }
    }

    // Ends a call without its result: its check is cancelled, so it gives its place back at once.
    // Gives the call's exchange, which the call lets go of.
    std::shared_ptr<HttpExchange> endCall(ProbeCall& call, ProbeOutcome outcome)
    {
        call.ended = true;
        call.deadline.cancel();
        metrics.count(outcome);
        if (call.cancel)
            call.cancel();
        return releaseExchange(call);
    }

    // The exchange and the call let go of each other here, on the loop: the call itself may be
    // let go of last on the checker's thread, which must not end a connection.
    static std::shared_ptr<HttpExchange> releaseExchange(ProbeCall& call)
    {
        std::shared_ptr<HttpExchange> exchange = std::move(call.exchange);
        exchange->onAbandoned(nullptr);
        return exchange;
    }

    static void answerCall(ProbeCall& call, HttpResponse response)
    {
        releaseExchange(call)->answer(std::move(response));
    }

    void finishProbe(ProbeCall& call, const HostCheckResult& result)
    {
        if (call.ended)
            return;
        call.ended = true;
        call.deadline.cancel();
        if (result.notDone()) {
            // No place in time, or short of files, memory or threads: a 0 would report a healthy
            // server down.
            metrics.count(ProbeOutcome::Busy);
            const ProbeFailure& failure = notDoneFailure(result);
            answerCall(call, textResponse(
                503, failure.message == kNoPlaceInTime ? "too many probes at once: no probe place came free in time"
                                                       : "the probe could not be done: " + notDoneReason(failure)));
            return;
        }
        metrics.count(result.ok() ? ProbeOutcome::Success : ProbeOutcome::Failure);
        answerCall(call, contentResponse(
            prometheusExposition(std::span<const HostCheckResult>(&result, 1), HostLabel::Omit), kExpositionType));
    }

    const ExporterSettings settings;
    const ProbeFunction probe;
    // Probes asked of the checker whose result has not come; shared with their done, which may
    // come after the server is gone.
    const std::shared_ptr<std::atomic<std::size_t>> running = std::make_shared<std::atomic<std::size_t>>(0);
    ExporterMetrics metrics;
    std::atomic<bool> stopping{false};
    std::unique_ptr<HttpServer> http;
};

ExporterServer::ExporterServer(boost::asio::io_context& io, ExporterSettings settings, ProbeFunction probe,
                               std::vector<boost::asio::io_context*> connectionLoops)
    : m_impl(std::make_shared<Impl>(std::move(settings), std::move(probe)))
{
    m_impl->http = std::make_unique<HttpServer>(
        io, m_impl->httpSettings(),
        [weak = std::weak_ptr<Impl>(m_impl)](std::shared_ptr<HttpExchange> exchange) {
            if (const auto impl = weak.lock())
                impl->handle(exchange);
            else
                exchange->answer(textResponse(503, "the exporter is stopping"));
        },
        std::move(connectionLoops));
}

ExporterServer::~ExporterServer() = default;

bool ExporterServer::bind(const std::string& host, int port, std::string& error)
{
    return m_impl->http->bind(host, port, error);
}

int ExporterServer::port() const
{
    return m_impl->http->port();
}

void ExporterServer::start()
{
    m_impl->http->start();
}

void ExporterServer::stop()
{
    m_impl->stopping = true;
    m_impl->http->stop();
}

const ExporterMetrics& ExporterServer::metrics() const
{
    return m_impl->metrics;
}

std::size_t ExporterServer::probesInFlight() const
{
    return *m_impl->running;
}

} // namespace quellary
