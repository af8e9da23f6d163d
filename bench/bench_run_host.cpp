/*
 * Keeps a run's server list and log in memory, splitting logged text into lines and writing the
 * list out only when a settings file was given.
 */
#include "bench/bench_run_host.h"

#include "check/log_lines.h"
#include "serverlist/server_list_file.h"
#include "text/letter_case.h"

namespace quellary::bench {

BenchRunHost::BenchRunHost(std::string hostText, std::filesystem::path settingsFile)
    : m_hostText(std::move(hostText))
    , m_settingsFile(std::move(settingsFile))
{
}

bool BenchRunHost::serverListContains(const std::string& text)
{
    return containsIgnoringCase(m_serverList, text);
}

void BenchRunHost::appendLog(const std::string& text)
{
    for (std::string& line : logLinesOf(text))
        m_log.push_back(std::move(line));
}

void BenchRunHost::saveServerList()
{
    // The qualified name reaches the free function; unqualified, it would find this member.
    if (!m_settingsFile.empty())
        quellary::saveServerList(m_settingsFile, m_serverList);
}

} // namespace quellary::bench
