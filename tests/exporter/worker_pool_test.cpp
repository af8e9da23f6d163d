/*
 * Tests WorkerPool from outside, through counters that its jobs update: first that posted jobs all
 * run on no more threads than asked for, then that a pool short of memory for threads still does
 * its work.
 */
#include "app/exporter/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quellary {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPoolTest, RunsEveryJobOnAtMostItsThreads)
{
    std::atomic<int> ran{0};
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    {
        WorkerPool pool(3, {});
        for (int i = 0; i < 30; ++i) {
            ASSERT_TRUE(pool.post([&](WorkerPool::Clock::duration) {
                const int now = ++running;
                int most = mostRunning;
                // Raises the maximum without a lock. A failed exchange reloads most, so the loop
                // ends once this or another thread has stored a value at least as high.
                while (now > most && !mostRunning.compare_exchange_weak(most, now)) { }
                std::this_thread::sleep_for(1ms);
                --running;
                ++ran;
            }));
        }
        // Jobs still queued must run before shutdown returns, or ran would fall short of 30.
        pool.shutdown();
        EXPECT_FALSE(pool.post([](WorkerPool::Clock::duration) {}));
    }
    EXPECT_EQ(ran, 30);
    EXPECT_LE(mostRunning, 3);
}

#ifndef _WIN32
// The process's address space now, in bytes.
rlim_t addressSpaceInUse()
{
    // The first number in statm is the total program size in pages: 10000 pages of 4096 bytes make
    // 40960000 bytes.
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

TEST(WorkerPoolTest, ThreadsThatCannotStartAreLoggedNotFatal)
{
    // In a child whose address space leaves room for a few thread stacks only.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t limit = addressSpaceInUse() + 40 * 1024 * 1024;
        const rlimit space{limit, limit};
        if (::setrlimit(RLIMIT_AS, &space) != 0)
            ::_exit(10);
        std::atomic<int> logged{0};
        std::atomic<int> ran{0};
        std::atomic<bool> release{false};
        int refused = 0;
        {
            WorkerPool pool(64, [&](const std::string&) { ++logged; });
            for (int i = 0; i < 64; ++i) {
                const bool queued = pool.post([&](WorkerPool::Clock::duration) {
                    // Holds its thread until release, for about two seconds at most, so threads
                    // that did start stay busy while the other jobs are posted.
                    for (int wait = 0; wait < 200 && !release; ++wait)
                        std::this_thread::sleep_for(10ms);
                    ++ran;
                });
                refused += queued ? 0 : 1;
            }
            release = true;
            pool.shutdown();
        }
        ::_exit(ran + refused == 64 && ran > 0 && refused == 0 && logged == 1 ? 0 : 20 + logged);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

} // namespace
} // namespace quellary
