#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace quellary::status {

// Waits for the signals a service gets on a thread of its own: SIGHUP calls onReload, each time;
// SIGTERM or SIGINT calls onStop, once. Create it before any other thread, so that every thread
// leaves these signals to it.
class ServiceSignals {
public:
    ServiceSignals(std::function<void()> onReload, std::function<void()> onStop);
    ~ServiceSignals();
    ServiceSignals(const ServiceSignals&) = delete;
    ServiceSignals& operator=(const ServiceSignals&) = delete;

private:
    std::function<void()> m_onReload;
    std::function<void()> m_onStop;
    std::atomic<bool> m_ending{false};
    std::thread m_thread;
};

} // namespace quellary::status
