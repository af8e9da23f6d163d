#include "check/check_hosts.h"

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
