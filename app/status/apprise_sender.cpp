/*
 * Hands queued notifications to an external program, one at a time, from a single worker thread.
 * send only adds to the queue; work takes the oldest job, runs it through runOnce and, on failure,
 * pauses and runs it once more. m_mutex guards the queue, the stop flag and the child's process
 * id. The destructor uses all three to cut short a wait or a running child before it joins the
 * thread.
 */
#include "app/status/apprise_sender.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quellary::status {

// m_thread is declared last in the class, so the mutex, queue and flags exist before work starts
// to use them.
AppriseSender::AppriseSender(AppriseSettings settings, std::function<void(const std::string&)> log)
    : m_settings(std::move(settings))
    , m_log(std::move(log))
    , m_thread([this] { work(); })
{
}

AppriseSender::~AppriseSender()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Killing the child lets the worker's waitpid loop finish now, so the join does not last
        // until the send's timeout.
        if (m_child > 0)
            ::kill(m_child, SIGKILL);
    }
    m_wake.notify_all();
    m_thread.join();
}

void AppriseSender::send(const AlertMessage& message, const std::vector<std::string>& urls)
{
    if (urls.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        // The log function is called here with m_mutex held, so it must not call send. It also
        // runs on the worker thread elsewhere, so it must cope with both.
        if (m_jobs.size() >= m_settings.maxQueued) {
            m_jobs.pop_front();
            m_log("alerts: too many waiting; the oldest was dropped");
        }
        m_jobs.push_back({message, urls});
    }
    m_wake.notify_all();
}

bool AppriseSender::stopping()
{
    const std::lock_guard lock(m_mutex);
    return m_stopping;
}

bool AppriseSender::pause(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // A new message also wakes this wait, but the predicate is still false, so the wait goes on
    // for the rest of limit.
    return !m_wake.wait_for(lock, limit, [this] { return m_stopping; });
}

void AppriseSender::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Tested before the queue is read, so jobs still waiting at the stop are dropped
            // rather than sent.
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::string error = runOnce(job);
        if (error.empty() || stopping())
            continue; // a send killed by the stop is not a failure to report
        m_log("alert \"" + job.message.title + "\" not sent (" + error + "); trying once more");
        if (!pause(m_settings.retryDelay))
            return;
        // The retry runs before the next job is taken, so order is kept but later messages wait.
        // With the default settings one job can hold the queue for about 30 + 5 + 30 = 65 seconds.
        error = runOnce(job);
        if (!error.empty() && !stopping())
            m_log("alert \"" + job.message.title + "\" not sent again (" + error + "); given up");
    }
}

std::string AppriseSender::runOnce(const Job& job)
{
    // Each text is an argument of its own and no shell is involved, so spaces or quotes in a title
    // need no escaping.
    std::vector<std::string> words{m_settings.program, "-t", job.message.title, "-b", job.message.body,
                                   "-n",               job.message.type};
    words.insert(words.end(), job.urls.begin(), job.urls.end());
    // These pointers lead into the strings of words, which must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The program's input and output all go to /dev/null, so its exit status is the only thing
    // that tells how the send went.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child takes the default signal handling and mask, whatever this process blocks.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    int spawned = 0;
    {
        // Starting the child and recording its id happen under one lock, so the destructor either
        // finds the child to kill or prevents its start. ECANCELED then becomes an error text that
        // work discards because the sender is stopping.
        const std::lock_guard lock(m_mutex);
        spawned = m_stopping ? ECANCELED
                             : posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
        if (spawned == 0)
            m_child = child;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself, so the text comes from spawned and not from
    // errno.
    if (spawned != 0)
        return "cannot start " + m_settings.program + ": " + std::strerror(spawned);

    const auto deadline = std::chrono::steady_clock::now() + m_settings.timeout;
    int status = 0;
    bool timedOut = false;
    for (;;) {
        // WNOHANG gives 0 while the child still runs, which leads to the deadline test and a sleep
        // of 20 ms.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // Remembered apart from status, which after the kill would read as an end by signal
            // and hide the timeout.
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        const std::lock_guard lock(m_mutex);
        m_child = -1;
    }
    // Whole seconds are shown as such: 30000 gives "30 s", while 1500 gives "1500 ms".
    if (timedOut)
        return "no answer within " + (m_settings.timeout.count() % 1000 == 0
                                          ? std::to_string(m_settings.timeout.count() / 1000) + " s"
                                          : std::to_string(m_settings.timeout.count()) + " ms");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    if (WIFEXITED(status))
        return m_settings.program + " exited with status " + std::to_string(WEXITSTATUS(status));
    return m_settings.program + " ended by signal " + std::to_string(WTERMSIG(status));
}

} // namespace quellary::status
