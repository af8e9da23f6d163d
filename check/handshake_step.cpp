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
    bool emptied = false; // the last read left nothing waiting
    std::function<void(AnswerRead)> done;

    void end(AnswerEnd how, std::optional<ProbeFailure> failure = std::nullopt)
    {
        bytes.resize(received);
        done(AnswerRead{how, std::move(bytes), std::move(failure), !emptied});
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

// Takes count bytes that one read brought into room bytes of space; true when the frame is whole
// and the exchange has ended.
bool took(const std::shared_ptr<Exchange>& exchange, std::size_t count, std::size_t room)
{
    exchange->received += count;
    exchange->emptied = count < room;
    if (exchange->received < kFrameHeaderSize)
        return false;
    // Two bytes that announce no frame are all the answer there is.
    const std::size_t length = std::max(gameFrameLength(exchange->bytes[0], exchange->bytes[1]), kFrameHeaderSize);
    if (exchange->received >= length) {
        exchange->received = length;
        if (exchange->step->finish())
            exchange->end(AnswerEnd::WholeFrame);
        return true;
    }
    if (exchange->bytes.size() < length)
        exchange->bytes.resize(length);
    return false;
}

bool endedWith(const std::shared_ptr<Exchange>& exchange, const boost::system::error_code& error)
{
    if (!error && !exchange->step->timedOut)
        return false;
    if (exchange->step->finish())
        exchange->fail(error);
    return true;
}

// Reads what comes into the room left, until one whole frame is there: bytes past it were waiting
// anyway and are dropped with the rest before leaving.
void readSome(const std::shared_ptr<Exchange>& exchange)
{
#ifdef _WIN32
    const std::size_t room = exchange->bytes.size() - exchange->received;
    exchange->step->socket.async_read_some(
        boost::asio::buffer(exchange->bytes.data() + exchange->received, room),
        [exchange, room](const boost::system::error_code& error, std::size_t count) {
            if (!endedWith(exchange, error) && !took(exchange, count, room))
                readSome(exchange);
        });
#else
    // Once the socket is readable the bytes are taken with plain receives: a read tried before the
    // server could have answered would find none, a call more for each of thousands of checks.
    exchange->step->socket.async_wait(
        boost::asio::socket_base::wait_read, [exchange](const boost::system::error_code& error) {
            if (endedWith(exchange, error))
                return;
            for (;;) {
                const std::size_t room = exchange->bytes.size() - exchange->received;
                boost::system::error_code readError;
                const std::size_t count = exchange->step->socket.receive(
                    boost::asio::buffer(exchange->bytes.data() + exchange->received, room), 0, readError);
                if (readError == boost::asio::error::would_block || readError == boost::asio::error::try_again)
                    return readSome(exchange);
                if (endedWith(exchange, readError) || took(exchange, count, room))
                    return;
                if (exchange->emptied)
                    return readSome(exchange);
            }
        });
#endif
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

void leavePolitely(boost::asio::ip::tcp::socket& socket, bool moreMayWait) noexcept
{
    if (!socket.is_open())
        return;
    boost::system::error_code error;
    std::array<std::uint8_t, 4096> dropped;
    for (std::size_t drained = 0; moreMayWait && drained < kMostDrained;) {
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
