/*
 * Delivers alerts by running the apprise program as a child process, one run at a time, on the
 * io_context's loop. A message is posted to the loop, queued, and leaves with everything else
 * waiting as one combined notification. While the child runs, its output is collected and a timer
 * limits its time; SIGCHLD leads to the reaping, which works out success or the reason of failure.
 * Each run ends in finish, which queues failed messages for one more try and starts the next run.
 * Handlers hold a weak pointer to m_alive, so one that fires after the object's end does nothing.
 */
#include "app/status/apprise_sender.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quellary::status {

namespace {

// The "=" belongs to the prefix, so a variable whose name merely begins the same way is still
// handed on.
constexpr std::string_view kUrlsVariable = "APPRISE_URLS=";
constexpr std::string_view kConfigVariable = "APPRISE_CONFIG=";

std::string durationText(std::chrono::milliseconds duration)
{
    // 30000 ms reads "30 s", while 1500 ms stays "1500 ms" rather than being rounded.
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                        : std::to_string(duration.count()) + " ms";
}

// This process's environment without Apprise's own variables, and the URLs in APPRISE_URLS
// (which Apprise splits before each "scheme://").
std::vector<std::string> childEnvironment(const std::vector<std::string>& urls)
{
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        if (variable.rfind(kUrlsVariable, 0) != 0 && variable.rfind(kConfigVariable, 0) != 0)
            variables.emplace_back(variable);
    }
    std::string joined(kUrlsVariable);
    for (std::size_t i = 0; i < urls.size(); ++i)
        joined += (i == 0 ? "" : " ") + urls[i];
    variables.push_back(std::move(joined));
    return variables;
}

// What is kept of apprise's output: its last lines.
constexpr std::size_t kErrorTailBytes = 2048;
// The longest reason taken from it into the log.
constexpr std::size_t kLongestLastWords = 300;

// The titles named in one log line before "and N more".
constexpr std::size_t kTitlesLogged = 3;

// 'alert "A"', or 'alerts "A", "B", "C" and 2 more'.
std::string alertsNamed(const std::vector<std::string>& titles)
{
    std::string text = titles.size() == 1 ? "alert " : "alerts ";
    for (std::size_t i = 0; i < titles.size() && i < kTitlesLogged; ++i)
        text += (i == 0 ? "\"" : ", \"") + titles[i] + "\"";
    if (titles.size() > kTitlesLogged)
        text += " and " + std::to_string(titles.size() - kTitlesLogged) + " more";
    return text;
}

// The pointers lead into the strings of words, which must therefore outlive their use and not be
// changed or moved meanwhile. The null pointer at the end is what exec and spawn calls require.
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

AppriseSender::AppriseSender(boost::asio::io_context& io, AppriseSettings settings,
                             std::function<void(const std::string&)> log)
    : m_io(io)
    , m_settings(std::move(settings))
    , m_log(std::move(log))
    , m_childEnded(io, SIGCHLD)
    , m_timeout(io)
    , m_retry(io)
    , m_errors(io)
{
    // Asio installs its handler without SA_RESTART: any thread's read or write could then fail
    // with EINTR each time a child ends.
    struct sigaction action {};
    // m_childEnded, built in the initialiser list, has installed the handler by now; reading the
    // action back first changes its flags and keeps the handler.
    if (::sigaction(SIGCHLD, nullptr, &action) == 0) {
        action.sa_flags |= SA_RESTART | SA_NOCLDSTOP;
        ::sigaction(SIGCHLD, &action, nullptr);
    }
}

// The loop may not run again to reap the child, so it is waited for here. The negative pid
// addresses the whole group that start gave it.
AppriseSender::~AppriseSender()
{
    if (m_run.pid > 0) {
        ::kill(-m_run.pid, SIGKILL);
        ::waitpid(m_run.pid, nullptr, 0); // killed: at once
    }
}

// Only posts, so the queue is touched on the loop alone and needs no lock. The message counts as
// queued only once the loop runs the handler.
void AppriseSender::send(AlertMessage message, std::vector<std::string> urls)
{
    boost::asio::post(m_io, [this, alive = std::weak_ptr<bool>(m_alive), message = std::move(message),
                             urls = std::move(urls)]() mutable {
        if (alive.lock())
            take(std::move(message), std::move(urls));
    });
}

// Works on the queue and timers directly, without posting, so it belongs on the loop's thread.
// m_stopped makes later messages be dropped and keeps finish from starting another run.
void AppriseSender::stop()
{
    m_stopped = true;
    m_waiting.clear();
    m_retry.cancel();
    m_timeout.cancel();
    if (m_run.pid > 0)
        ::kill(-m_run.pid, SIGKILL); // reaped when its SIGCHLD comes
}

void AppriseSender::take(AlertMessage message, std::vector<std::string> urls)
{
    if (m_stopped || urls.empty())
        return;
    // The newest list of URLs serves the whole queue, including messages that came with an earlier
    // list.
    m_urls = std::move(urls);
    if (!message.about.empty())
        std::erase_if(m_waiting, [&](const Waiting& waiting) { return waiting.message.about == message.about; });
    m_waiting.push_back({std::move(message), 0});
    if (m_waiting.size() > m_settings.maxQueued) {
        m_waiting.pop_front();
        m_log("alerts: too many waiting; the oldest was dropped");
    }
    startWhenDue();
}

void AppriseSender::startWhenDue()
{
    if (m_stopped || m_run.pid > 0 || m_waiting.empty())
        return;
    // An untried message does not wait for the retry time, and start empties the whole queue, so
    // messages due for a second try leave early with it.
    const bool anyUntried =
        std::any_of(m_waiting.begin(), m_waiting.end(), [](const Waiting& waiting) { return waiting.tries == 0; });
    if (anyUntried || std::chrono::steady_clock::now() >= m_retryAt) {
        m_retry.cancel();
        start();
        return;
    }
    if (m_retryArmed)
        return;
    m_retryArmed = true;
    m_retry.expires_at(m_retryAt);
    // The error is not looked at: after a cancel the handler still has to clear m_retryArmed, and
    // startWhenDue then decides afresh from the queue and m_retryAt.
    m_retry.async_wait([this, alive = std::weak_ptr<bool>(m_alive)](const boost::system::error_code&) {
        if (!alive.lock())
            return;
        m_retryArmed = false;
        startWhenDue();
    });
}

void AppriseSender::start()
{
    m_run = Run{};
    std::vector<AlertMessage> messages;
    for (Waiting& waiting : m_waiting) {
        // Copied before the original is moved into m_run, which keeps it with its count of tries
        // in case the run fails.
        messages.push_back(waiting.message);
        m_run.messages.push_back(std::move(waiting));
    }
    m_waiting.clear();
    const AlertMessage message = combinedMessage(messages);

    // Each value in the word of its option, so that a title starting with "-" stays a title.
    std::vector<std::string> words{m_settings.program, "--title=" + message.title, "--body=" + message.body,
                                   "--notification-type=" + message.type, "-v"};
    std::vector<std::string> variables = childEnvironment(m_urls);
    const std::vector<char*> argv = pointersTo(words);
    const std::vector<char*> envp = pointersTo(variables);

    int errorPipe[2] = {-1, -1};
    // O_CLOEXEC keeps both ends out of the program except as the copies made for descriptors 1 and
    // 2. This process closes its writing end after the spawn, or reading would never reach the end
    // of the output.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        finish(std::string("cannot start ") + m_settings.program + ": " + std::strerror(errno));
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 1); // where apprise logs
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that what it starts ends with it; the default signal handling and
    // mask, whatever this process blocks.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(errorPipe[1]);
    m_errorTail.clear();
    boost::system::error_code ignored;
    m_errors.assign(errorPipe[0], ignored);
    // lastWords reads until an error stops it; on a blocking descriptor it would hang if any
    // process still held the writing end.
    m_errors.non_blocking(true, ignored);
    // Checked only after m_errors owns the reading end, so that finish closes it. posix_spawnp
    // returns the error number itself, not through errno.
    if (spawned != 0) {
        finish("cannot start " + m_settings.program + ": " + std::strerror(spawned));
        return;
    }
    m_run.pid = child;
    m_timeout.expires_after(m_settings.timeout);
    // A cancel cannot recall a handler already queued to run, hence the comparison with child: an
    // old timer must not kill a newer run. The kill does not finish the run; the SIGCHLD it causes
    // does.
    m_timeout.async_wait([this, alive = std::weak_ptr<bool>(m_alive), child](const boost::system::error_code& error) {
        if (error || !alive.lock() || m_run.pid != child)
            return;
        m_run.timedOut = true;
        ::kill(-child, SIGKILL);
    });
    readErrors();
    awaitChild();
}

void AppriseSender::readErrors()
{
    m_errors.async_read_some(boost::asio::buffer(m_errorBuffer), [this, alive = std::weak_ptr<bool>(m_alive)](
                                                                      const boost::system::error_code& error,
                                                                      std::size_t size) {
        if (error || !alive.lock())
            return; // the end, or the descriptor closed at the reaping
        m_errorTail.append(m_errorBuffer.data(), size);
        // Keeps the newest bytes: 2,100 bytes held lose their first 52.
        if (m_errorTail.size() > kErrorTailBytes)
            m_errorTail.erase(0, m_errorTail.size() - kErrorTailBytes);
        readErrors();
    });
}

std::string AppriseSender::lastWords()
{
    // What it wrote just before its end, not yet read on the loop.
    for (;;) {
        boost::system::error_code error;
        const std::size_t size = m_errors.read_some(boost::asio::buffer(m_errorBuffer), error);
        if (error)
            break;
        m_errorTail.append(m_errorBuffer.data(), size);
    }
    boost::system::error_code ignored;
    m_errors.close(ignored);
    std::string_view tail(m_errorTail);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
        tail.remove_suffix(1);
    // Only the last line is used; below, the time and level before its text are cut off when a
    // level is found, and otherwise the line stays whole.
    tail = tail.substr(tail.find_last_of('\n') == std::string_view::npos ? 0 : tail.find_last_of('\n') + 1);
    // "2027-01-04 20:14:54,159 - WARNING - Failed to send ..."
    for (const std::string_view level : {" - ERROR - ", " - WARNING - "})
        if (const auto at = tail.find(level); at != std::string_view::npos) {
            tail.remove_prefix(at + level.size());
            break;
        }
    std::string words;
    // Control characters become blanks, so that the reason stays on one log line.
    for (const char c : tail.substr(0, kLongestLastWords))
        words += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    return words;
}

void AppriseSender::awaitChild()
{
    if (m_awaitingChild)
        return;
    m_awaitingChild = true;
    // Asio keeps a signal that arrives while no wait is pending, so a child that ends before this
    // call is still noticed.
    m_childEnded.async_wait([this, alive = std::weak_ptr<bool>(m_alive)](const boost::system::error_code&, int) {
        if (!alive.lock())
            return;
        m_awaitingChild = false;
        reap();
    });
}

void AppriseSender::reap()
{
    if (m_run.pid <= 0)
        return;
    // Zeroed because WNOHANG succeeds even when the child still runs; si_pid then stays 0 and the
    // comparison below sends us back to waiting.
    siginfo_t info{};
    // Seen but left a zombie: until it is reaped its group's id cannot go to another process.
    if (::waitid(P_PID, static_cast<id_t>(m_run.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == EINTR) {
            reap();
            return;
        }
        finish("its end was taken by another part of this process"); // ECHILD: reaped elsewhere
        return;
    }
    if (info.si_pid != m_run.pid) {
        awaitChild(); // another child of this process ended
        return;
    }
    ::kill(-m_run.pid, SIGKILL); // what it left running in its group
    int status = 0;
    ::waitpid(m_run.pid, &status, 0);
    // Must come before finish, which closes the pipe and with it any output not yet read.
    const std::string words = lastWords();
    const std::string why = words.empty() ? "" : ": " + words;
    // Tested first: a run killed by the timer would otherwise be reported as ended by a signal.
    if (m_run.timedOut)
        finish("no answer within " + durationText(m_settings.timeout) + why);
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        finish({});
    else if (WIFEXITED(status))
        finish(m_settings.program + " exited with status " + std::to_string(WEXITSTATUS(status)) + why);
    else
        finish(m_settings.program + " ended by signal " + std::to_string(WTERMSIG(status)) + why);
}

void AppriseSender::finish(const std::string& error)
{
    m_timeout.cancel();
    boost::system::error_code ignored;
    m_errors.close(ignored);
    Run run = std::move(m_run);
    // Moving a Run leaves its pid number behind; without this reset startWhenDue would take the
    // run for still active.
    m_run = Run{};
    if (m_stopped)
        return; // a run ended by the stop is not a failure to report
    if (!error.empty()) {
        std::vector<Waiting> retried;
        std::vector<std::string> replaced, tryingAgain, givenUp;
        for (Waiting& failed : run.messages) {
            const std::string& about = failed.message.about;
            // A message with the same about that was queued during the run makes the failed one
            // stale. Otherwise the first failure earns a second try and the next one ends it.
            if (!about.empty() && std::any_of(m_waiting.begin(), m_waiting.end(),
                                              [&](const Waiting& w) { return w.message.about == about; }))
                replaced.push_back(failed.message.title);
            else if (failed.tries == 0) {
                tryingAgain.push_back(failed.message.title);
                ++failed.tries;
                retried.push_back(std::move(failed));
            } else
                givenUp.push_back(failed.message.title);
        }
        // One line for each outcome, however many messages the run carried.
        if (!replaced.empty())
            m_log(alertsNamed(replaced) + " not sent (" + error + "); " +
                  (replaced.size() == 1 ? "a newer one replaces it" : "newer ones replace them"));
        if (!tryingAgain.empty())
            m_log(alertsNamed(tryingAgain) + " not sent (" + error + "); trying once more");
        if (!givenUp.empty())
            m_log(alertsNamed(givenUp) + " not sent again (" + error + "); given up");
        // Failed messages are older than those queued during the run, so they go in front, where
        // the limit below drops them first.
        m_waiting.insert(m_waiting.begin(), std::make_move_iterator(retried.begin()),
                         std::make_move_iterator(retried.end()));
        while (m_waiting.size() > m_settings.maxQueued) {
            m_waiting.pop_front();
            m_log("alerts: too many waiting; the oldest was dropped");
        }
        m_retryAt = std::chrono::steady_clock::now() + m_settings.retryDelay;
    }
    // After a success this sends what arrived meanwhile; after a failure it arms the retry timer,
    // unless an untried message is waiting.
    startWhenDue();
}

} // namespace quellary::status
