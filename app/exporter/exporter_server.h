#pragma once

#include "app/exporter/allow_list.h"
#include "app/exporter/exporter_metrics.h"
#include "check/host_check.h"
#include "http/http_limits.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace quellary {

// Cancels a probe: its done runs soon, the probes not ended as ProbeState::NotDone. Does nothing
// once the probe has ended.
using CancelProbe = std::function<void()>;

// Starts a check of target, its servers where places says, with limits and, when asked, a game handshake (HostChecker's: the total counts from the call, waits
// included, and a check that gets no place by placeTimeout ends not done with kNoPlaceInTime);
// done runs once with the result, on any thread (also within the call), when the check has ended
// or was cancelled. Returns the check's cancel. Called on the loop of the request's connection,
// which may be any of the server's loops; the cancel is called there too.
using ProbeFunction = std::function<CancelProbe(std::string target, ServerPlaces places, CheckLimits limits,
                                                std::optional<GameHandshake> gameHandshake,
                                                std::function<void(HostCheckResult)> done)>;

struct ExporterSettings {
    AllowList allow;
    // The connect and read limits of every probe; the total comes from each scrape.
    CheckLimits limits;
    // How long a /probe request without a scrape timeout may wait for a place among the probes
    // under way.
    std::chrono::milliseconds placeWaitWithoutScrapeTimeout{10000};
    HttpLimits http;
    std::string version;
    // Hears one line about connections refused and failed accepts.
    std::function<void(const std::string&)> log = [](const std::string&) {};
};

// The exporter's HTTP server on one io_context, and on further loops when given: GET /probe?target=HOST checks one host and
// answers with its metrics when the result comes back; GET /metrics gives the exporter's own;
// GET / a small page with a probe form. A probe whose client goes away, that overruns its time,
// or that is under way when the server stops is cancelled.
class ExporterServer {
public:
    // Listens on io; connections are served on io and connectionLoops in turn (see HttpServer).
    ExporterServer(boost::asio::io_context& io, ExporterSettings settings, ProbeFunction probe,
                   std::vector<boost::asio::io_context*> connectionLoops = {});
    ~ExporterServer();
    ExporterServer(const ExporterServer&) = delete;
    ExporterServer& operator=(const ExporterServer&) = delete;

    // Binds the listening socket to host and port (0: a free port). False, with one line in
    // error, when it cannot.
    bool bind(const std::string& host, int port, std::string& error);
    // The port bound.
    int port() const;
    // Starts serving on the io_context (it serves while the io_context runs).
    void start();
    // No new connections; requests not yet answered get 503 "the exporter is stopping" at once,
    // and the probes they wait for are cancelled. Once every connection has closed the server
    // holds no more work, so the io_context's run() returns. Safe from any thread, also before
    // start().
    void stop();

    const ExporterMetrics& metrics() const;
    // Probes asked of the checker whose result has not come yet.
    std::size_t probesInFlight() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace quellary
