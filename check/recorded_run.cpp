#include "check/recorded_run.h"

#include "check/log_lines.h"
#include "check/server_connection.h"
#include "check/socket_failure.h"
#include "check/server_probes.h"

namespace quellary {
namespace {

// Answers the run's connection calls with what the check found, so the log of a finished check
// comes from the very code that writes the log of a run as it happens.
class RecordedConnection : public ServerConnection {
public:
    explicit RecordedConnection(const HostCheckResult& result)
        : m_result(result)
    {
    }

    // The run opens the login server's connection first, then the game server's.
    void open(const std::string&, std::uint16_t) override
    {
        const ServerProbe& probe = m_opened++ == 0 ? static_cast<const ServerProbe&>(m_result.login) : m_result.game;
        if (probe.failure && !probe.connectSeconds)
            throw SocketFailure(*probe.failure);
    }

    std::vector<std::uint8_t> readGreeting() override
    {
        if (m_result.login.failure)
            throw SocketFailure(*m_result.login.failure);
        return m_result.login.greeting;
    }

    void close() noexcept override {}

    const GameHandshakeOutcome* handshakeOutcome() const override
    {
        return m_result.game.handshake ? &*m_result.game.handshake : nullptr;
    }

private:
    const HostCheckResult& m_result;
    int m_opened = 0;
};

// Collects the log's lines.
class LineLog : public ProbeLog {
public:
    explicit LineLog(std::string hostText)
        : m_hostText(std::move(hostText))
    {
    }

    std::string hostText() override { return m_hostText; }
    void appendLog(const std::string& text) override
    {
        std::vector<std::string> lines = logLinesOf(text);
        m_lines.insert(m_lines.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    }
    void stepDone() override {}

    std::vector<std::string> takeLines() { return std::move(m_lines); }

private:
    std::string m_hostText;
    std::vector<std::string> m_lines;
};

} // namespace

std::vector<std::string> logLinesOf(const HostCheckResult& result)
{
    LineLog log(result.host);
    RecordedConnection connection(result);
    logRunHeading(log, result.host);
    probeServers(log, connection, result.places);
    return log.takeLines();
}

std::string textLogOf(const HostCheckResult& result)
{
    std::string text;
    for (const std::string& line : logLinesOf(result)) {
        text += line;
        text += '\n';
    }
    return text;
}

} // namespace quellary
