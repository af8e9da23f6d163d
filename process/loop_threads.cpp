/*
 * Gives each event loop one thread and a work guard, which keeps run() from returning while the
 * loop is idle.
 */
#include "process/loop_threads.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <optional>
#include <system_error>
#include <thread>

namespace quellary {

struct LoopThreads::Loop {
    boost::asio::io_context io{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{
        boost::asio::make_work_guard(io)};
    std::thread thread;
};

LoopThreads::LoopThreads(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        auto loop = std::make_unique<Loop>();
        try {
            loop->thread = std::thread([&io = loop->io] { io.run(); });
        } catch (const std::system_error&) {
            // Keeps the loops already started; if the first thread fails, loops() is empty.
            break;
        }
        // The pointer stays valid when the Loop's owner moves into m_running, as the Loop itself
        // stays in place.
        m_loops.push_back(&loop->io);
        m_running.push_back(std::move(loop));
    }
}

LoopThreads::~LoopThreads()
{
    // Every guard goes before the first join, so the loops wind down side by side; a handler that
    // keeps adding work delays its join.
    for (const std::unique_ptr<Loop>& loop : m_running)
        loop->work.reset();
    for (const std::unique_ptr<Loop>& loop : m_running)
        loop->thread.join();
}

} // namespace quellary
