#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quellary {

// Threads that run jobs in order of arrival: started as jobs need them, up to a limit, with a
// small stack each. A thread that cannot start (a thread or memory limit) is never fatal: the
// job waits for one that runs, and onFailure hears one line.
class WorkerPool {
public:
    using Clock = std::chrono::steady_clock;
    // A job hears how long it waited in the queue.
    using Job = std::function<void(Clock::duration waited)>;

    WorkerPool(std::size_t limit, std::function<void(const std::string&)> onFailure);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues job; false (and the job dropped) when no thread runs and none could be started.
    bool post(Job job);
    // Runs the jobs queued, then ends and joins every thread. Jobs posted later are dropped.
    void shutdown();

private:
    struct Queued {
        Job job;
        Clock::time_point queued;
    };

    // Starts one more thread; false when it could not. Called with m_mutex held.
    bool startThread();
    void work();

    const std::size_t m_limit;
    const std::function<void(const std::string&)> m_onFailure;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Queued> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idleThreads = 0;
    bool m_shuttingDown = false;
    Clock::time_point m_lastFailureLogged{};
};

} // namespace quellary
