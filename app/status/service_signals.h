#pragma once

#include "process/signals_ignored_afterwards.h"

#include <functional>

#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

namespace quellary::status {

// The signals a service hears, on its loop: SIGHUP calls onReload, once for however many came
// since the last call; SIGTERM or SIGINT calls onStop, once, and then no signal is waited for
// any longer (so that the loop can end) and no reload is called.
class ServiceSignals {
public:
    ServiceSignals(boost::asio::io_context& io, std::function<void()> onReload, std::function<void()> onStop);
    ServiceSignals(const ServiceSignals&) = delete;
    ServiceSignals& operator=(const ServiceSignals&) = delete;

private:
    void waitForReload();
    void waitForStop();

    SignalsIgnoredAfterwards m_ignoredAfterwards; // before the sets, which register after it
    std::function<void()> m_onReload;
    std::function<void()> m_onStop;
    boost::asio::signal_set m_reload;
    boost::asio::signal_set m_stop;
    bool m_stopped = false;
};

} // namespace quellary::status
