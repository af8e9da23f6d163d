// quellary-exporter: a Prometheus exporter that checks Lineage II server hosts when asked.

#include "app/exporter/exporter_options.h"
#include "app/exporter/exporter_server.h"
#include "http/listen_address.h"
#include "process/loop_threads.h"
#include "process/open_file_limit.h"
#include "process/signals_ignored_afterwards.h"
#include "app/version.h"
#include "check/host_checker.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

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

// SIGTERM, SIGINT (Ctrl+C) and SIGHUP (its terminal gone), and Ctrl+Break on Windows: the
// exporter has nothing to reload, so a hang-up stops it in order too.
std::vector<int> stopSignals()
{
    std::vector<int> signals{SIGINT, SIGTERM};
#ifdef SIGHUP
    signals.push_back(SIGHUP);
#endif
#ifdef SIGBREAK
    signals.push_back(SIGBREAK);
#endif
    return signals;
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
    // The main loop listens and decides every check. On a machine of more than two processors,
    // up to three more loops beside it take their turn at serving connections and running the
    // checks' connections, at most four threads in all.
    boost::asio::io_context io(1);
    const LoopThreads loopThreads(probeThreadsFor(1, 4));

    HostCheckerOptions checkerOptions;
    checkerOptions.limits = options.limits;
    checkerOptions.maxInFlight = options.maxConcurrent;
    if (!loopThreads.loops().empty()) {
        checkerOptions.probeLoops = loopThreads.loops();
        checkerOptions.probeLoops.insert(checkerOptions.probeLoops.begin(), &io);
    }
    HostChecker checker(io, checkerOptions);

    ExporterSettings settings;
    settings.allow = options.allow;
    settings.limits = options.limits;
    settings.http.connectionsPerAddress = connectionsPerAddressFor(options.maxConcurrent);
    settings.http.maxConnections = maxConnectionsFor(options.maxConcurrent);
    settings.log = [](const std::string& line) { std::cerr << "quellary-exporter: " << line << std::endl; };
    settings.version = kFileVersion;
    ExporterServer server(io, settings,
                          [&checker](std::string target, ServerPlaces places, CheckLimits limits,
                                     std::optional<GameHandshake> gameHandshake,
                                     std::function<void(HostCheckResult)> done) -> CancelProbe {
                              const CheckId id = checker.check(std::move(target), std::move(places), limits,
                                                               std::move(gameHandshake), std::move(done));
                              return [&checker, id] { checker.cancel(id); };
                          },
                          loopThreads.loops());

    const SignalsIgnoredAfterwards ignoredAfterwards(stopSignals());
    boost::asio::signal_set signals(io);
    for (const int signal : stopSignals())
        signals.add(signal);
    signals.async_wait([&](const boost::system::error_code& error, int) {
        if (error)
            return;
        std::cerr << "quellary-exporter: stopping" << std::endl;
        endWithin(kStopLimit);
        server.stop();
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

    server.start();
    io.run(); // until the server has stopped and closed every connection
    // The checker, going, cancels whatever is still under way, so the process ends at once.
    std::cerr << "quellary-exporter: stopped" << std::endl;
    return 0;
}
