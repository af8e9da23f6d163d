#pragma once

#include "app/exporter/allow_list.h"
#include "app/exporter/exporter_metrics.h"
#include "app/exporter/http_bounds.h"
#include "check/host_check.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace quellary {

// Cancels a probe: its done runs soon, the probes not ended as ProbeState::NotDone. Does nothing
// once the probe has ended.
using CancelProbe = std::function<void()>;

// Starts a check of target with limits (HostChecker's: the total counts from the call, waits
// included, and a check that gets no place by placeTimeout ends not done with kNoPlaceInTime);
// done runs once with the result, on any thread, when the check has ended or was cancelled.
// Returns the check's cancel. Must be safe to call from several threads at once.
using ProbeFunction = std::function<CancelProbe(std::string target, CheckLimits limits,
                                                std::function<void(HostCheckResult)> done)>;

struct ExporterSettings {
    AllowList allow;
    // The connect and read limits of every probe; the total comes from each scrape.
    CheckLimits limits;
    // Probes running at once (the checker's places); further /probe requests wait for one,
    // within half their time.
    std::size_t maxConcurrent = 256;
    // How long a /probe request without a scrape timeout may wait for a slot.
    std::chrono::milliseconds slotWaitWithoutScrapeTimeout{10000};
    HttpBounds http;
    std::string version;
    // Hears one line about connections refused and threads that cannot start.
    std::function<void(const std::string&)> log = [](const std::string&) {};
};

// The exporter's HTTP server: GET /probe?target=HOST checks one host and answers with its
// metrics; GET /metrics gives the exporter's own; GET / a small page with a probe form.
class ExporterServer {
public:
    ExporterServer(ExporterSettings settings, ProbeFunction probe);
    ~ExporterServer();
    ExporterServer(const ExporterServer&) = delete;
    ExporterServer& operator=(const ExporterServer&) = delete;

    // Binds the listening socket to host and port (0: a free port). False, with one line in
    // error, when it cannot.
    bool bind(const std::string& host, int port, std::string& error);
    // The port bound.
    int port() const;
    // Serves until stop(). False when the listening socket failed.
    bool serve();
    // Makes serve() return: no new connections; requests not yet answered get 503 at once, and a
    // probe still waiting for its result is cancelled and answered 503 within a tenth of a second.
    // Safe from any thread, also before serve() started.
    void stop();

    const ExporterMetrics& metrics() const;
    // Probes asked of the checker whose result has not come yet.
    std::size_t probesInFlight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quellary
