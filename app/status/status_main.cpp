// quellary-status: checks a list of Lineage II servers on an interval, keeps their history, and
// serves a status page, badges, a JSON API and metrics.

#include "app/status/alert_messages.h"
#include "app/status/apprise_sender.h"
#include "app/status/local_calendar.h"
#include "app/status/pages/api_json.h"
#include "app/status/pages/badges.h"
#include "app/status/pages/overview_page.h"
#include "app/status/pages/page_assets.h"
#include "app/status/pages/server_page.h"
#include "app/status/pages/status_metrics.h"
#include "app/status/service_signals.h"
#include "app/status/sqlite_history.h"
#include "app/status/status_config.h"
#include "app/status/status_options.h"
#include "app/status/status_routes.h"
#include "app/status/status_service.h"
#include "app/version.h"
#include "check/host_checker.h"
#include "http/http_server.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

using namespace quellary;
using namespace quellary::status;

// A stop ends the process within this, whatever is still running (the goal is 5 s).
constexpr std::chrono::milliseconds kStopLimit{4000};

std::mutex g_logMutex;

void logLine(const std::string& line)
{
    const std::lock_guard lock(g_logMutex);
    std::cerr << "quellary-status: " << line << std::endl;
}

StatusRenderers pageRenderers()
{
    StatusRenderers r;
    r.overviewPage = [](const StatusOverview& overview, const OverviewQuery& query) {
        return renderOverview(overview, query);
    };
    r.serverPage = [](const ServerDetail& detail, int interval, std::int64_t now) {
        return renderServerPage(detail, interval, now);
    };
    r.statusBadge = [](const ServerSummary& server) { return statusBadge(server); };
    r.uptimeBadge = [](const ServerSummary& server, UptimePeriod period) { return uptimeBadge(server, period); };
    r.responseBadge = [](const ServerSummary& server) { return responseBadge(server); };
    r.shieldsJson = [](const ServerSummary& server, int cacheSeconds) {
        return shieldsEndpointJson(server, cacheSeconds);
    };
    r.serversJson = [](const StatusOverview& overview) { return serversJson(overview); };
    r.daysJson = [](const ServerSummary& server, std::size_t count) { return daysJson(server, count); };
    r.metricsText = [](const StatusOverview& overview) { return metricsText(overview); };
    r.contentSecurityPolicy = std::string(contentSecurityPolicy());
    r.stylesheet = std::string(stylesheet());
    r.faviconSvg = std::string(faviconSvg());
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const StatusOptionsReading reading = readStatusOptions(argc, argv, kFileVersion);
    std::cout << reading.output << std::flush;
    std::cerr << reading.errors << std::flush;
    if (!reading.options)
        return reading.exitCode;
    const StatusOptions& options = *reading.options;

    ConfigReading configReading = readStatusConfig(options.configFile);
    if (!configReading.config) {
        std::cerr << "quellary-status: " << configReading.error << std::endl;
        return 2;
    }
    StatusConfig config = *configReading.config;
    useTimeZone(config.timeZone);
    std::signal(SIGPIPE, SIG_IGN);

    // What SIGHUP and SIGTERM act on; set once each is ready.
    std::mutex mutex;
    StatusService* service = nullptr;
    HttpServer* server = nullptr;
    std::function<void()> stopAlerts; // posts the sender's stop to its loop
    SqliteHistory* historyShown = nullptr;
    bool stopAsked = false;
    // Apart from the mutex above: the service raises alerts while it holds its own lock, and a
    // reload holds the one above while it reconfigures the service.
    std::mutex alertUrlsMutex;
    std::vector<std::string> alertUrls = config.alerts.urls;
    std::atomic<int> intervalSeconds{static_cast<int>(config.interval.count())};

    // Before any other thread starts.
    ServiceSignals signals(
        [&] {
            ConfigReading fresh = readStatusConfig(options.configFile);
            if (!fresh.config) {
                logLine("reload refused, the configuration in use stays: " + fresh.error);
                return;
            }
            const std::lock_guard lock(mutex);
            if (!service)
                return;
            if (fresh.config->timeZone != config.timeZone)
                useTimeZone(fresh.config->timeZone.empty() ? "" : fresh.config->timeZone);
            config = *fresh.config;
            {
                const std::lock_guard urlsLock(alertUrlsMutex);
                alertUrls = config.alerts.urls;
            }
            intervalSeconds = static_cast<int>(config.interval.count());
            historyShown->setRetention(config.retention);
            service->configure(config);
            logLine("reloaded " + options.configFile + ": " + std::to_string(config.servers.size()) + " servers");
        },
        [&] {
            logLine("stopping");
            try {
                std::thread([] {
                    std::this_thread::sleep_for(kStopLimit);
                    logLine("stopped (work still under way was cut short)");
                    std::_Exit(0);
                }).detach();
            } catch (const std::system_error&) {
            }
            const std::lock_guard lock(mutex);
            stopAsked = true;
            if (server) {
                server->stop();
                stopAlerts();
            }
        });

    std::unique_ptr<SqliteHistory> history;
    try {
        history = std::make_unique<SqliteHistory>(options.databaseFile, config.retention);
        history->setLog(logLine);
    } catch (const HistoryOpenError& error) {
        std::cerr << "quellary-status: cannot use the history database " << error.what() << std::endl;
        return 1;
    }

    HostCheckerOptions checkerOptions;
    checkerOptions.maxInFlight = 256;
    HostChecker checker(checkerOptions);
    boost::asio::io_context io{1};
    // On the HTTP server's loop; the service's thread hands it the alerts.
    AppriseSender alerts(io, {}, logLine);
    StatusService statusService(
        *history,
        [&checker](const std::string& host, CheckLimits limits, std::function<void(HostCheckResult)> done) {
            checker.check(host, limits, std::move(done));
        },
        [&](AlertKind kind, const ServerSummary& summary, const std::string& reason) {
            std::vector<std::string> urls;
            {
                const std::lock_guard lock(alertUrlsMutex);
                urls = alertUrls;
            }
            logLine("alert: " + summary.slug + " " + std::string(alertKindName(kind)));
            alerts.send(alertMessage(kind, summary, reason), std::move(urls));
        },
        logLine);

    const StatusRenderers renderers = pageRenderers();
    OverviewCache overviewCache;
    HttpServerSettings httpSettings;
    httpSettings.log = logLine;
    // Answered on the loop's thread at once: the pages come from memory, a server's page from a
    // few indexed reads.
    HttpServer httpServer(io, httpSettings, [&](std::shared_ptr<HttpExchange> exchange) {
        const HttpRequest& request = exchange->request();
        exchange->answer(answerRequest(request, statusService, renderers, intervalSeconds, &overviewCache));
    });
    std::string error;
    bool bound = httpServer.bind(options.listen.host, options.listen.port, error);
    if (!bound && options.listen.everyInterface && options.listen.host == "::")
        bound = httpServer.bind("0.0.0.0", options.listen.port, error); // a machine without IPv6
    if (!bound) {
        std::cerr << "quellary-status: " << error << std::endl;
        return 1;
    }

    {
        const std::lock_guard lock(mutex);
        statusService.configure(config);
        statusService.start();
        service = &statusService;
        historyShown = history.get();
        server = &httpServer;
        stopAlerts = [&] { boost::asio::post(io, [&] { alerts.stop(); }); };
        if (stopAsked) {
            httpServer.stop();
            stopAlerts();
        }
    }
    logLine(std::string(kFileVersion) + ": listening on " +
            listenAddressText(options.listen.host, httpServer.port()) + ", " + std::to_string(config.servers.size()) +
            " servers, history in " + options.databaseFile);
    httpServer.start();
    io.run();
    {
        const std::lock_guard lock(mutex);
        server = nullptr;
        service = nullptr;
    }
    checker.cancelAll();
    statusService.stop(); // writes the checks still waiting
    logLine("stopped");
    return 0;
}
