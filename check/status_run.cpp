#include "check/status_run.h"

#include "check/greeting.h"
#include "check/tcp_client.h"

#include <cstdint>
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

// Reads the length byte and the bytes it announces; the length byte counts itself.
std::vector<std::uint8_t> readGreeting(TcpClient& tcp)
{
    std::vector<std::uint8_t> greeting = tcp.readExactly(1);
    const int length = greeting.front();
    const std::vector<std::uint8_t> rest = tcp.readExactly(length - 1);
    greeting.insert(greeting.end(), rest.begin(), rest.end());
    return greeting;
}

// Connects to one server of the host, runs the probe's own steps, and closes again; a failure
// anywhere becomes the failure lines with its message.
template <typename Steps>
bool probe(RunHost& host, TcpClient& tcp, std::uint16_t port, const char* checkingLine,
           const char* offlineLine, Steps connectedSteps)
{
    tcp.setPort(port);
    tcp.setHost(host.hostText());
    try {
        host.appendLog(checkingLine);
        host.processPendingEvents();
        tcp.open();
        connectedSteps();
        tcp.close();
        return true;
    } catch (const SocketFailure& failure) {
        tcp.close();
        logProbeFailure(host, offlineLine, failure.what());
        return false;
    }
}

bool probeLoginServer(RunHost& host, TcpClient& tcp)
{
    return probe(host, tcp, kLoginServerPort, "Checking login server...",
                 "Connection failed, login server offline or unreachable", [&] {
                     host.appendLog("Login server seems to be online");
                     host.processPendingEvents();
                     const std::vector<std::uint8_t> greeting = readGreeting(tcp);
                     host.appendLog("Server replied with " + std::to_string(greeting.front()) +
                                    " bytes of data");
                     host.appendLog("Data: " + greetingDump(greeting));
                     host.appendLog("");
                     host.processPendingEvents();
                 });
}

bool probeGameServer(RunHost& host, TcpClient& tcp)
{
    return probe(host, tcp, kGameServerPort, "Checking game server...",
                 "Connection failed, game server offline or unreachable", [&] {
                     host.appendLog("Game server seems to be online");
                     host.appendLog("");
                     host.processPendingEvents();
                 });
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

RunOutcome runStatusCheck(RunHost& host, TcpClient& tcp)
{
    const std::string hostText = host.hostText();
    if (!host.serverListContains(hostText))
        host.appendToServerList(hostText);

    host.appendLog("Checking status of the Lineage II server on host \"" + hostText + "\"");
    host.appendLog("");

    StatusDisabledForRun statusDisabled(host);
    host.processPendingEvents();

    RunOutcome outcome;
    outcome.loginServerAnswered = probeLoginServer(host, tcp);
    outcome.gameServerAnswered = probeGameServer(host, tcp);
    host.saveServerList();
    return outcome;
}

} // namespace quellary
