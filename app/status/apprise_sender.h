#pragma once

#include "app/status/alert_messages.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quellary::status {

struct AppriseSettings {
    std::string program = "apprise";           // looked up in PATH
    std::chrono::milliseconds timeout{30000};   // one run at most; then its process group is killed
    std::chrono::milliseconds retryDelay{5000}; // before the one retry of a failed send
    std::size_t maxQueued = 64;                 // messages waiting; older ones are dropped
};

// Sends notifications through the apprise program, started and reaped on the caller's loop:
// one process at a time, in a process group of its own, its whole group killed at the time-out.
// What comes in meanwhile waits, and goes out in the next run, several messages as one (so that
// a hanging Apprise holds a message back for one time-out at most, however many wait). A run
// that fails (exit status other than 0, or the time-out) is logged and its messages are tried
// once more, and the log says why in apprise's last line of output (its warnings, -v).
// The URLs reach apprise in its environment (APPRISE_URLS), never in its command line,
// which every user can read.
//
// send() may be called from any thread; everything else runs on the loop. The loop runs while a
// message waits or a process runs, and no longer.
class AppriseSender {
public:
    AppriseSender(boost::asio::io_context& io, AppriseSettings settings,
                  std::function<void(const std::string&)> log);
    // Kills what still runs; call it where the loop runs, or once the loop ended.
    ~AppriseSender();
    AppriseSender(const AppriseSender&) = delete;
    AppriseSender& operator=(const AppriseSender&) = delete;

    // Queues message for urls (a run uses the URLs of its newest message). Never blocks.
    void send(AlertMessage message, std::vector<std::string> urls);
    // Kills the process group under way, drops what waits and sends nothing more. Call it on the
    // loop; the loop's work for the sender ends once the killed process is reaped.
    void stop();

private:
    struct Waiting {
        AlertMessage message;
        int tries = 0; // runs it already failed in
    };
    struct Run {
        pid_t pid = -1;
        std::vector<Waiting> messages;
        bool timedOut = false;
    };

    void take(AlertMessage message, std::vector<std::string> urls);
    void startWhenDue();
    void start();
    void readErrors();
    // Apprise's last line of output, without its time and level.
    std::string lastWords();
    void awaitChild();
    void reap();
    // Ends the run: error in words, empty when it succeeded.
    void finish(const std::string& error);

    boost::asio::io_context& m_io;
    // Handlers that outlive the sender (left on a loop run later) see it expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    AppriseSettings m_settings;
    std::function<void(const std::string&)> m_log;
    boost::asio::signal_set m_childEnded;
    boost::asio::steady_timer m_timeout;
    boost::asio::steady_timer m_retry;
    boost::asio::posix::stream_descriptor m_errors; // the running apprise's output and errors
    std::string m_errorTail;                        // its last bytes
    std::array<char, 1024> m_errorBuffer{};
    std::deque<Waiting> m_waiting;
    std::vector<std::string> m_urls;
    Run m_run;
    std::chrono::steady_clock::time_point m_retryAt; // a run of retried messages only, not before
    bool m_awaitingChild = false;
    bool m_retryArmed = false;
    bool m_stopped = false;
};

} // namespace quellary::status
