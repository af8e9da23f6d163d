#include "check/lookup_threads.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace quellary {
namespace {

// Enough for many names at once; a resolver that hangs ties up one thread per lookup until the
// system gives up on it, and the rest queue behind.
constexpr std::size_t kMaxThreads = 32;

class LookupThreads {
public:
    void run(std::function<void()> job)
    {
        std::unique_lock lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_idle == 0 && m_threads < kMaxThreads) {
            try {
                std::thread([this] { work(); }).detach();
                ++m_threads;
            } catch (...) {
                if (m_threads == 0) {
                    m_jobs.pop_back();
                    throw;
                }
            }
        }
        m_wake.notify_one();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            --m_idle;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
};

LookupThreads& lookupThreads()
{
    // Never destroyed: its threads may still be waiting on the system when the program ends.
    static LookupThreads* const threads = new LookupThreads;
    return *threads;
}

} // namespace

void runOnLookupThread(std::function<void()> job)
{
    lookupThreads().run(std::move(job));
}

} // namespace quellary
