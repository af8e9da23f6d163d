#include "check/handshake_step.h"

#include "check/game_answer.h"
#include "check/socket_failure.h"
#include "check/timed_step.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace quellary::steps {
namespace {

// More than any frame: a peer that keeps sending is not waited for.
constexpr std::size_t kMostDrained = 1 << 17;

struct Exchange {
    std::shared_ptr<TimedStep> step;
    std::array<std::uint8_t, 7> packet{};
    std::vector<std::uint8_t> bytes;
    std::size_t received = 0;
    std::function<void(AnswerRead)> done;

    void end(AnswerEnd how, std::optional<ProbeFailure> failure = std::nullopt)
    {
        bytes.resize(received);
        done(AnswerRead{how, std::move(bytes), std::move(failure)});
    }

    void fail(const boost::system::error_code& error)
    {
        if (step->timedOut)
            return end(AnswerEnd::TimedOut, probeFailureOfNumber(kConnectionTimedOut));
        if (error == boost::asio::error::eof)
            return end(AnswerEnd::Closed);
        ProbeFailure failure = probeFailureOf(error);
        // Windows names a peer's close after data this way.
        if (failure.code == 10053 || failure.code == 10058)
            return end(AnswerEnd::Closed);
        const AnswerEnd how = failure.state == ProbeState::Reset ? AnswerEnd::Reset : AnswerEnd::Failed;
        end(how, std::move(failure));
    }
};

// Most answers come in one read of this many bytes.
constexpr std::size_t kFirstReadSize = 64;

// Reads what comes into the room left, until one whole frame is there: bytes past it were waiting
// anyway and are dropped with the rest before leaving.
void readSome(const std::shared_ptr<Exchange>& exchange)
{
    exchange->step->socket.async_read_some(
        boost::asio::buffer(exchange->bytes.data() + exchange->received, exchange->bytes.size() - exchange->received),
        [exchange](const boost::system::error_code& error, std::size_t count) {
            exchange->received += count;
            if (error || exchange->step->timedOut) {
                if (exchange->step->finish())
                    exchange->fail(error);
                return;
            }
            if (exchange->received < kFrameHeaderSize)
                return readSome(exchange);
            // Two bytes that announce no frame are all the answer there is.
            const std::size_t length =
                std::max(gameFrameLength(exchange->bytes[0], exchange->bytes[1]), kFrameHeaderSize);
            if (exchange->received >= length) {
                exchange->received = length;
                if (exchange->step->finish())
                    exchange->end(AnswerEnd::WholeFrame);
                return;
            }
            if (exchange->bytes.size() < length)
                exchange->bytes.resize(length);
            readSome(exchange);
        });
}

} // namespace

void exchangeHandshake(boost::asio::ip::tcp::socket& socket, const std::array<std::uint8_t, 7>& packet,
                       std::chrono::steady_clock::time_point deadline, std::function<void(AnswerRead)> done)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->step = std::make_shared<TimedStep>(socket);
    exchange->packet = packet;
    exchange->done = std::move(done);
    TimedStep::arm(exchange->step, deadline);
    exchange->bytes.resize(kFirstReadSize);
    // Seven bytes fit a new connection's send buffer: sent at once, with no round of the loop.
    boost::system::error_code error;
    const std::size_t sent = socket.send(boost::asio::buffer(exchange->packet), 0, error);
    if (!error && sent == exchange->packet.size())
        return readSome(exchange);
    if (error && error != boost::asio::error::would_block && error != boost::asio::error::try_again) {
        // Reported from the loop, as every other end of the step.
        boost::asio::post(socket.get_executor(), [exchange, error] {
            if (exchange->step->finish())
                exchange->fail(error);
        });
        return;
    }
    const std::size_t alreadySent = error ? 0 : sent;
    boost::asio::async_write(socket, boost::asio::buffer(exchange->packet.data() + alreadySent, exchange->packet.size() - alreadySent),
                             [exchange](const boost::system::error_code& writeError, std::size_t) {
                                 if (writeError || exchange->step->timedOut) {
                                     if (exchange->step->finish())
                                         exchange->fail(writeError);
                                     return;
                                 }
                                 readSome(exchange);
                             });
}

void leavePolitely(boost::asio::ip::tcp::socket& socket) noexcept
{
    if (!socket.is_open())
        return;
    boost::system::error_code error;
    std::array<std::uint8_t, 4096> dropped;
    for (std::size_t drained = 0; drained < kMostDrained;) {
        const std::size_t waiting = socket.available(error);
        if (error || waiting == 0)
            break;
        const std::size_t count = socket.read_some(boost::asio::buffer(dropped.data(), std::min(waiting, dropped.size())), error);
        if (error || count == 0)
            break;
        drained += count;
    }
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
    socket.close(error);
}

} // namespace quellary::steps
