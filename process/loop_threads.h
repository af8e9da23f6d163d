#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace quellary {

// Event loops of threads of their own beside a program's main loop, so that connections and
// their system calls spread over processors. Each loop runs until this object goes.
class LoopThreads {
public:
    // Starts up to count loops, fewer when the system has no thread to spare.
    explicit LoopThreads(std::size_t count);
    // Lets each loop finish the work it still holds, then joins its thread.
    ~LoopThreads();
    LoopThreads(const LoopThreads&) = delete;
    LoopThreads& operator=(const LoopThreads&) = delete;

    // The loops started.
    const std::vector<boost::asio::io_context*>& loops() const { return m_loops; }

private:
    struct Loop;
    std::vector<std::unique_ptr<Loop>> m_running;
    std::vector<boost::asio::io_context*> m_loops;
};

} // namespace quellary
