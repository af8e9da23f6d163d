/*
 * Turns a request to end the process into a single call of onStop, by a different route on each
 * platform. On Windows a console handler reaches the callback through a global pointer guarded by
 * a mutex. On POSIX systems the constructor blocks the signals and starts a thread that waits for
 * them, and the destructor tells that thread to end and joins it.
 */
#include "app/exporter/shutdown_signals.h"

#include <atomic>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mutex>
#else
#include <csignal>
#include <ctime>
#include <pthread.h>
#endif

namespace quellary {

#ifdef _WIN32

namespace {

// Held while the callback runs, so the destructor waits for a call under way before Impl is freed.
// The callback must therefore not destroy the ShutdownSignals object itself.
std::mutex g_handlerMutex;
std::function<void()>* g_onStop = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
        event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    const std::lock_guard lock(g_handlerMutex);
    if (g_onStop)
        (*g_onStop)();
    return TRUE;
}

} // namespace

struct ShutdownSignals::Impl {
    std::function<void()> onStop;
    std::atomic<bool> called{false};
    std::function<void()> once;
};

ShutdownSignals::ShutdownSignals(std::function<void()> onStop)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->onStop = std::move(onStop);
    m_impl->once = [impl = m_impl.get()] {
        // exchange gives the previous value, so only the first event gets through; a second Ctrl+C
        // finds true and does nothing.
        if (!impl->called.exchange(true))
            impl->onStop();
    };
    {
        const std::lock_guard lock(g_handlerMutex);
        g_onStop = &m_impl->once;
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ShutdownSignals::~ShutdownSignals()
{
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    const std::lock_guard lock(g_handlerMutex);
    g_onStop = nullptr;
}

#else

struct ShutdownSignals::Impl {
    sigset_t signals{};
    std::atomic<bool> ending{false};
    std::thread waiter;
};

ShutdownSignals::ShutdownSignals(std::function<void()> onStop)
    : m_impl(std::make_unique<Impl>())
{
    sigemptyset(&m_impl->signals);
    sigaddset(&m_impl->signals, SIGTERM);
    sigaddset(&m_impl->signals, SIGINT);
    // Blocked here, the signals stay pending for the waiter in every thread started later.
    pthread_sigmask(SIG_BLOCK, &m_impl->signals, nullptr);
    m_impl->waiter = std::thread([impl = m_impl.get(), onStop = std::move(onStop)] {
        // Waits in slices, so the destructor can end the thread without a signal.
        const timespec slice{0, 200'000'000};
        // A slice that runs out gives -1 and the flag is read again, so an idle waiter notices the
        // destructor within about 200 ms.
        while (!impl->ending) {
            if (sigtimedwait(&impl->signals, nullptr, &slice) > 0) {
                onStop();
                return;
            }
        }
    });
}

ShutdownSignals::~ShutdownSignals()
{
    m_impl->ending = true;
    // If onStop is running, this waits until it returns, so onStop must not destroy this object.
    m_impl->waiter.join();
}

#endif

} // namespace quellary
