// quellary-exporter: a Prometheus exporter that checks Lineage II server hosts when asked.

#include "app/exporter/exporter_options.h"
#include "app/exporter/exporter_server.h"
#include "app/exporter/listen_address.h"
#include "process/open_file_limit.h"
#include "app/exporter/shutdown_signals.h"
#include "app/version.h"
#include "check/host_checker.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <iostream>
#include <mutex>
#include <string>

namespace {

// Threads that answer probes: one per probe slot and a few more for requests refused at once,
// never more than this however many slots there are (each holds a stack).
constexpr std::size_t kSpareProbeThreads = 16;
constexpr std::size_t kMostProbeThreads = 512;

// A stop asked for ends the process within this, whatever is still running: service managers
// kill a program that takes longer (systemd after 90 s by default), and a restart waits for it.
constexpr std::chrono::milliseconds kStopLimit{4000};

// Exits the process after limit unless it has ended by then. Requests still open were answered
// 503 by then; only checks still winding down are cut short.
void endWithin(std::chrono::milliseconds limit)
{
    try {
        std::thread([limit] {
            std::this_thread::sleep_for(limit);
            std::cerr << "quellary-exporter: stopped (checks still running were cut short)" << std::endl;
            std::_Exit(0);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the stop goes on without a time limit.
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace quellary;
    const OptionsReading reading = readExporterOptions(argc, argv, kFileVersion);
    std::cout << reading.output << std::flush;
    std::cerr << reading.errors << std::flush;
    if (!reading.options)
        return reading.exitCode;
    ExporterOptions options = *reading.options;
    const ProbesAllowed allowed = fitMaxConcurrentToOpenFileLimit(options.maxConcurrent);
    if (!allowed.notice.empty())
        std::cerr << "quellary-exporter: " << allowed.notice << std::endl;
    options.maxConcurrent = allowed.units;

#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN); // a client gone mid-answer is an error to handle, not an end
#endif
    // The server being served, guarded so that a late signal never meets it half destroyed.
    std::mutex runningMutex;
    ExporterServer* running = nullptr;
    bool stopAsked = false;
    // Before any other thread starts; see ShutdownSignals.
    ShutdownSignals signals([&] {
        std::cerr << "quellary-exporter: stopping" << std::endl;
        endWithin(kStopLimit);
        const std::lock_guard lock(runningMutex);
        stopAsked = true;
        if (running)
            running->stop();
    });

    HostCheckerOptions checkerOptions;
    checkerOptions.limits = options.limits;
    checkerOptions.maxInFlight = options.maxConcurrent;
    HostChecker checker(checkerOptions);

    ExporterSettings settings;
    settings.allow = options.allow;
    settings.limits = options.limits;
    settings.maxConcurrent = options.maxConcurrent;
    settings.http.probeThreads = std::min(options.maxConcurrent + kSpareProbeThreads, kMostProbeThreads);
    settings.http.connectionsPerAddress = connectionsPerAddressFor(options.maxConcurrent);
    settings.http.maxConnections = maxConnectionsFor(options.maxConcurrent);
    settings.log = [](const std::string& line) { std::cerr << "quellary-exporter: " << line << std::endl; };
    settings.version = kFileVersion;
    ExporterServer server(settings,
                          [&checker](std::string target, CheckLimits limits,
                                     std::function<void(HostCheckResult)> done) -> CancelProbe {
                              const CheckId id = checker.check(std::move(target), limits, std::move(done));
                              return [&checker, id] { checker.cancel(id); };
                          });

    std::string error;
    bool bound = server.bind(options.listen.host, options.listen.port, error);
    if (!bound && options.listen.everyInterface && options.listen.host == "::")
        bound = server.bind("0.0.0.0", options.listen.port, error); // a machine without IPv6
    if (!bound) {
        std::cerr << "quellary-exporter: " << error << std::endl;
        return 1;
    }
    std::cerr << "quellary-exporter " << kFileVersion << ": listening on "
              << listenAddressText(options.listen.host, server.port()) << std::endl;
    if (options.listen.everyInterface && options.allow.empty())
        std::cerr
            << "quellary-exporter: note: listening on every interface without --allow; anyone who reaches "
               "this port can have it probe any host"
            << std::endl;

    {
        const std::lock_guard lock(runningMutex);
        running = &server;
        if (stopAsked)
            server.stop();
    }
    const bool served = server.serve();
    {
        const std::lock_guard lock(runningMutex);
        running = nullptr;
    }
    // Whatever is still under way ends now, so the checker lets the process go at once.
    checker.cancelAll();
    if (!served) {
        std::cerr << "quellary-exporter: the listening socket failed" << std::endl;
        return 1;
    }
    std::cerr << "quellary-exporter: stopped" << std::endl;
    return 0;
}
