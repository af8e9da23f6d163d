/*
 * Counts the slots taken under a mutex, with a condition variable for those waiting.
 */
#include "app/exporter/probe_slots.h"

namespace quellary {

ProbeSlots::ProbeSlots(std::size_t count)
    : m_count(count)
{
}

bool ProbeSlots::take(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    // The count is tested before any waiting, so a free slot is taken even when the deadline has
    // passed.
    if (!m_freed.wait_until(lock, deadline, [this] { return m_taken < m_count; }))
        return false;
    ++m_taken;
    return true;
}

void ProbeSlots::give()
{
    {
        const std::lock_guard lock(m_mutex);
        --m_taken;
    }
    m_freed.notify_one();
}

std::size_t ProbeSlots::taken() const
{
    const std::lock_guard lock(m_mutex);
    return m_taken;
}

} // namespace quellary
