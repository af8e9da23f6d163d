#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>

namespace quellary::steps {

// One step on a socket with a deadline: the timer closes the socket when the deadline passes
// first, and the step then reports a time-out whatever error the close caused.
struct TimedStep {
    explicit TimedStep(boost::asio::ip::tcp::socket& stepSocket)
        : socket(stepSocket)
        , timer(stepSocket.get_executor())
    {
    }

    boost::asio::ip::tcp::socket& socket;
    boost::asio::steady_timer timer;
    bool finished = false;
    bool timedOut = false;

    static void arm(const std::shared_ptr<TimedStep>& step, std::chrono::steady_clock::time_point deadline)
    {
        step->timer.expires_at(deadline);
        step->timer.async_wait([step](const boost::system::error_code& error) {
            if (error || step->finished)
                return;
            step->timedOut = true;
            boost::system::error_code ignored;
            step->socket.close(ignored);
        });
    }

    // Marks the step finished; false when it had already finished.
    bool finish()
    {
        if (finished)
            return false;
        finished = true;
        timer.cancel();
        return true;
    }
};

} // namespace quellary::steps
