/*
 * Says yes at 0 s, no at 59 s and yes again at 60 s, since a refusal does not restart the minute;
 * it has no lock, so callers on several threads must hold their own.
 */
#include "process/once_a_minute.h"

namespace quellary {

bool OnceAMinute::due(std::chrono::steady_clock::time_point now)
{
    if (m_said && now - m_lastSaid < std::chrono::minutes(1))
        return false;
    m_said = true;
    m_lastSaid = now;
    return true;
}

} // namespace quellary
