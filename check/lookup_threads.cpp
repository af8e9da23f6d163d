#include "check/lookup_threads.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace quellary {
namespace {

// Enough for many names at once; a resolver that hangs ties up one thread per lookup until the
// system gives up on it, and the rest queue behind.
constexpr std::size_t kMaxThreads = 32;
// Lookups waiting for a thread, beyond any number of checks a program runs at once: more are
// a burst that would wait past its time anyway.
constexpr std::size_t kMaxWaiting = 1024;

class LookupThreads {
public:
    bool run(std::function<void()> job, std::function<bool()> stillWanted)
    {
        std::unique_lock lock(m_mutex);
        if (m_jobs.size() >= kMaxWaiting) {
            std::erase_if(m_jobs, [](const Job& waiting) { return !waiting.stillWanted(); });
            if (m_jobs.size() >= kMaxWaiting)
                return false;
        }
        m_jobs.push_back({std::move(job), std::move(stillWanted)});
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
        return true;
    }

private:
    struct Job {
        std::function<void()> run;
        std::function<bool()> stillWanted;
    };

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            --m_idle;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            if (job.stillWanted())
                job.run();
            job = {}; // what the job holds goes before the thread waits again
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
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

bool runOnLookupThread(std::function<void()> job, std::function<bool()> stillWanted)
{
    return lookupThreads().run(std::move(job), std::move(stillWanted));
}

} // namespace quellary
