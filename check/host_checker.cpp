#include "check/host_checker.h"

#include "check/check_places.h"
#include "check/handshake_step.h"
#include "check/probe_steps.h"
#include "check/socket_failure.h"
#include "check/server_probes.h"
#include "process/loop_threads.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quellary {
namespace {

using steps::Clock;

Clock::time_point earlier(Clock::time_point a, Clock::time_point b)
{
    return std::min(a, b);
}

// The deadline that a limit of zero leaves open.
Clock::time_point deadlineAfter(Clock::time_point start, std::chrono::milliseconds limit)
{
    return limit.count() > 0 ? start + limit : Clock::time_point::max();
}

ProbeFailure notDone(std::string message)
{
    return probeFailureWithMessage(ProbeState::NotDone, std::move(message));
}

// Fails every probe of result that has not ended.
void failUnended(HostCheckResult& result, const ProbeFailure& failure, bool loginEnded, bool gameEnded)
{
    if (!loginEnded)
        result.login.failure = failure;
    if (!gameEnded)
        result.game.failure = failure;
}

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
        ownProbeLoops.reset();
    }

    CheckId submit(std::string host, CheckLimits limits, std::optional<GameHandshake> gameHandshake,
                   std::function<void(HostCheckResult)> done)
    {
        const CheckId id = nextId++;
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        boost::asio::post(*io,
                   [this, id,
                    queued = Queued{std::move(host), limits, std::move(done), Clock::now(), {}, probeLoopOfThisThread(),
                                    std::move(gameHandshake)}]() mutable {
                       queue(id, std::move(queued));
                   });
        return id;
    }

    void queue(CheckId id, Queued queued);
    void startWaiting();
    void cancel(CheckId id);
    void cancelAll();
    void cancelAllNow();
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
        const auto [entry, fresh] = addressesInUse.try_emplace(address);
        if (!fresh)
            entry->second.emplace_back(id, std::move(go));
        return fresh;
    }

    // id lets go of address: the next check waiting for it gets its turn and id's place; with
    // none waiting, id keeps its place.
    void releaseAddress(const Ipv4Address& address, CheckId id)
    {
        const auto entry = addressesInUse.find(address);
        if (entry->second.empty()) {
            addressesInUse.erase(entry);
            return;
        }
        auto [nextId, next] = std::move(entry->second.front());
        entry->second.pop_front();
        places.passOn(id, nextId);
        boost::asio::post(*io, std::move(next));
    }

    // Takes id off the checks waiting for address; false when its turn had come already.
    bool stopWaitingForAddress(const Ipv4Address& address, CheckId id)
    {
        const auto entry = addressesInUse.find(address);
        return entry != addressesInUse.end() &&
            std::erase_if(entry->second, [id](const auto& waiter) { return waiter.first == id; }) > 0;
    }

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
        return *probeLoops[nextProbeLoop++ % probeLoops.size()];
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
    // The addresses of checks under way, each with the checks that wait for it.
    std::map<Ipv4Address, std::deque<std::pair<CheckId, std::function<void()>>>> addressesInUse;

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

// One host check: resolve once, then probe both servers of the address at once, each with its
// own connection, and hand over the result when both have ended. It holds a place among the
// checks running at once, except while it waits for another check of its address. The probes
// run on the check's probe loop, which may be another thread's: there they keep the sockets, the
// step results and a stop's failure, and the checker's loop keeps the rest; each hands over to
// the other by posting.
class HostCheck : public std::enable_shared_from_this<HostCheck> {
public:
    HostCheck(CheckLoop& checker, CheckId id, CheckLoop::Queued queued)
        : m_checker(checker)
        , m_id(id)
        , m_limits(queued.limits)
        , m_done(std::move(queued.done))
        , m_start(Clock::now())
        , m_end(deadlineAfter(queued.submitted, queued.limits.totalTimeout))
        , m_probeIo(checker.probeIoOfNextCheck(queued.askedOn))
        , m_loginSocket(m_probeIo)
        , m_gameSocket(m_probeIo)
        , m_waitTimer(*checker.io)
        , m_gameHandshake(std::move(queued.gameHandshake))
    {
        m_result.host = std::move(queued.host);
        m_result.game.handshakeAsked = m_gameHandshake;
    }

    void start()
    {
        m_cancelLookup = steps::lookUpAddress(
            m_checker.io, m_checker.options.resolver, m_result.host,
            earlier(m_start + m_limits.connectTimeout, m_end),
            [self = shared_from_this()](steps::Lookup lookup) { self->addressFound(lookup); });
    }

    void cancel() { stop(notDone("The check was cancelled.")); }

private:
    enum class Phase { LookingUp, WaitingForAddress, Probing, Ended };

    // Ends the check where it is, the probes not yet ended failing with failure.
    void stop(const ProbeFailure& failure)
    {
        switch (m_phase) {
        case Phase::LookingUp:
            if (m_cancelLookup)
                m_cancelLookup();
            failUnended(m_result, failure, false, false);
            return finish();
        case Phase::WaitingForAddress:
            m_waitTimer.cancel();
            // Its turn may have come already: the address, and the place with it, go on.
            if (!m_checker.stopWaitingForAddress(*m_result.address, m_id))
                m_checker.releaseAddress(*m_result.address, m_id);
            failUnended(m_result, failure, false, false);
            return finish();
        case Phase::Probing:
            if (m_stopAsked)
                return;
            m_stopAsked = true;
            onProbeLoop([self = shared_from_this(), failure] { self->stopProbes(failure); });
            return;
        case Phase::Ended:
            return;
        }
    }

    void addressFound(const steps::Lookup& lookup)
    {
        if (m_phase != Phase::LookingUp)
            return;
        if (lookup.askedResolver)
            m_result.resolveSeconds = steps::secondsSince(m_start);
        if (lookup.failure) {
            m_result.login.failure = lookup.failure;
            m_result.game.failure = lookup.failure;
            return finish();
        }
        m_result.address = lookup.address;
        const Clock::time_point waitStart = Clock::now();
        const bool held =
            m_checker.holdAddress(*lookup.address, m_id, [self = shared_from_this(), waitStart] {
                // The check that let go of the address passed its place on, and this one passes both
                // on again should it have ended meanwhile.
                if (self->m_phase == Phase::Ended)
                    return; // its stop passed the address and the place on

                self->m_queued = Clock::now() - waitStart;
                self->m_waitTimer.cancel();
                self->probeBothServers();
            });
        if (held)
            return probeBothServers();
        // Waiting for another check holds no place.
        m_phase = Phase::WaitingForAddress;
        m_checker.givePlaceBack(m_id);
        if (m_end != Clock::time_point::max()) {
            m_waitTimer.expires_at(m_end);
            m_waitTimer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
                if (!error && self->m_phase == Phase::WaitingForAddress)
                    self->stop(
                        notDone("The time ran out while another check of the same address was under way."));
            });
        }
    }

    // Runs f on the probe loop: at once when that is the checker's own.
    template <typename F>
    void onProbeLoop(F f)
    {
        if (&m_probeIo == m_checker.io.get())
            return f();
        boost::asio::post(m_probeIo, std::move(f));
    }

    // Runs f on the checker's loop: at once when the probes run there too.
    template <typename F>
    void onCheckerLoop(F f)
    {
        if (&m_probeIo == m_checker.io.get())
            return f();
        boost::asio::post(*m_checker.io, std::move(f));
    }

    void probeBothServers()
    {
        m_phase = Phase::Probing;
        // The checker's loop has nothing of the check to run meanwhile, but must not run out.
        if (&m_probeIo != m_checker.io.get())
            m_checkerWork.emplace(m_checker.io->get_executor());
        onProbeLoop([self = shared_from_this()] { self->startProbes(); });
    }

    // On the probe loop, from here on.
    void startProbes()
    {
        // The name lookup counts against each server's connect limit, once.
        const Clock::duration lookupTime = m_result.resolveSeconds
            ? std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>(*m_result.resolveSeconds))
            : Clock::duration::zero();
        const Clock::time_point connectStart = Clock::now();
        const Clock::time_point connectDeadline = earlier(
            connectStart + std::max(Clock::duration::zero(), m_limits.connectTimeout - lookupTime), m_end);
        const boost::asio::ip::address_v4 address(*m_result.address);
        m_probesLeft = 2;

        steps::connectSocket(
            m_loginSocket, {address, kLoginServerPort}, connectDeadline,
            [self = shared_from_this(), connectStart](std::optional<ProbeFailure> failure) {
                self->loginConnected(connectStart, std::move(failure));
            },
            steps::LocalPort::AtConnect);
        steps::connectSocket(
            m_gameSocket, {address, kGameServerPort}, connectDeadline,
            [self = shared_from_this(), connectStart](std::optional<ProbeFailure> failure) {
                self->gameConnected(connectStart, std::move(failure));
            },
            steps::LocalPort::AtConnect);
    }

    // The one rule of a stop, for every step of both probes: it replaces the failure of a step it
    // cut short, and leaves what a step achieved before it.
    std::optional<ProbeFailure> afterStop(std::optional<ProbeFailure> failure) const
    {
        return failure && m_stopFailure ? m_stopFailure : failure;
    }

    void loginConnected(Clock::time_point connectStart, std::optional<ProbeFailure> failure)
    {
        failure = afterStop(std::move(failure));
        if (failure) {
            m_result.login.failure = std::move(failure);
            return probeEnded();
        }
        m_result.login.connectSeconds = steps::secondsSince(connectStart);
        if (m_stopFailure) {
            // Connected, but stopped before the greeting was read: that step never started.
            steps::closeSocket(m_loginSocket);
            m_result.login.failure = m_stopFailure;
            return probeEnded();
        }
        const Clock::time_point readStart = Clock::now();
        steps::readGreeting(m_loginSocket, earlier(readStart + m_limits.readTimeout, m_end),
                            [self = shared_from_this(), readStart](std::optional<ProbeFailure> failure,
                                                                   std::vector<std::uint8_t> greeting) {
                                self->greetingRead(readStart, std::move(failure), std::move(greeting));
                            });
    }

    void greetingRead(Clock::time_point readStart, std::optional<ProbeFailure> failure,
                      std::vector<std::uint8_t> greeting)
    {
        steps::closeSocket(m_loginSocket);
        failure = afterStop(std::move(failure));
        if (failure) {
            m_result.login.failure = std::move(failure);
        } else {
            m_result.login.greetingSeconds = steps::secondsSince(readStart);
            m_result.login.greeting = std::move(greeting);
        }
        probeEnded();
    }

    void gameConnected(Clock::time_point connectStart, std::optional<ProbeFailure> failure)
    {
        failure = afterStop(std::move(failure));
        if (failure) {
            steps::closeSocket(m_gameSocket);
            m_result.game.failure = std::move(failure);
            return probeEnded();
        }
        m_result.game.connectSeconds = steps::secondsSince(connectStart);
        if (!m_gameHandshake) {
            steps::closeSocket(m_gameSocket);
            return probeEnded();
        }
        if (m_stopFailure) {
            // Connected, but stopped before the handshake was sent: it never started.
            steps::closeSocket(m_gameSocket);
            m_result.game.failure = m_stopFailure;
            return probeEnded();
        }
        const Clock::time_point readStart = Clock::now();
        steps::exchangeHandshake(m_gameSocket, protocolVersionPacket(*m_gameHandshake),
                                 earlier(readStart + m_limits.readTimeout, m_end),
                                 [self = shared_from_this(), readStart](AnswerRead read) {
                                     self->handshakeRead(readStart, std::move(read));
                                 });
    }

    void handshakeRead(Clock::time_point readStart, AnswerRead read)
    {
        steps::leavePolitely(m_gameSocket, read.moreMayWait);
        m_result.game.handshakeSeconds = steps::secondsSince(readStart);
        GameHandshakeOutcome outcome = gameHandshakeOutcome(*m_gameHandshake, read);
        if (read.end != AnswerEnd::WholeFrame && m_stopFailure) {
            outcome.result = HandshakeResult::Failed;
            outcome.summary = "The handshake was cut short: " + m_stopFailure->message;
            outcome.failure = m_stopFailure;
        }
        m_result.game.failure = outcome.failure;
        m_result.game.handshake = std::move(outcome);
        probeEnded();
    }

    // The steps under way end with errors of the cancel, and each such failure becomes failure
    // (see afterStop). The sockets stay open until their probes close them, so a step whose
    // success was already on its way still reads as a success. Probes that have ended stay as
    // they are.
    void stopProbes(const ProbeFailure& failure)
    {
        if (m_probesLeft == 0 || m_stopFailure)
            return;
        m_stopFailure = failure;
        steps::cancelSocket(m_loginSocket);
        steps::cancelSocket(m_gameSocket);
    }

    void probeEnded()
    {
        if (--m_probesLeft > 0)
            return;
        onCheckerLoop([self = shared_from_this()] {
            self->m_checkerWork.reset();
            self->m_checker.releaseAddress(*self->m_result.address, self->m_id); // with its place, to a check that waited
            self->finish();
        });
    }

    void finish()
    {
        m_phase = Phase::Ended;
        m_result.queuedSeconds = std::chrono::duration<double>(m_queued).count();
        m_result.durationSeconds = steps::secondsSince(m_start) - m_result.queuedSeconds;
        m_done(std::move(m_result));
        m_checker.checkEnded(m_id);
    }

    CheckLoop& m_checker;
    CheckId m_id;
    CheckLimits m_limits;
    std::function<void(HostCheckResult)> m_done;
    Clock::time_point m_start;
    Clock::time_point m_end;
    boost::asio::io_context& m_probeIo;
    boost::asio::ip::tcp::socket m_loginSocket;
    boost::asio::ip::tcp::socket m_gameSocket;
    boost::asio::steady_timer m_waitTimer;
    std::function<void()> m_cancelLookup;
    std::optional<GameHandshake> m_gameHandshake;
    HostCheckResult m_result;
    Phase m_phase = Phase::LookingUp; // the checker's loop's
    bool m_stopAsked = false;         // the checker's loop's
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_checkerWork;
    std::optional<ProbeFailure> m_stopFailure; // the probe loop's
    int m_probesLeft = 0;                      // the probe loop's
    Clock::duration m_queued{};
};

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
        auto check = std::make_shared<HostCheck>(*this, id, std::move(queued));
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

} // namespace

std::size_t probeThreadsFor(std::size_t threadsOfItsOwn, std::size_t mostThreads)
{
    const std::size_t processors = std::thread::hardware_concurrency();
    if (processors <= 2 || threadsOfItsOwn >= mostThreads)
        return 0;
    return std::min(mostThreads - threadsOfItsOwn, processors - 1);
}

struct HostChecker::Impl : CheckLoop {
    using CheckLoop::CheckLoop;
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
    return m_impl->submit(std::move(host), limits, m_impl->options.gameHandshake, std::move(done));
}

CheckId HostChecker::check(std::string host, CheckLimits limits, std::optional<GameHandshake> gameHandshake,
                           std::function<void(HostCheckResult)> done)
{
    return m_impl->submit(std::move(host), limits, std::move(gameHandshake), std::move(done));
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
