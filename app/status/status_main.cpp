// quellary-status: checks a list of Lineage II servers on an interval, keeps their history, and
// serves a status page, badges, a JSON API and metrics.

#include "app/status/alert_messages.h"
#include "app/status/apprise_sender.h"
#include "app/status/local_calendar.h"
#include "app/status/pages/api_json.h"
#include "app/status/pages/atom_feed.h"
#include "app/status/pages/badges.h"
#include "app/status/pages/embed_widget.h"
#include "app/status/pages/overall_badge.h"
#include "app/status/pages/overview_page.h"
#include "app/status/pages/page_assets.h"
#include "app/status/pages/server_page.h"
#include "app/status/pages/status_metrics.h"
#include "app/status/published_status.h"
#include "app/status/service_signals.h"
#include "app/status/history_slugs.h"
#include "app/status/database_address.h"
#include "app/status/history_opening.h"
#include "app/status/import_command.h"
#include "app/status/status_config.h"
#include "app/status/status_options.h"
#include "app/status/status_routes.h"
#include "app/status/status_service.h"
#include "app/version.h"
#include "check/host_checker.h"
#include "http/http_server.h"
#include "process/loop_threads.h"
#include "process/malloc_arenas.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace quellary;
using namespace quellary::status;

// A stop ends the process within this, whatever is still running (the goal is 5 s).
constexpr unsigned kStopLimitSeconds = 4;

// Keeps lines whole when the signal callbacks, the stop timer and the serving thread log at the
// same time. logLine takes no other lock, so it may be called with any of the others held.
std::mutex g_logMutex;

void logLine(const std::string& line)
{
    const std::lock_guard lock(g_logMutex);
    std::cerr << "quellary-status: " << line << std::endl;
}

StatusRenderers pageRenderers()
{
    StatusRenderers r;
    r.overviewPage = [](const StatusOverview& overview, const OverviewQuery& query, const Texts& texts) {
        return renderOverview(overview, query, texts);
    };
    r.serverPage = [](const ServerDetail& detail, int interval, std::int64_t now, const Texts& texts) {
        return renderServerPage(detail, interval, now, texts);
    };
    r.statusBadge = [](const ServerSummary& server, const Texts& texts) { return statusBadge(server, texts); };
    r.uptimeBadge = [](const ServerSummary& server, UptimePeriod period, const Texts& texts) {
        return uptimeBadge(server, period, texts);
    };
    r.responseBadge = [](const ServerSummary& server, const Texts& texts) { return responseBadge(server, texts); };
    r.shieldsJson = [](const ServerSummary& server, int cacheSeconds, const Texts& texts) {
        return shieldsEndpointJson(server, cacheSeconds, false, texts);
    };
    r.serversJson = [](const StatusOverview& overview) { return serversJson(overview); };
    r.daysJson = [](const ServerSummary& server, std::size_t count) { return daysJson(server, count); };
    r.metricsText = [](const StatusOverview& overview) { return metricsText(overview); };
    r.atomFeed = [](const StatusOverview& overview, const FeedHistory& history, std::string_view slug, std::int64_t now,
                    const Texts& texts) { return renderAtomFeed(overview, history, slug, now, texts); };
    r.embedWidget = [](const StatusOverview& overview, const std::vector<const ServerSummary*>& servers,
                       std::string_view heading, bool oneServer, const Texts& texts) {
        return renderEmbed(overview, servers, heading, oneServer, texts);
    };
    r.overallBadge = [](const StatusOverview& overview, const Texts& texts) { return overallBadge(overview, texts); };
    r.embedSecurityPolicy = std::string(embedContentSecurityPolicy());
    r.embedStylesheet = std::string(embedStylesheet());
    r.contentSecurityPolicy = std::string(contentSecurityPolicy());
    r.stylesheet = std::string(stylesheet());
    r.faviconSvg = std::string(faviconSvg());
    return r;
}

// A stop that overran its limit: said, and ended with a failure, so that a service manager
// sees that work was cut short. Only what is safe in a signal handler.
extern "C" void stopOverran(int)
{
    constexpr char line[] = "quellary-status: stopped (work still under way was cut short)\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
    ::_exit(1);
}

// Ends the process kStopLimitSeconds from now unless it has ended by then; no thread of its own.
void endWithinStopLimit()
{
    struct sigaction action {};
    action.sa_handler = stopOverran;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(kStopLimitSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread: the loop, the history writer and the pages' thread each freeing megabytes
    // that others allocated would otherwise keep about 14 MiB idle at 5,000 servers.
    limitMallocArenas(2);
    const StatusOptionsReading reading = readStatusOptions(argc, argv, kFileVersion);
    std::cout << reading.output << std::flush;
    std::cerr << reading.errors << std::flush;
    if (!reading.options)
        return reading.exitCode;
    const StatusOptions& options = *reading.options;
    if (!options.importFile.empty())
        return runImport(options);

    ConfigReading configReading = readStatusConfig(options.configFile);
    if (!configReading.config) {
        std::cerr << "quellary-status: " << configReading.error << std::endl;
        return 2;
    }
    StatusConfig config = *configReading.config;
    // Once, before any other thread reads local time: days are counted in this zone until a restart.
    const std::string timeZone = config.timeZone;
    useTimeZone(timeZone);
    std::signal(SIGPIPE, SIG_IGN);

    // --database first, then the configuration's; named without its password wherever it is said.
    const std::string database = !options.database.empty() ? options.database
                                 : !config.database.empty() ? config.database
                                                            : defaultDatabaseFile();
    const std::string databaseShown = databaseForPeople(database);
    OpenedHistory opened;
    try {
        opened = openHistory(database, config.retention, config.location, logLine);
    } catch (const HistoryOpenError& error) {
        std::cerr << "quellary-status: cannot use the history database " << error.what() << std::endl;
        return 1;
    }
    HistoryStore* history = opened.store.get();
    // One instance per location: a second one would write each check twice and judge with itself.
    if (std::string error; !history->holdLocation(config.location, error)) {
        std::cerr << "quellary-status: " << error << std::endl;
        return 1;
    }
    // Before the first check: each server's slug as history knows it.
    if (const auto owners = settleSlugsWithHistory(config, *history)) {
        history->rememberSlugs(*owners);
    } else {
        std::cerr << "quellary-status: cannot read the history database " << databaseShown << std::endl;
        return 1;
    }

    // Everything is decided on this one loop: the schedule, the checks' connections, the
    // results, the signals, the alerts and the HTTP connections. History is written on a thread
    // of its own, and the pages that read it or show every server are drawn on another, from
    // what the loop hands on (or on the loop, when the system gives no thread).
    boost::asio::io_context io{1};
    const LoopThreads writerThread(1);
    boost::asio::io_context& writerLoop = writerThread.loops().empty() ? io : *writerThread.loops().front();
    PublishedStatus published(*history);
    const StatusRenderers renderers = pageRenderers();
    PageCache pageCache;
    const LoopThreads pagesThread(1);
    boost::asio::io_context& pagesLoop = pagesThread.loops().empty() ? io : *pagesThread.loops().front();

    HostCheckerOptions checkerOptions;
    checkerOptions.maxInFlight = 256;
    HostChecker checker(io, checkerOptions);
    AppriseSender alerts(io, {}, logLine);
    std::vector<std::string> alertUrls = config.alerts.urls;
    int intervalSeconds = static_cast<int>(config.interval.count());
    StatusService statusService(
        io, writerLoop, *history,
        [&checker](const std::string& host, const ServerPlaces& places, CheckLimits limits,
                   const std::optional<GameHandshake>& gameHandshake, std::function<void(HostCheckResult)> done) {
            checker.check(host, places, limits, gameHandshake, std::move(done));
        },
        [&](AlertKind kind, const ServerSummary& summary, const std::string& reason) {
            logLine("alert: " + summary.slug + " " + std::string(alertKindName(kind)));
            alerts.send(alertMessage(kind, summary, reason), alertUrls);
        },
        logLine);

    statusService.publishTo(
        [&](StatusUpdate update) {
            boost::asio::post(pagesLoop, [&published, update = std::move(update)]() mutable {
                published.apply(std::move(update));
            });
        },
        [&](DaysUpdate days) {
            boost::asio::post(pagesLoop, [&published, days = std::move(days)]() mutable {
                published.apply(std::move(days));
            });
        });

    HttpServerSettings httpSettings;
    httpSettings.log = logLine;
    httpSettings.trustedProxies = config.trustedProxies;
    HttpServer httpServer(io, httpSettings, [&](std::shared_ptr<HttpExchange> exchange) {
        if (!needsHistory(exchange->request().path())) {
            exchange->answer(answerRequest(exchange->request(), statusService, renderers, intervalSeconds));
            return;
        }
        // The answer is sent from there; a client gone meanwhile makes it nothing.
        boost::asio::post(pagesLoop, [&, exchange, request = exchange->request()] {
            exchange->answer(answerRequest(request, published, renderers, published.intervalSeconds(), &pageCache));
        });
    });
    std::string error;
    bool bound = httpServer.bind(options.listen.host, options.listen.port, error);
    if (!bound && options.listen.everyInterface && options.listen.host == "::")
        bound = httpServer.bind("0.0.0.0", options.listen.port, error); // a machine without IPv6
    if (!bound) {
        std::cerr << "quellary-status: " << error << std::endl;
        return 1;
    }

    bool stopping = false;
    // owners: the slugs as history knows them, read beside the file; none when it could not be read.
    const auto takeReload = [&](ConfigReading fresh, std::optional<std::vector<SlugRecord>> owners) {
        if (stopping)
            return; // read before the stop came: nothing to take now
        if (!fresh.config) {
            logLine("reload refused, the configuration in use stays: " + fresh.error);
            return;
        }
        if (fresh.config->timeZone != timeZone) {
            const auto zoneWords = [](const std::string& zone) {
                return zone.empty() ? std::string("the system's time zone") : "\"" + zone + "\"";
            };
            logLine("the time zone changes to " + zoneWords(fresh.config->timeZone) +
                    " at the next start only; days are still counted in " + zoneWords(timeZone));
            fresh.config->timeZone = timeZone;
        }
        if (fresh.config->location != config.location) {
            logLine("location changes at the next start only; this instance still checks from \"" +
                    config.location + "\"");
            fresh.config->location = config.location;
        }
        if (fresh.config->trustedProxies != httpSettings.trustedProxies) {
            logLine("trusted_proxies change at the next start only");
            fresh.config->trustedProxies = httpSettings.trustedProxies;
        }
        if (fresh.config->database != config.database) {
            logLine("database changes at the next start only");
            fresh.config->database = config.database;
        }
        // What history is to remember of the slugs is written on the writer's thread.
        if (!owners)
            logLine("history: slugs given from the configuration alone, as history could not be read");
        else if (!owners->empty())
            boost::asio::post(writerLoop, [&history = *history, owners = std::move(*owners)] {
                history.rememberSlugs(owners);
            });
        config = std::move(*fresh.config);
        boost::asio::post(pagesLoop, [&published, extras = std::make_shared<const PageExtras>(pageExtrasOf(config))] {
            published.setExtras(extras);
        });
        alertUrls = config.alerts.urls;
        intervalSeconds = static_cast<int>(config.interval.count());
        // On the writer's thread: the history's lock may be held there for as long as a write waits.
        boost::asio::post(writerLoop, [&setRetention = opened.setRetention, retention = config.retention] {
            setRetention(retention);
        });
        statusService.configure(config);
        logLine("reloaded " + options.configFile + ": " + std::to_string(config.servers.size()) + " servers");
    };
    // The file is read and parsed, and its slugs settled with history, on the pages' thread (a large
    // file takes a while, and history may wait), then taken on the loop; SIGHUPs that come
    // meanwhile make one more reading after it, not one each.
    bool rereading = false;
    bool readAgain = false;
    std::function<void()> reload = [&] {
        if (rereading) {
            readAgain = true;
            return;
        }
        rereading = true;
        boost::asio::post(pagesLoop, [&, work = boost::asio::make_work_guard(io)]() mutable {
            ConfigReading fresh = readStatusConfig(options.configFile);
            std::optional<std::vector<SlugRecord>> owners;
            if (fresh.config)
                owners = settleSlugsWithHistory(*fresh.config, *history);
            boost::asio::post(io, [&, work = std::move(work), fresh = std::move(fresh),
                                   owners = std::move(owners)]() mutable {
                rereading = false;
                takeReload(std::move(fresh), std::move(owners));
                if (std::exchange(readAgain, false))
                    reload();
            });
        });
    };
    bool allWritten = true;
    const ServiceSignals signals(io, reload, [&] {
        logLine("stopping");
        stopping = true;
        endWithinStopLimit();
        httpServer.stop();
        alerts.stop();
        checker.cancelAll();
        statusService.stop([&](bool written) { allWritten = written; });
    });

    // Before the first update, so that the first pages have the title and notices too.
    boost::asio::post(pagesLoop, [&published, extras = std::make_shared<const PageExtras>(pageExtrasOf(config))] {
        published.setExtras(extras);
    });
    statusService.configure(config);
    statusService.readHistoryNow();
    statusService.publishNow(); // the pages have it before the first request
    statusService.start();
    logLine(std::string(kFileVersion) + ": listening on " +
            listenAddressText(options.listen.host, httpServer.port()) + ", " + std::to_string(config.servers.size()) +
            " servers, history in " + databaseShown + ", checking from \"" + config.location + "\"");
    httpServer.start();
    io.run(); // until the stop has ended every connection and check, and written what waited
    if (!allWritten) {
        logLine("stopped, without some checks written");
        return 1;
    }
    logLine("stopped");
    return 0;
}
