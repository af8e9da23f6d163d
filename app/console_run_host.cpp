#include "app/console_run_host.h"

#include "check/log_lines.h"
#include "text/letter_case.h"

namespace quellary {

ConsoleRunHost::ConsoleRunHost(std::vector<std::string>& serverList, std::ostream& out)
    : m_serverList(serverList)
    , m_out(out)
{
}

bool ConsoleRunHost::serverListContains(const std::string& text)
{
    return containsIgnoringCase(m_serverList, text);
}

void ConsoleRunHost::appendToServerList(const std::string& text)
{
    m_serverList.push_back(text);
}

void ConsoleRunHost::appendLog(const std::string& text)
{
    for (const std::string& line : logLinesOf(text))
        m_out << line << '\n';
}

void ConsoleRunHost::processPendingEvents()
{
    // The moments a window would repaint are the moments a terminal user should see progress.
    m_out.flush();
}

} // namespace quellary
