// quellary-exporter: a Prometheus exporter that checks Lineage II server hosts when asked.

#include "app/exporter/exporter_options.h"
#include "app/exporter/exporter_server.h"
#include "app/exporter/listen_address.h"
#include "app/exporter/shutdown_signals.h"
#include "app/version.h"
#include "check/host_checker.h"

#include <csignal>
#include <iostream>
#include <mutex>
#include <string>

namespace {

// Connections beyond the probe slots, for /metrics, the page and requests refused at once.
constexpr std::size_t kSpareConnectionThreads = 16;

} // namespace

int main(int argc, char** argv)
{
    using namespace quellary;
    const OptionsReading reading = readExporterOptions(argc, argv, kFileVersion);
    std::cout << reading.output << std::flush;
    std::cerr << reading.errors << std::flush;
    if (!reading.options)
        return reading.exitCode;
    const ExporterOptions& options = *reading.options;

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
    settings.http.connectionThreads = options.maxConcurrent + kSpareConnectionThreads;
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
