#include "check/host_checker.h"

#include "check/check_loop.h"

#include <algorithm>
#include <thread>

namespace quellary {

std::size_t probeThreadsFor(std::size_t threadsOfItsOwn, std::size_t mostThreads)
{
    const std::size_t processors = std::thread::hardware_concurrency();
    if (processors <= 2 || threadsOfItsOwn >= mostThreads)
        return 0;
    return std::min(mostThreads - threadsOfItsOwn, processors - 1);
}

struct HostChecker::Impl : engine::CheckLoop {
    using engine::CheckLoop::CheckLoop;
};

HostChecker::HostChecker(HostCheckerOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

HostChecker::HostChecker(boost::asio::io_context& io, HostCheckerOptions options)
    : m_impl(std::make_unique<Impl>(io, std::move(options)))
{
}

HostChecker::~HostChecker() = default;

CheckId HostChecker::check(std::string host, CheckLimits limits, std::function<void(HostCheckResult)> done)
{
    return m_impl->submit(std::move(host), m_impl->options.places, limits, m_impl->options.gameHandshake, std::move(done));
}

CheckId HostChecker::check(std::string host, CheckLimits limits, std::optional<GameHandshake> gameHandshake,
                           std::function<void(HostCheckResult)> done)
{
    return m_impl->submit(std::move(host), m_impl->options.places, limits, std::move(gameHandshake), std::move(done));
}

CheckId HostChecker::check(std::string host, ServerPlaces places, CheckLimits limits,
                           std::optional<GameHandshake> gameHandshake, std::function<void(HostCheckResult)> done)
{
    return m_impl->submit(std::move(host), std::move(places), limits, std::move(gameHandshake), std::move(done));
}

CheckId HostChecker::check(std::string host, std::function<void(HostCheckResult)> done)
{
    return check(std::move(host), m_impl->options.limits, std::move(done));
}

void HostChecker::cancel(CheckId id)
{
    m_impl->cancel(id);
}

void HostChecker::cancelAll()
{
    m_impl->cancelAll();
}

std::size_t HostChecker::inFlight() const
{
    return m_impl->places.held();
}

} // namespace quellary
