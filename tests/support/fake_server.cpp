#include "tests/support/fake_server.h"

#include "loopback/loopback_acceptor.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quellary::testkit {
namespace {

constexpr std::chrono::seconds kLongestLife{60};

} // namespace

// Handlers hold the state by plain pointer: the acceptor, its last member, stops and joins its
// thread before the rest of the state goes, and destroys the handlers with their connections.
struct FakeServer::State {
    // The acceptor is built after the script and the counters, so they are ready before its
    // callback can first run.
    State(const std::string& address, std::uint16_t port, FakeServerScript givenScript)
        : script(std::move(givenScript))
        , acceptor(address, port, kLongestLife,
                   [this](boost::asio::ip::tcp::socket socket) { accepted(std::move(socket)); })
    {
    }

    FakeServerScript script;

    std::atomic<int> acceptedCount{0};
    std::atomic<std::size_t> received{0};
    mutable std::mutex mutex;
    mutable std::condition_variable clientsClosed;
    int closedByClient = 0;
    int endsOfStream = 0;
    int resets = 0;
    std::vector<std::vector<std::uint8_t>> receivedBytes; // per connection; under mutex

    struct Connection {
        explicit Connection(boost::asio::ip::tcp::socket accepted)
            : socket(std::move(accepted))
            , pause(socket.get_executor())
        {
        }
        boost::asio::ip::tcp::socket socket;
        boost::asio::steady_timer pause;
        std::array<std::uint8_t, 4096> inbox{};
        std::size_t sent = 0;
        std::size_t index = 0; // in receivedBytes
        bool sending = false;
    };

    void accepted(boost::asio::ip::tcp::socket socket)
    {
        auto connection = std::make_shared<Connection>(std::move(socket));
        ++acceptedCount;
        {
            std::lock_guard lock(mutex);
            connection->index = receivedBytes.size();
            receivedBytes.emplace_back();
        }
        countIncoming(connection);
        if (script.sendAfterReceiving == 0) {
            connection->sending = true;
            startSending(connection);
        }
    }

    void countIncoming(const std::shared_ptr<Connection>& connection)
    {
        connection->socket.async_read_some(
            boost::asio::buffer(connection->inbox),
            [self = this, connection](boost::system::error_code error, std::size_t count) {
                self->received += count;
                std::size_t receivedHere = 0;
                {
                    std::lock_guard lock(self->mutex);
                    std::vector<std::uint8_t>& bytes = self->receivedBytes[connection->index];
                    bytes.insert(bytes.end(), connection->inbox.begin(), connection->inbox.begin() + count);
                    receivedHere = bytes.size();
                }
                if (!error) {
                    if (!connection->sending && receivedHere >= self->script.sendAfterReceiving) {
                        connection->sending = true;
                        self->startSending(connection);
                    }
                    self->countIncoming(connection);
                    return;
                }
                std::lock_guard lock(self->mutex);
                if (error == boost::asio::error::eof)
                    ++self->endsOfStream;
                else if (error == boost::asio::error::connection_reset)
                    ++self->resets;
                ++self->closedByClient;
                self->clientsClosed.notify_all();
            });
    }

    void startSending(const std::shared_ptr<Connection>& connection)
    {
        // Without a pause the first write is started within accepted; otherwise the timer's
        // handler starts it and keeps the connection alive meanwhile.
        if (script.pauseBeforeFirstByte.count() == 0)
            return sendNext(connection);
        connection->pause.expires_after(script.pauseBeforeFirstByte);
        connection->pause.async_wait([self = this, connection](boost::system::error_code error) {
            if (!error)
                self->sendNext(connection);
        });
    }

    void sendNext(const std::shared_ptr<Connection>& connection)
    {
        const std::vector<std::uint8_t>& bytes = script.send;
        // An empty script gets here on the first call, so the connection goes straight to its
        // ending.
        if (connection->sent >= bytes.size()) {
            finish(connection);
            return;
        }
        const bool drip = script.pauseBetweenBytes.count() > 0;
        // With 5 bytes and a pause between bytes, five writes of 1 byte go out, each followed by
        // the pause, so finish comes one pause after the fifth. Without it a single write takes
        // all 5. The buffer points into script.send, which must not change while writes are
        // pending.
        const std::size_t count = drip ? 1 : bytes.size() - connection->sent;
        boost::asio::async_write(connection->socket, boost::asio::buffer(bytes.data() + connection->sent, count),
                          [self = this, connection, drip](boost::system::error_code error, std::size_t written) {
                              if (error)
                                  return;
                              connection->sent += written;
                              if (!drip) {
                                  self->sendNext(connection);
                                  return;
                              }
                              connection->pause.expires_after(self->script.pauseBetweenBytes);
                              connection->pause.async_wait([self, connection](boost::system::error_code waitError) {
                                  if (!waitError)
                                      self->sendNext(connection);
                              });
                          });
    }

    void finish(const std::shared_ptr<Connection>& connection)
    {
        boost::system::error_code ignored;
        switch (script.then) {
        case FakeServerScript::Then::Hold:
            // The pending read still owns the connection, so the socket stays open until the
            // client ends it or the acceptor goes.
            break;
        case FakeServerScript::Then::Close:
            // Only our side ends; reading goes on, so whatever the client sends is still counted.
            connection->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
            break;
        case FakeServerScript::Then::Reset:
            // Lingering for zero seconds makes the close drop unsent data and send a reset instead
            // of an orderly end, so it must be set before close.
            connection->socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
            connection->socket.close(ignored);
            break;
        }
    }

    loopback::LoopbackAcceptor acceptor; // last: it goes first
};

FakeServer::FakeServer(const std::string& address, std::uint16_t port, FakeServerScript script)
    : m_state(std::make_unique<State>(address, port, std::move(script)))
{
}

FakeServer::~FakeServer() = default;

int FakeServer::connectionsAccepted() const
{
    m_state->acceptor.settle();
    return m_state->acceptedCount;
}

std::size_t FakeServer::bytesReceived() const
{
    return m_state->received;
}

std::vector<std::vector<std::uint8_t>> FakeServer::receivedByConnection() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->receivedBytes;
}

int FakeServer::endsOfStreamSeen() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->endsOfStream;
}

int FakeServer::resetsSeen() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->resets;
}

bool FakeServer::waitForClosedConnections(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_state->mutex);
    // Returns at once when the count is already reached. At the limit the condition is tested a
    // last time, and that gives the result.
    return m_state->clientsClosed.wait_for(lock, limit,
                                           [this, count] { return m_state->closedByClient >= count; });
}

} // namespace quellary::testkit
