#include "check/host_checker.h"

#include "check/probe_steps.h"
#include "check/status_run.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace quellary {
namespace {

using steps::Clock;

Clock::time_point earlier(Clock::time_point a, Clock::time_point b)
{
    return std::min(a, b);
}

// Everything below runs on the checker's own thread, except submit() and the destructor, which
// only post to it or wait for it.
struct CheckLoop {
    struct Queued {
        std::string host;
        CheckLimits limits;
        std::function<void(HostCheckResult)> done;
    };

    explicit CheckLoop(HostCheckerOptions givenOptions)
        : options(std::move(givenOptions))
    {
        if (!options.resolver)
            options.resolver = systemResolver();
        options.maxInFlight = std::max<std::size_t>(options.maxInFlight, 1);
        thread = std::thread([this] { io->run(); });
    }

    ~CheckLoop()
    {
        {
            std::unique_lock lock(mutex);
            allEnded.wait(lock, [this] { return pending == 0; });
        }
        work.reset();
        io->stop();
        thread.join();
    }

    void submit(Queued queued)
    {
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        asio::post(*io, [this, queued = std::move(queued)]() mutable {
            waiting.push_back(std::move(queued));
            startWaiting();
        });
    }

    void startWaiting();
    void checkEnded()
    {
        --running;
        startWaiting();
        std::lock_guard lock(mutex);
        if (--pending == 0)
            allEnded.notify_all();
    }

    // Holds address and returns true when no other check holds it; otherwise returns false, and
    // go runs, holding it, once the checks before have let go.
    bool holdAddress(const Ipv4Address& address, std::function<void()> go)
    {
        const auto [entry, fresh] = addressesInUse.try_emplace(address);
        if (!fresh)
            entry->second.push_back(std::move(go));
        return fresh;
    }

    void releaseAddress(const Ipv4Address& address)
    {
        const auto entry = addressesInUse.find(address);
        if (entry->second.empty()) {
            addressesInUse.erase(entry);
            return;
        }
        std::function<void()> next = std::move(entry->second.front());
        entry->second.pop_front();
        asio::post(*io, std::move(next));
    }

    HostCheckerOptions options;
    // One thread runs it; other threads only post to it.
    std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>(1);
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(*io);
    std::thread thread;

    std::deque<Queued> waiting;
    std::size_t running = 0;
    // The addresses of checks under way, each with the checks that wait for it.
    std::map<Ipv4Address, std::deque<std::function<void()>>> addressesInUse;

    std::mutex mutex;
    std::condition_variable allEnded;
    std::size_t pending = 0;
};

// One host check: resolve once, then probe both servers of the address at once, each with its
// own connection, and hand over the result when both have ended.
class HostCheck : public std::enable_shared_from_this<HostCheck> {
public:
    HostCheck(CheckLoop& checker, std::string host, CheckLimits limits,
              std::function<void(HostCheckResult)> done)
        : m_checker(checker)
        , m_limits(limits)
        , m_done(std::move(done))
        , m_start(Clock::now())
        , m_end(limits.totalTimeout.count() > 0 ? m_start + limits.totalTimeout : Clock::time_point::max())
        , m_loginSocket(*checker.io)
        , m_gameSocket(*checker.io)
    {
        m_result.host = std::move(host);
    }

    void start()
    {
        steps::lookUpAddress(
            m_checker.io, m_checker.options.resolver, m_result.host,
            earlier(m_start + m_limits.connectTimeout, m_end),
            [self = shared_from_this()](steps::Lookup lookup) { self->addressFound(lookup); });
    }

private:
    void addressFound(const steps::Lookup& lookup)
    {
        if (lookup.askedResolver)
            m_result.resolveSeconds = steps::secondsSince(m_start);
        if (lookup.failure) {
            m_result.login.failure = lookup.failure;
            m_result.game.failure = lookup.failure;
            return finish();
        }
        m_result.address = lookup.address;
        const Clock::time_point waitStart = Clock::now();
        const bool held = m_checker.holdAddress(*lookup.address, [self = shared_from_this(), waitStart] {
            self->m_queued = Clock::now() - waitStart;
            self->probeBothServers();
        });
        if (held)
            probeBothServers();
    }

    void probeBothServers()
    {
        // The name lookup counts against each server's connect limit, once.
        const Clock::duration lookupTime = m_result.resolveSeconds
            ? std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>(*m_result.resolveSeconds))
            : Clock::duration::zero();
        const Clock::time_point connectStart = Clock::now();
        const Clock::time_point connectDeadline = earlier(
            connectStart + std::max(Clock::duration::zero(), m_limits.connectTimeout - lookupTime), m_end);
        const asio::ip::address_v4 address(*m_result.address);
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

    void loginConnected(Clock::time_point connectStart, std::optional<ProbeFailure> failure)
    {
        if (failure) {
            m_result.login.failure = std::move(failure);
            return probeEnded();
        }
        m_result.login.connectSeconds = steps::secondsSince(connectStart);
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
        steps::closeSocket(m_gameSocket);
        if (failure)
            m_result.game.failure = std::move(failure);
        else
            m_result.game.connectSeconds = steps::secondsSince(connectStart);
        probeEnded();
    }

    void probeEnded()
    {
        if (--m_probesLeft > 0)
            return;
        m_checker.releaseAddress(*m_result.address);
        finish();
    }

    void finish()
    {
        m_result.queuedSeconds = std::chrono::duration<double>(m_queued).count();
        m_result.durationSeconds = steps::secondsSince(m_start) - m_result.queuedSeconds;
        m_done(std::move(m_result));
        m_checker.checkEnded();
    }

    CheckLoop& m_checker;
    CheckLimits m_limits;
    std::function<void(HostCheckResult)> m_done;
    Clock::time_point m_start;
    Clock::time_point m_end;
    asio::ip::tcp::socket m_loginSocket;
    asio::ip::tcp::socket m_gameSocket;
    HostCheckResult m_result;
    int m_probesLeft = 0;
    Clock::duration m_queued{};
};

void CheckLoop::startWaiting()
{
    while (running < options.maxInFlight && !waiting.empty()) {
        Queued next = std::move(waiting.front());
        waiting.pop_front();
        ++running;
        std::make_shared<HostCheck>(*this, std::move(next.host), next.limits, std::move(next.done))->start();
    }
}

} // namespace

struct HostChecker::Impl : CheckLoop {
    using CheckLoop::CheckLoop;
};

HostChecker::HostChecker(HostCheckerOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

HostChecker::~HostChecker() = default;

void HostChecker::check(std::string host, CheckLimits limits, std::function<void(HostCheckResult)> done)
{
    m_impl->submit({std::move(host), limits, std::move(done)});
}

void HostChecker::check(std::string host, std::function<void(HostCheckResult)> done)
{
    check(std::move(host), m_impl->options.limits, std::move(done));
}

namespace {

// What checkHosts shares between its three threads: the reader of the input, the checker's, and
// the calling thread, which starts checks and hands over results. The calling thread sleeps until
// it has a batch of work, not once per result, while the input keeps up: waking a thread costs
// more than a whole check of an answering host.
struct CheckFeed {
    std::mutex mutex;
    std::condition_variable changed;     // wakes the calling thread
    std::condition_variable readerMayGo; // wakes the reader

    std::deque<std::string> read; // hosts read and not yet started
    bool inputEnded = false;      // the reader has given its last host
    bool stopReading = false;
    bool readerWaits = false;
    std::exception_ptr readFailure;

    std::map<std::size_t, HostCheckResult> ended; // by input position, until their turn comes
    std::size_t started = 0;
    std::size_t handedOver = 0;
    std::size_t endedCount = 0;
    bool callerWaits = false;
    std::size_t wakeAtInFlight = 0; // wake the caller once no more checks than this are in flight
    bool wakeOnNextInTurn = false;  // or once the result whose turn it is has ended
    bool wakeOnHostRead = false;    // or once a host was read

    std::size_t inFlight() const { return started - endedCount; }

    void wakeCaller()
    {
        callerWaits = false;
        changed.notify_one();
    }

    void checkEnded(std::size_t position, HostCheckResult result)
    {
        std::lock_guard lock(mutex);
        ended.emplace(position, std::move(result));
        ++endedCount;
        if (callerWaits && (inFlight() <= wakeAtInFlight || (wakeOnNextInTurn && position == handedOver)))
            wakeCaller();
    }

    // Runs on the reader's thread: reads ahead of the checks by up to readAhead hosts, and no
    // further than maxAheadOfTurn hosts past the last result handed over.
    void readHosts(const std::function<std::optional<std::string>()>& nextHost, std::size_t readAhead,
                   std::size_t maxAheadOfTurn)
    {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                readerWaits = true;
                readerMayGo.wait(lock, [&] {
                    return stopReading ||
                        (read.size() < readAhead && started + read.size() - handedOver < maxAheadOfTurn);
                });
                readerWaits = false;
                if (stopReading)
                    break;
            }
            std::optional<std::string> host;
            try {
                host = nextHost();
            } catch (...) {
                std::lock_guard lock(mutex);
                readFailure = std::current_exception();
                break;
            }
            std::lock_guard lock(mutex);
            if (!host)
                break;
            read.push_back(std::move(*host));
            if (callerWaits && wakeOnHostRead)
                wakeCaller();
        }
        std::lock_guard lock(mutex);
        inputEnded = true;
        if (callerWaits)
            wakeCaller();
    }
};

// The thread that reads the input: stopped and joined however checkHosts ends.
class InputReader {
public:
    InputReader(CheckFeed& feed, const std::function<std::optional<std::string>()>& nextHost,
                std::size_t readAhead, std::size_t maxAheadOfTurn)
        : m_feed(feed)
        , m_thread([&feed, &nextHost, readAhead, maxAheadOfTurn] {
            feed.readHosts(nextHost, readAhead, maxAheadOfTurn);
        })
    {
    }
    ~InputReader()
    {
        {
            std::lock_guard lock(m_feed.mutex);
            m_feed.stopReading = true;
        }
        m_feed.readerMayGo.notify_one();
        m_thread.join();
    }
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

private:
    CheckFeed& m_feed;
    std::thread m_thread;
};

} // namespace

void checkHosts(const HostCheckerOptions& options,
                const std::function<std::optional<std::string>()>& nextHost,
                const std::function<void(const HostCheckResult&)>& onResult,
                const std::function<void()>& onCaughtUp)
{
    using namespace std::chrono_literals;
    const std::size_t maxInFlight = std::max<std::size_t>(options.maxInFlight, 1);
    // Checks are started again once a quarter of them has ended.
    const std::size_t refillAt = maxInFlight - std::max<std::size_t>(maxInFlight / 4, 1);
    // Results ended ahead of their turn are held back; a host that keeps the one before them
    // waiting may hold back this many, and then no more checks start until it has ended.
    const std::size_t maxAheadOfTurn = std::max<std::size_t>(4096, 16 * maxInFlight);
    // Hosts read before a check may start: enough to refill the checks in one go.
    const std::size_t readAhead = std::max<std::size_t>(maxInFlight, 64);
    // A result whose turn has come waits no longer than this for a batch of others.
    constexpr auto kLongestHandOverDelay = 100ms;

    CheckFeed feed;
    HostChecker checker(options);
    // Read on a thread of its own: an input that stalls must not hold back finished results.
    InputReader reader(feed, nextHost, readAhead, maxAheadOfTurn);
    std::vector<std::string> batch;
    std::unique_lock lock(feed.mutex);
    for (;;) {
        const std::size_t handedOverBefore = feed.handedOver;
        for (auto next = feed.ended.find(feed.handedOver); next != feed.ended.end();
             next = feed.ended.find(feed.handedOver)) {
            HostCheckResult result = std::move(next->second);
            feed.ended.erase(next);
            ++feed.handedOver;
            lock.unlock();
            onResult(result);
            lock.lock();
        }
        const bool handedOverSome = feed.handedOver != handedOverBefore;
        if (handedOverSome && feed.readerWaits)
            feed.readerMayGo.notify_one();
        const std::size_t aheadRoom = maxAheadOfTurn - (feed.started - feed.handedOver);
        const std::size_t room = std::min(maxInFlight - feed.inFlight(), aheadRoom);
        if (room > 0 && !feed.read.empty()) {
            const std::size_t count = std::min(room, feed.read.size());
            batch.assign(std::make_move_iterator(feed.read.begin()),
                         std::make_move_iterator(feed.read.begin() + static_cast<std::ptrdiff_t>(count)));
            feed.read.erase(feed.read.begin(), feed.read.begin() + static_cast<std::ptrdiff_t>(count));
            if (feed.readerWaits)
                feed.readerMayGo.notify_one();
            const std::size_t first = feed.started;
            feed.started += count;
            lock.unlock();
            for (std::size_t i = 0; i < count; ++i) {
                checker.check(std::move(batch[i]), [&feed, position = first + i](HostCheckResult result) {
                    feed.checkEnded(position, std::move(result));
                });
            }
            lock.lock();
            continue;
        }
        const bool inputDone = feed.inputEnded && feed.read.empty();
        if (inputDone && feed.handedOver == feed.started)
            break;
        if (handedOverSome && onCaughtUp) {
            lock.unlock();
            onCaughtUp();
            lock.lock();
            continue;
        }
        const bool mayStartMore = !inputDone && aheadRoom > 0;
        const bool hostsWaiting = !feed.read.empty();
        feed.wakeAtInFlight = mayStartMore && hostsWaiting ? refillAt : 0;
        feed.wakeOnNextInTurn = !mayStartMore || !hostsWaiting;
        feed.wakeOnHostRead = room > 0;
        feed.callerWaits = true;
        feed.changed.wait_for(lock, kLongestHandOverDelay, [&] { return !feed.callerWaits; });
        feed.callerWaits = false;
    }
    if (feed.readFailure)
        std::rethrow_exception(feed.readFailure);
}

} // namespace quellary
