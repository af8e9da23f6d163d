#pragma once

#include "check/status_run.h"

#include <ostream>
#include <string>
#include <vector>

namespace quellary {

// Hosts a status check run in a terminal: the log goes to out line by line, the server list
// lives in memory only and is never saved, and there is no Status button to disable.
class ConsoleRunHost : public RunHost {
public:
    ConsoleRunHost(std::vector<std::string>& serverList, std::ostream& out);

    void setHostText(std::string text) { m_hostText = std::move(text); }

    std::string hostText() override { return m_hostText; }
    bool serverListContains(const std::string& text) override;
    void appendToServerList(const std::string& text) override;
    void appendLog(const std::string& text) override;
    void setStatusEnabled(bool) override { }
    void processPendingEvents() override;
    void saveServerList() override { }

private:
    std::vector<std::string>& m_serverList;
    std::ostream& m_out;
    std::string m_hostText;
};

} // namespace quellary
