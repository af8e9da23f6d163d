#include "check/check_hosts.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quellary {
namespace {

// What the reader of the input shares with the loop that runs the checks and hands over the
// results. The loop takes hosts in batches, and the reader wakes it only when it waits for one.
struct HostFeed {
    std::mutex mutex;
    std::condition_variable readerMayGo;

    std::deque<std::string> read; // hosts read and not yet started
    bool inputEnded = false;      // the reader has given its last host
    bool stopReading = false;
    bool readerWaits = false;
    bool loopWaits = false; // the loop has room for a check and waits for a host
    std::exception_ptr readFailure;
    std::size_t started = 0;    // as the loop last told
    std::size_t handedOver = 0; // as the loop last told
};

// Runs on a thread of its own: reads ahead of the checks by up to readAhead hosts, and no further
// than maxAheadOfTurn hosts past the last result handed over; wake, run on that thread, tells the
// loop of a host it waits for and of the input's end.
void readHosts(HostFeed& feed, const std::function<std::optional<std::string>()>& nextHost, std::size_t readAhead,
               std::size_t maxAheadOfTurn, const std::function<void()>& wake)
{
    for (;;) {
        {
            std::unique_lock lock(feed.mutex);
            feed.readerWaits = true;
            feed.readerMayGo.wait(lock, [&] {
                return feed.stopReading ||
                    (feed.read.size() < readAhead &&
                     feed.started + feed.read.size() - feed.handedOver < maxAheadOfTurn);
            });
            feed.readerWaits = false;
            if (feed.stopReading)
                break;
        }
        std::optional<std::string> host;
        try {
            host = nextHost();
        } catch (...) {
            std::lock_guard lock(feed.mutex);
            feed.readFailure = std::current_exception();
            break;
        }
        if (!host)
            break;
        std::unique_lock lock(feed.mutex);
        feed.read.push_back(std::move(*host));
        if (feed.loopWaits) {
            feed.loopWaits = false;
            lock.unlock();
            wake();
        }
    }
    {
        std::lock_guard lock(feed.mutex);
        feed.inputEnded = true;
    }
    wake();
}

// The thread that reads the input: stopped and joined however checkHosts ends.
class InputReader {
public:
    InputReader(HostFeed& feed, std::function<void()> readAll)
        : m_feed(feed)
        , m_thread(std::move(readAll))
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
    HostFeed& m_feed;
    std::thread m_thread;
};

// The checks and their results, on one loop of the calling thread: a check starts as soon as
// one has ended and a host is there, and each result is handed over once those before it are.
class OrderedChecks {
public:
    OrderedChecks(const HostCheckerOptions& options, HostFeed& feed,
                  const std::function<void(const HostCheckResult&)>& onResult, const std::function<void()>& onCaughtUp)
        : m_feed(feed)
        , m_onResult(onResult)
        , m_onCaughtUp(onCaughtUp)
        , m_maxInFlight(std::max<std::size_t>(options.maxInFlight, 1))
        // Results ended ahead of their turn are held back; a host that keeps the one before them
        // waiting may hold back this many, and then no more checks start until it has ended.
        , m_maxAheadOfTurn(std::max<std::size_t>(4096, 16 * m_maxInFlight))
        // Hosts read before a check may start: enough to refill the checks in one go.
        , m_readAhead(std::max<std::size_t>(m_maxInFlight, 64))
        , m_checker(m_io, options)
    {
    }

    std::size_t maxAheadOfTurn() const { return m_maxAheadOfTurn; }
    std::size_t readAhead() const { return m_readAhead; }

    // Safe from any thread.
    void wake()
    {
        boost::asio::post(m_io, [this] { advance(); });
    }

    // Runs until every host read has been checked and handed over.
    void run()
    {
        advance();
        try {
            m_io.run();
        } catch (...) {
            m_abandoned = true; // the checks the checker cancels on its way out hand nothing over
            throw;
        }
    }

private:
    // Keeps the result until its turn; the results that end together are handed over together,
    // once the loop has taken in all of them, and then the output is flushed once.
    void checkEnded(std::size_t position, HostCheckResult result)
    {
        m_turns[position - m_handedOver] = std::move(result);
        --m_inFlight;
        if (m_advancePosted)
            return;
        m_advancePosted = true;
        boost::asio::post(m_io, [this] {
            m_advancePosted = false;
            advance();
        });
    }

    // Hands over the results whose turn has come, and starts checks where there is room.
    void advance()
    {
        if (m_abandoned)
            return;
        const std::size_t handedOverBefore = m_handedOver;
        while (!m_turns.empty() && m_turns.front()) {
            const HostCheckResult result = std::move(*m_turns.front());
            m_turns.pop_front();
            ++m_handedOver;
            m_onResult(result);
        }
        m_batch.clear();
        bool inputDone = false;
        {
            std::lock_guard lock(m_feed.mutex);
            m_feed.handedOver = m_handedOver;
            const std::size_t room = std::min(m_maxInFlight - m_inFlight, m_maxAheadOfTurn - (m_started - m_handedOver));
            const std::size_t count = std::min(room, m_feed.read.size());
            for (std::size_t i = 0; i < count; ++i) {
                m_batch.push_back(std::move(m_feed.read.front()));
                m_feed.read.pop_front();
            }
            m_feed.started = m_started + count;
            // The reader is woken once half its lead is gone, not for every host: waking a thread
            // costs more than a whole check of an answering host.
            if (m_feed.readerWaits && m_feed.read.size() <= m_readAhead / 2)
                m_feed.readerMayGo.notify_one();
            inputDone = m_feed.inputEnded && m_feed.read.empty();
            m_feed.loopWaits = !inputDone && room > count;
        }
        for (std::string& host : m_batch) {
            const std::size_t position = m_started++;
            m_turns.emplace_back();
            ++m_inFlight;
            m_checker.check(std::move(host), [this, position](HostCheckResult result) {
                checkEnded(position, std::move(result));
            });
        }
        if (m_handedOver != handedOverBefore && m_onCaughtUp)
            m_onCaughtUp();
        if (inputDone && m_handedOver == m_started)
            m_work.reset();
    }

    HostFeed& m_feed;
    const std::function<void(const HostCheckResult&)>& m_onResult;
    const std::function<void()>& m_onCaughtUp;
    const std::size_t m_maxInFlight;
    const std::size_t m_maxAheadOfTurn;
    const std::size_t m_readAhead;
    boost::asio::io_context m_io{1};
    // Keeps the loop running while the input may give more.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work =
        boost::asio::make_work_guard(m_io);
    std::deque<std::optional<HostCheckResult>> m_turns; // from the first not handed over, by input position
    std::vector<std::string> m_batch;
    std::size_t m_started = 0;
    std::size_t m_handedOver = 0;
    std::size_t m_inFlight = 0;
    bool m_advancePosted = false;
    bool m_abandoned = false;
    HostChecker m_checker; // last: going, it cancels its checks, whose results still find the above
};

} // namespace

void checkHosts(const HostCheckerOptions& options,
                const std::function<std::optional<std::string>()>& nextHost,
                const std::function<void(const HostCheckResult&)>& onResult,
                const std::function<void()>& onCaughtUp)
{
    HostFeed feed;
    OrderedChecks checks(options, feed, onResult, onCaughtUp);
    const std::size_t readAhead = checks.readAhead();
    {
        // Read on a thread of its own: an input that stalls must not hold back finished results.
        InputReader reader(feed, [&feed, &nextHost, &checks, readAhead] {
            readHosts(feed, nextHost, readAhead, checks.maxAheadOfTurn(), [&checks] { checks.wake(); });
        });
        checks.run();
    }
    if (feed.readFailure)
        std::rethrow_exception(feed.readFailure);
}

} // namespace quellary
