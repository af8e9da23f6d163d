#include "check/handshake_step.h"

#include "check/game_answer.h"
#include "check/socket_failure.h"
#include "check/timed_step.h"

#include <boost/asio/read.hpp>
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

void readFrom(const std::shared_ptr<Exchange>& exchange, std::size_t upTo, void (*next)(const std::shared_ptr<Exchange>&))
{
    exchange->bytes.resize(upTo);
    boost::asio::async_read(
        exchange->step->socket,
        boost::asio::buffer(exchange->bytes.data() + exchange->received, upTo - exchange->received),
        boost::asio::transfer_exactly(upTo - exchange->received),
        [exchange, next](const boost::system::error_code& error, std::size_t count) {
            exchange->received += count;
            if (error || exchange->step->timedOut) {
                if (exchange->step->finish())
                    exchange->fail(error);
                return;
            }
            next(exchange);
        });
}

void frameRead(const std::shared_ptr<Exchange>& exchange)
{
    if (exchange->step->finish())
        exchange->end(AnswerEnd::WholeFrame);
}

void lengthRead(const std::shared_ptr<Exchange>& exchange)
{
    const std::size_t length = gameFrameLength(exchange->bytes[0], exchange->bytes[1]);
    // Two bytes that announce no frame are all the answer there is.
    if (length <= kFrameHeaderSize)
        return frameRead(exchange);
    readFrom(exchange, length, frameRead);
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
    boost::asio::async_write(socket, boost::asio::buffer(exchange->packet),
                             [exchange](const boost::system::error_code& error, std::size_t) {
                                 if (error || exchange->step->timedOut) {
                                     if (exchange->step->finish())
                                         exchange->fail(error);
                                     return;
                                 }
                                 readFrom(exchange, kFrameHeaderSize, lengthRead);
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
