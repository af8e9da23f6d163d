#pragma once

#include "app/window/status_run.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quellary::bench {

// A run host with nothing to draw: it keeps the log lines of the latest run and saves the
// server list to a real settings file, as the window does; with an empty path it saves nothing,
// so the network part of a run can be measured on its own.
class BenchRunHost : public RunHost {
public:
    BenchRunHost(std::string hostText, std::filesystem::path settingsFile);

    std::string hostText() override { return m_hostText; }
    bool serverListContains(const std::string& text) override;
    void appendToServerList(const std::string& text) override { m_serverList.push_back(text); }
    void appendLog(const std::string& text) override;
    void setStatusEnabled(bool) override { }
    void processPendingEvents() override { }
    void saveServerList() override;

    // Forgets the log, so that a benchmark loop does not grow it without end.
    void clearLog() { m_log.clear(); }
    const std::vector<std::string>& log() const { return m_log; }

private:
    std::string m_hostText;
    std::filesystem::path m_settingsFile;
    std::vector<std::string> m_serverList;
    std::vector<std::string> m_log;
};

} // namespace quellary::bench
