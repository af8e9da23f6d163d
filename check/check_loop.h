#pragma once

#include "check/address_turns.h"
#include "check/check_deadlines.h"
#include "check/check_places.h"
#include "check/host_checker.h"
#include "process/loop_threads.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quellary::engine {

class HostCheck;

// Everything below runs on the loop's thread, except submit() and the cancels, which only post to
// it, and the destructor of a checker with a thread of its own, which waits for it.
struct CheckLoop {
    struct Queued {
        std::string host;
        CheckLimits limits;
        std::function<void(HostCheckResult)> done;
        Clock::time_point submitted;
        std::shared_ptr<boost::asio::steady_timer> placeTimer; // set when the wait for a place is limited
        boost::asio::io_context* askedOn = nullptr; // the probe loop the check was asked for on, if any
        std::optional<GameHandshake> gameHandshake;
        ServerPlaces places;
    };

    // Checks on a loop of its own thread.
    explicit CheckLoop(HostCheckerOptions givenOptions)
        : CheckLoop(std::make_shared<boost::asio::io_context>(1), std::move(givenOptions))
    {
        work.emplace(boost::asio::make_work_guard(*io));
        thread = std::thread([this] { io->run(); });
    }

    // Checks on the caller's loop, held without owning it: a lookup thread that outlives the
    // checker then finds it gone.
    CheckLoop(boost::asio::io_context& callersIo, HostCheckerOptions givenOptions)
        : CheckLoop(std::shared_ptr<boost::asio::io_context>(&callersIo, [](boost::asio::io_context*) {}),
                    std::move(givenOptions))
    {
    }

    ~CheckLoop()
    {
        if (thread.joinable()) {
            {
                std::unique_lock lock(mutex);
                allEnded.wait(lock, [this] { return pending == 0; });
            }
            work.reset();
            io->stop();
            thread.join();
            waitForCallersProbeLoops();
            ownProbeLoops.reset();
            return;
        }
        // The caller's loop, on its thread: nothing else runs it now.
        closing = true;
        cancelAllNow();
        while (pendingNow() > 0) {
            if (io->stopped())
                io->restart();
            const bool ranNothing = io->run_one_for(std::chrono::milliseconds(100)) == 0;
            // A check that is neither under way nor queued was lost to an exception out of the
            // loop (no file left for the loop's own poller, say): nothing would end it.
            if (ranNothing && active.empty() && waiting.empty())
                break;
        }
        waitForCallersProbeLoops();
        ownProbeLoops.reset();
    }

    CheckId submit(std::string host, ServerPlaces places, CheckLimits limits,
                   std::optional<GameHandshake> gameHandshake, std::function<void(HostCheckResult)> done)
    {
        const CheckId id = nextId++;
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        boost::asio::post(*io,
                   [this, id,
                    queued = Queued{std::move(host), limits, std::move(done), Clock::now(), {}, probeLoopOfThisThread(),
                                    std::move(gameHandshake), std::move(places)}]() mutable {
                       queue(id, std::move(queued));
                   });
        return id;
    }

    void queue(CheckId id, Queued queued);
    void startWaiting();
    void cancel(CheckId id);
    void cancelAll();
    void cancelAllNow();
    // Every check has ended, but a caller's probe loop may still be letting go of the last
    // handler that holds one, whose timer belongs to this loop: wait until each has passed it.
    void waitForCallersProbeLoops();
    // Ends a check that never started: done runs with both probes failed.
    void endUnstarted(CheckId id, const ProbeFailure& failure);

    // id lets go of its place, if it holds one; the next queued check takes it.
    void givePlaceBack(CheckId id)
    {
        if (places.giveBack(id))
            startWaiting();
    }

    void checkEnded(CheckId id)
    {
        active.erase(id);
        givePlaceBack(id);
        oneLessPending();
    }

    void oneLessPending()
    {
        std::lock_guard lock(mutex);
        if (--pending == 0)
            allEnded.notify_all();
    }

    std::size_t pendingNow()
    {
        std::lock_guard lock(mutex);
        return pending;
    }

    // Holds address and returns true when no other check holds it; otherwise returns false, and
    // go runs, holding it, once the checks before have let go.
    bool holdAddress(const Ipv4Address& address, CheckId id, std::function<void()> go)
    {
        return turns.hold(address, id, std::move(go));
    }

    // id lets go of address: the next check waiting for it gets its turn and id's place; with
    // none waiting, id keeps its place.
    void releaseAddress(const Ipv4Address& address, CheckId id)
    {
        std::optional<AddressTurns::Next> next = turns.release(address);
        if (!next)
            return;
        places.passOn(id, next->id);
        boost::asio::post(*io, std::move(next->go));
    }

    // Takes id off the checks waiting for address; false when its turn had come already.
    bool stopWaitingForAddress(const Ipv4Address& address, CheckId id) { return turns.stopWaiting(address, id); }

    CheckLoop(std::shared_ptr<boost::asio::io_context> givenIo, HostCheckerOptions givenOptions)
        : options(std::move(givenOptions))
        , io(std::move(givenIo))
        , places(options.maxInFlight)
    {
        options.maxInFlight = std::max<std::size_t>(options.maxInFlight, 1);
        startProbeLoops();
    }

    // The caller's probe loops, or loops of the checker's own when it is asked for probe threads.
    void startProbeLoops()
    {
        probeLoops = options.probeLoops;
        if (probeLoops.empty() && options.probeThreads > 0) {
            ownProbeLoops = std::make_unique<LoopThreads>(options.probeThreads);
            probeLoops = ownProbeLoops->loops();
        }
    }

    // The caller's probe loop that runs on this thread, if any.
    boost::asio::io_context* probeLoopOfThisThread() const
    {
        for (boost::asio::io_context* loop : options.probeLoops) {
            if (loop->get_executor().running_in_this_thread())
                return loop;
        }
        return nullptr;
    }

    // Where a check's connections run: the caller's probe loop it was asked for on, so that its
    // work stays on one thread; else the probe loops in turn, or the checker's own.
    boost::asio::io_context& probeIoOfNextCheck(boost::asio::io_context* askedOn)
    {
        if (askedOn)
            return *askedOn;
        if (probeLoops.empty())
            return *io;
        const std::size_t turns = probeLoops.size() + (ownProbeLoops && options.probesOnCheckersLoopToo ? 1 : 0);
        const std::size_t turn = nextProbeLoop++ % turns;
        return turn < probeLoops.size() ? *probeLoops[turn] : *io;
    }

    HostCheckerOptions options;
    // One thread runs it; other threads only post to it.
    std::shared_ptr<boost::asio::io_context> io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread; // runs io, when the loop is the checker's own
    // Posted work runs only while it is set: on a caller's loop it may outlive the checker.
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
    bool closing = false; // a check queued now ends at once, cancelled
    std::atomic<CheckId> nextId{1};

    std::map<CheckId, Queued> waiting; // in the order they came
    std::unordered_map<CheckId, std::shared_ptr<HostCheck>> active;
    CheckPlaces places;
    AddressTurns turns;

    std::mutex mutex;
    std::condition_variable allEnded;
    std::size_t pending = 0;

    // Where the probes' connections run; none: on io.
    std::vector<boost::asio::io_context*> probeLoops;
    std::size_t nextProbeLoop = 0;
    // Last, so that they go first: a handler left on them may hold a check. Ended once no check
    // is under way.
    std::unique_ptr<LoopThreads> ownProbeLoops;
};

} // namespace quellary::engine
