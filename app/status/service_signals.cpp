/*
 * Each signal set has one wait open on the loop, begun in the constructor; the reload wait is
 * renewed after each call and the stop wait is not.
 */
#include "app/status/service_signals.h"

#include <csignal>

namespace quellary::status {

ServiceSignals::ServiceSignals(boost::asio::io_context& io, std::function<void()> onReload,
                               std::function<void()> onStop)
    : m_ignoredAfterwards({SIGHUP, SIGTERM, SIGINT})
    , m_onReload(std::move(onReload))
    , m_onStop(std::move(onStop))
    , m_reload(io, SIGHUP)
    , m_stop(io, SIGTERM, SIGINT)
{
    waitForReload();
    waitForStop();
}

void ServiceSignals::waitForReload()
{
    m_reload.async_wait([this](const boost::system::error_code& error, int) {
        // A SIGHUP's wait may have ended just before the stop: it is not waited for again.
        if (error || m_stopped)
            return;
        m_onReload();
        waitForReload();
    });
}

void ServiceSignals::waitForStop()
{
    m_stop.async_wait([this](const boost::system::error_code& error, int) {
        if (error)
            return;
        m_stopped = true;
        // The pending reload wait ends with an error and is not renewed, so neither set keeps the
        // loop busy.
        m_reload.cancel();
        m_onStop();
    });
}

} // namespace quellary::status
