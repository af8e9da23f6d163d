#include "check/server_probes.h"

#include "check/game_handshake.h"
#include "check/greeting.h"
#include "check/server_connection.h"
#include "check/socket_failure.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <new>
#include <vector>

namespace quellary {
namespace {

// The log lines of a failed probe: the offline line, then the failure's message under
// "Error message:".
void logProbeFailure(ProbeLog& log, const char* offlineLine, const std::string& message)
{
    log.appendLog(offlineLine);
    log.appendLog("");
    log.appendLog("Error message:\r\n" + message);
    log.appendLog("");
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
bool probe(ProbeLog& log, ServerConnection& connection, const std::string& host, std::uint16_t port,
           const std::string& checkingLine, const char* offlineLine, Steps connectedSteps)
{
    const std::string hostText = host.empty() ? log.hostText() : host;
    std::string failure;
    try {
        log.appendLog(checkingLine);
        log.stepDone();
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
    logProbeFailure(log, offlineLine, failure);
    return false;
}

void readAndLogGreeting(ProbeLog& log, ServerConnection& connection)
{
    log.appendLog("Login server seems to be online");
    log.stepDone();
    const std::vector<std::uint8_t> greeting = connection.readGreeting();
    log.appendLog("Server replied with " + std::to_string(greeting.front()) + " bytes of data");
    log.appendLog("Data: " + greetingDump(greeting));
    log.appendLog("");
    log.stepDone();
}

// The longest answer the log shows byte by byte.
constexpr std::size_t kMostDumpedAnswerBytes = 64;

void logHandshake(ProbeLog& log, const GameHandshakeOutcome& outcome)
{
    log.appendLog("Handshake sent: " + outcome.sent.chronicle + ", protocol " + std::to_string(outcome.sent.protocol));
    log.appendLog(outcome.summary);
    if (outcome.verdict() == HandshakeVerdict::WrongChronicle)
        log.appendLog("Warning: the chronicle or protocol number asked for is not this server's");
    if (outcome.answer.empty())
        return;
    log.appendLog("Server replied with " + std::to_string(outcome.answer.size()) + " bytes of data");
    const std::size_t dumped = std::min(outcome.answer.size(), kMostDumpedAnswerBytes);
    std::string dump = "Data: " + greetingDump(std::span(outcome.answer).first(dumped));
    if (dumped < outcome.answer.size())
        dump += " ... (" + std::to_string(outcome.answer.size() - dumped) + " bytes more)";
    log.appendLog(dump);
}

void logGameServerOnline(ProbeLog& log, const ServerConnection& connection)
{
    log.appendLog("Game server seems to be online");
    if (const GameHandshakeOutcome* outcome = connection.handshakeOutcome())
        logHandshake(log, *outcome);
    log.appendLog("");
    log.stepDone();
}

bool probeLoginServer(ProbeLog& log, ServerConnection& connection, const ServerPlaces& places)
{
    const std::string where =
        places.loginPort == kLoginServerPort ? "" : " on port " + std::to_string(places.loginPort);
    return probe(log, connection, {}, places.loginPort, "Checking login server" + where + "...",
                 "Connection failed, login server offline or unreachable",
                 [&] { readAndLogGreeting(log, connection); });
}

bool probeGameServer(ProbeLog& log, ServerConnection& connection, const ServerPlaces& places)
{
    std::string where;
    if (!places.gameHost.empty())
        where = " on " + places.gameHost + ":" + std::to_string(places.gamePort);
    else if (places.gamePort != kGameServerPort)
        where = " on port " + std::to_string(places.gamePort);
    return probe(log, connection, places.gameHost, places.gamePort, "Checking game server" + where + "...",
                 "Connection failed, game server offline or unreachable", [&] { logGameServerOnline(log, connection); });
}

} // namespace

void logRunHeading(ProbeLog& log, const std::string& hostText)
{
    log.appendLog("Checking status of the Lineage II server on host \"" + hostText + "\"");
    log.appendLog("");
}

RunOutcome probeServers(ProbeLog& log, ServerConnection& connection, const ServerPlaces& places)
{
    RunOutcome outcome;
    outcome.loginServerAnswered = probeLoginServer(log, connection, places);
    outcome.gameServerAnswered = probeGameServer(log, connection, places);
    return outcome;
}

} // namespace quellary
