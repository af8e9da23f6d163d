/*
 * Runs posted jobs on threads that share one queue, with m_mutex guarding the queue, the idle
 * count and the stop flag. post adds a job, starting a thread first if the idle ones are already
 * spoken for, and wakes one worker. Each worker takes the oldest job and releases the mutex while
 * running it. shutdown sets the flag, wakes all workers and joins them once the queue is empty.
 */
#include "app/exporter/worker_pool.h"

#include <system_error>

namespace quellary {
namespace {

// One line about threads that cannot start, at most this often.
constexpr std::chrono::seconds kFailureLogInterval{60};

} // namespace

WorkerPool::WorkerPool(std::size_t limit, std::function<void(const std::string&)> onFailure)
    : m_limit(std::max<std::size_t>(limit, 1))
    , m_onFailure(std::move(onFailure))
{
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

bool WorkerPool::post(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_shuttingDown)
            return false;
        // A woken thread counts as idle until it takes its job, so idle threads are weighed
        // against jobs still queued. With one idle thread and one job waiting, a second job starts
        // another thread. A failed start refuses the job only if no thread exists at all.
        if (m_idleThreads <= m_jobs.size() && m_threads.size() < m_limit && !startThread() &&
            m_threads.empty())
            return false;
        m_jobs.push_back({std::move(job), Clock::now()});
    }
    m_wake.notify_one();
    return true;
}

void WorkerPool::shutdown()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_shuttingDown && m_threads.empty())
            return;
        m_shuttingDown = true;
    }
    m_wake.notify_all();
    // A job must not call shutdown, since its thread would then try to join itself.
    for (std::thread& thread : m_threads)
        thread.join();
    const std::lock_guard lock(m_mutex);
    m_threads.clear();
}

bool WorkerPool::startThread()
{
    try {
        m_threads.emplace_back([this] { work(); });
        return true;
    } catch (const std::system_error& error) {
        const Clock::time_point now = Clock::now();
        // A zero time point means nothing has been logged yet. onFailure runs with m_mutex held,
        // so it must not call back into the pool.
        if (m_onFailure &&
            (m_lastFailureLogged == Clock::time_point{} ||
             now - m_lastFailureLogged >= kFailureLogInterval)) {
            m_lastFailureLogged = now;
            m_onFailure("cannot start a thread (" + std::string(error.what()) +
                        "): " + std::to_string(m_threads.size()) + " serve the requests meanwhile");
        }
        return false;
    }
}

void WorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleThreads;
        m_wake.wait(lock, [this] { return m_shuttingDown || !m_jobs.empty(); });
        --m_idleThreads;
        if (m_jobs.empty())
            return; // shutting down, nothing left to run
        Queued queued = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        // Run without the mutex, so other workers go on and the job may itself post. A job must
        // not let an exception out, as that would end the process.
        queued.job(Clock::now() - queued.queued);
        lock.lock();
    }
}

} // namespace quellary
