#pragma once

#include <functional>
#include <memory>

namespace quellary {

// Calls onStop once when the process is asked to end: SIGTERM or SIGINT on POSIX systems, Ctrl+C,
// Ctrl+Break or closing the console on Windows. Create it before any other thread, so that on
// POSIX systems every thread leaves these signals to it. onStop runs on a thread of its own.
class ShutdownSignals {
public:
    explicit ShutdownSignals(std::function<void()> onStop);
    ~ShutdownSignals();
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quellary
