/*
 * Blocks the service's signals and takes them with sigtimedwait on one thread, so the callbacks
 * run as ordinary code, not inside a signal handler. New threads inherit the blocked mask.
 */
#include "app/status/service_signals.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace quellary::status {

namespace {

sigset_t serviceSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

} // namespace

ServiceSignals::ServiceSignals(std::function<void()> onReload, std::function<void()> onStop)
    : m_onReload(std::move(onReload))
    , m_onStop(std::move(onStop))
{
    const sigset_t signals = serviceSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    m_thread = std::thread([this, signals] {
        bool stopped = false;
        while (!m_ending) {
            // A slice, so that the destructor is heard.
            const timespec slice{0, 200'000'000};
            // A timeout returns -1 and matches no branch, so m_ending is read again about every
            // 200 ms.
            const int signal = sigtimedwait(&signals, nullptr, &slice);
            if (signal == SIGHUP)
                m_onReload();
            else if ((signal == SIGTERM || signal == SIGINT) && !stopped) {
                // Later stop signals are taken and dropped; SIGHUP still reloads.
                stopped = true;
                m_onStop();
            }
        }
    });
}

ServiceSignals::~ServiceSignals()
{
    m_ending = true;
    m_thread.join();
}

} // namespace quellary::status
