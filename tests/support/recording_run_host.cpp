/*
 * Records what a status run does to its host, so a test can check log, list and saves afterwards;
 * two optional hooks let the test act while events are processed or make a save fail.
 */
#include "tests/support/recording_run_host.h"

#include "check/log_lines.h"
#include "text/letter_case.h"

namespace quellary::testkit {

bool RecordingRunHost::serverListContains(const std::string& text)
{
    return containsIgnoringCase(serverList, text);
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
    // When failSave throws, this is not reached, so saves holds only the lists that were saved.
    saves.push_back(serverList);
}

} // namespace quellary::testkit
