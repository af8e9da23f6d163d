#include "tests/support/recording_run_host.h"

#include "check/log_lines.h"
#include "serverlist/server_list.h"

namespace quellary::testing {

bool RecordingRunHost::serverListContains(const std::string& text)
{
    for (const std::string& entry : serverList) {
        if (equalsIgnoringCase(entry, text))
            return true;
    }
    return false;
}

void RecordingRunHost::appendLog(const std::string& text)
{
    for (std::string& line : logLinesOf(text))
        log.push_back(std::move(line));
}

void RecordingRunHost::processPendingEvents()
{
    ++eventsProcessed;
    if (onProcessEvents)
        onProcessEvents(eventsProcessed);
}

void RecordingRunHost::saveServerList()
{
    if (failSave)
        failSave();
    saves.push_back(serverList);
}

} // namespace quellary::testing
