#include "app/window/status_run.h"

namespace quellary {
namespace {

// The probes' log is the host's; the host handles its events after every step.
class HostLog : public ProbeLog {
public:
    explicit HostLog(RunHost& host)
        : m_host(host)
    {
    }

    std::string hostText() override { return m_host.hostText(); }
    void appendLog(const std::string& text) override { m_host.appendLog(text); }
    void stepDone() override { m_host.processPendingEvents(); }

private:
    RunHost& m_host;
};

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

    HostLog log(host);
    logRunHeading(log, hostText);

    StatusDisabledForRun statusDisabled(host);
    host.processPendingEvents();

    const RunOutcome outcome = probeServers(log, connection);
    host.saveServerList();
    return outcome;
}

} // namespace quellary
