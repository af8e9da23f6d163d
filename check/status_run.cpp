#include "check/status_run.h"

#include "check/greeting.h"
#include "check/server_connection.h"
#include "check/socket_failure.h"

#include <cstdint>
#include <new>
#include <vector>

namespace quellary {
namespace {

// The log lines of a failed probe: the offline line, then the failure's message under
// "Error message:".
void logProbeFailure(RunHost& host, const char* offlineLine, const std::string& message)
{
    host.appendLog(offlineLine);
    host.appendLog("");
    host.appendLog("Error message:\r\n" + message);
    host.appendLog("");
}

// The message of a failure that is not the connection's own (out of memory, no thread for the
// lookup): it still ends only this probe, so the run goes on and saves the server list.
std::string messageOfUnexpected(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Out of memory.";
    return error.what();
}

// Connects to one server of the host, runs the probe's own steps, and closes again; a failure
// anywhere becomes the failure lines with its message.
template <typename Steps>
bool probe(RunHost& host, ServerConnection& connection, std::uint16_t port, const char* checkingLine,
           const char* offlineLine, Steps connectedSteps)
{
    const std::string hostText = host.hostText();
    std::string failure;
    try {
        host.appendLog(checkingLine);
        host.processPendingEvents();
        connection.open(hostText, port);
        connectedSteps();
        connection.close();
        return true;
    } catch (const SocketFailure& error) {
        failure = error.what();
    } catch (const std::exception& error) {
        failure = messageOfUnexpected(error);
    }
    connection.close();
    logProbeFailure(host, offlineLine, failure);
    return false;
}

void readAndLogGreeting(RunHost& host, ServerConnection& connection)
{
    host.appendLog("Login server seems to be online");
    host.processPendingEvents();
    const std::vector<std::uint8_t> greeting = connection.readGreeting();
    host.appendLog("Server replied with " + std::to_string(greeting.front()) + " bytes of data");
    host.appendLog("Data: " + greetingDump(greeting));
    host.appendLog("");
    host.processPendingEvents();
}

void logGameServerOnline(RunHost& host)
{
    host.appendLog("Game server seems to be online");
    host.appendLog("");
    host.processPendingEvents();
}

bool probeLoginServer(RunHost& host, ServerConnection& connection)
{
    return probe(host, connection, kLoginServerPort, "Checking login server...",
                 "Connection failed, login server offline or unreachable",
                 [&] { readAndLogGreeting(host, connection); });
}

bool probeGameServer(RunHost& host, ServerConnection& connection)
{
    return probe(host, connection, kGameServerPort, "Checking game server...",
                 "Connection failed, game server offline or unreachable", [&] { logGameServerOnline(host); });
}

// Enables Status when the run ends, however it ends.
class StatusDisabledForRun {
public:
    explicit StatusDisabledForRun(RunHost& host)
        : m_host(host)
    {
        m_host.setStatusEnabled(false);
    }
    ~StatusDisabledForRun() { m_host.setStatusEnabled(true); }
    StatusDisabledForRun(const StatusDisabledForRun&) = delete;
    StatusDisabledForRun& operator=(const StatusDisabledForRun&) = delete;

private:
    RunHost& m_host;
};

} // namespace

RunOutcome runStatusCheck(RunHost& host, ServerConnection& connection)
{
    const std::string hostText = host.hostText();
    if (!host.serverListContains(hostText))
        host.appendToServerList(hostText);

    host.appendLog("Checking status of the Lineage II server on host \"" + hostText + "\"");
    host.appendLog("");

    StatusDisabledForRun statusDisabled(host);
    host.processPendingEvents();

    RunOutcome outcome;
    outcome.loginServerAnswered = probeLoginServer(host, connection);
    outcome.gameServerAnswered = probeGameServer(host, connection);
    host.saveServerList();
    return outcome;
}

} // namespace quellary
