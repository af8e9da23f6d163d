#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quellary {

// A fixed number of probe slots: a probe runs only while it holds one. Safe from any thread.
class ProbeSlots {
public:
    explicit ProbeSlots(std::size_t count);

    // Takes a slot, waiting until deadline at most; false when none came free by then.
    bool take(std::chrono::steady_clock::time_point deadline);
    // Gives back a slot taken before.
    void give();
    // Slots taken now.
    std::size_t taken() const;

private:
    const std::size_t m_count;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    std::size_t m_taken = 0;
};

} // namespace quellary
