#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quellary::status {

// One notification: a title, a body and Apprise's type ("info", "success", "warning", "failure").
struct AlertMessage {
    std::string title;
    std::string body;
    std::string type;
};

struct AppriseSettings {
    std::string program = "apprise";                   // looked up in PATH
    std::chrono::milliseconds timeout{30000};           // one send at most; then it is killed
    std::chrono::milliseconds retryDelay{5000};         // before the one retry of a failed send
    std::size_t maxQueued = 64;                         // messages waiting; older ones are dropped
};

// Sends notifications through the apprise program, one process at a time on a thread of its
// own, so that nothing that queues a message ever waits for it. A send that fails (exit status
// other than 0, or the timeout) is logged and tried once more.
class AppriseSender {
public:
    AppriseSender(AppriseSettings settings, std::function<void(const std::string&)> log);
    // Kills a send under way and drops what waits.
    ~AppriseSender();
    AppriseSender(const AppriseSender&) = delete;
    AppriseSender& operator=(const AppriseSender&) = delete;

    // Queues message for urls (from now on, the URLs of later calls are used). Never blocks for a send.
    void send(const AlertMessage& message, const std::vector<std::string>& urls);

private:
    struct Job {
        AlertMessage message;
        std::vector<std::string> urls;
    };
    void work();
    // Runs apprise once; gives an error in words, empty on success.
    std::string runOnce(const Job& job);
    bool stopping();
    // Waits up to limit unless stopped; gives false when stopped.
    bool pause(std::chrono::milliseconds limit);

    AppriseSettings m_settings;
    std::function<void(const std::string&)> m_log;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    int m_child = -1;
    std::thread m_thread;
};

} // namespace quellary::status
