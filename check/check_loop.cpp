#include "check/check_loop.h"

#include "check/host_check_run.h"

#include <chrono>
#include <future>

namespace quellary::engine {

void CheckLoop::queue(CheckId id, Queued queued)
{
    if (closing) {
        waiting.emplace(id, std::move(queued));
        return endUnstarted(id, notDone("The check was cancelled."));
    }
    const Clock::time_point placeDeadline =
        earlier(deadlineAfter(queued.submitted, queued.limits.placeTimeout),
                deadlineAfter(queued.submitted, queued.limits.totalTimeout));
    if (!places.free() && placeDeadline != Clock::time_point::max()) {
        queued.placeTimer = std::make_shared<boost::asio::steady_timer>(*io, placeDeadline);
        queued.placeTimer->async_wait([this, id](const boost::system::error_code& error) {
            if (!error)
                endUnstarted(id, notDone(kNoPlaceInTime));
        });
    }
    waiting.emplace(id, std::move(queued));
    startWaiting();
}

void CheckLoop::startWaiting()
{
    while (places.free() && !waiting.empty()) {
        auto next = waiting.begin();
        const CheckId id = next->first;
        Queued queued = std::move(next->second);
        waiting.erase(next);
        if (queued.placeTimer)
            queued.placeTimer->cancel();
        places.take(id);
        std::shared_ptr<HostCheck> check = makeHostCheck(*this, id, std::move(queued));
        active.emplace(id, check);
        check->start();
    }
}

void CheckLoop::endUnstarted(CheckId id, const ProbeFailure& failure)
{
    const auto found = waiting.find(id);
    if (found == waiting.end())
        return;
    Queued queued = std::move(found->second);
    waiting.erase(found);
    if (queued.placeTimer)
        queued.placeTimer->cancel();
    HostCheckResult result;
    result.host = std::move(queued.host);
    result.places = std::move(queued.places);
    result.game.handshakeAsked = std::move(queued.gameHandshake);
    failUnended(result, failure, false, false);
    queued.done(std::move(result));
    oneLessPending();
}

void CheckLoop::cancel(CheckId id)
{
    boost::asio::post(*io, [this, id, alive = std::weak_ptr<const bool>(alive)] {
        if (alive.expired())
            return;
        if (waiting.contains(id))
            return endUnstarted(id, notDone("The check was cancelled."));
        if (const auto found = active.find(id); found != active.end()) {
            const std::shared_ptr<HostCheck> check = found->second;
            check->cancel();
        }
    });
}

void CheckLoop::cancelAll()
{
    boost::asio::post(*io, [this, alive = std::weak_ptr<const bool>(alive)] {
        if (!alive.expired())
            cancelAllNow();
    });
}

void CheckLoop::cancelAllNow()
{
    while (!waiting.empty())
        endUnstarted(waiting.begin()->first, notDone("The check was cancelled."));
    std::vector<std::shared_ptr<HostCheck>> checks;
    for (const auto& [id, check] : active)
        checks.push_back(check);
    for (const std::shared_ptr<HostCheck>& check : checks)
        check->cancel();
}

void CheckLoop::waitForCallersProbeLoops()
{
    for (boost::asio::io_context* loop : options.probeLoops) {
        if (loop == io.get() || loop->get_executor().running_in_this_thread())
            continue;
        auto passed = std::make_shared<std::promise<void>>();
        std::future<void> done = passed->get_future();
        boost::asio::post(*loop, [passed] { passed->set_value(); });
        // Bounded: a loop its caller has stopped runs nothing, and holds nothing of ours running.
        done.wait_for(std::chrono::seconds(2));
    }
}

} // namespace quellary::engine
