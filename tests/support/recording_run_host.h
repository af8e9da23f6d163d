#pragma once

#include "app/window/status_run.h"

#include <functional>
#include <string>
#include <vector>

namespace quellary::testkit {

// A run host that keeps everything a run does to it: the log as lines, the server list, the
// Status states in order, and how often events were processed and the list saved.
class RecordingRunHost : public RunHost {
public:
    explicit RecordingRunHost(std::string hostText)
        : m_hostText(std::move(hostText))
    {
    }

    std::string hostText() override { return m_hostText; }
    bool serverListContains(const std::string& text) override;
    void appendToServerList(const std::string& text) override { serverList.push_back(text); }
    void appendLog(const std::string& text) override;
    void setStatusEnabled(bool enabled) override { statusStates.push_back(enabled); }
    void processPendingEvents() override;
    void saveServerList() override;

    void setHostText(std::string text) { m_hostText = std::move(text); }

    std::vector<std::string> log;
    std::vector<std::string> serverList;
    std::vector<bool> statusStates;
    int eventsProcessed = 0;
    std::vector<std::vector<std::string>> saves;
    // Runs at each processing of events, with its count from 1; lets a test act "meanwhile".
    std::function<void(int)> onProcessEvents;
    // Thrown by saveServerList when set.
    std::function<void()> failSave;

private:
    std::string m_hostText;
};

} // namespace quellary::testkit
