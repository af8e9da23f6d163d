/*
 * Mirrors the size of the holder set in an atomic, so that another thread can read the count
 * without touching the set.
 */
#include "check/check_places.h"

#include <algorithm>

namespace quellary {

CheckPlaces::CheckPlaces(std::size_t most)
    : m_most(std::max<std::size_t>(most, 1))
{
}

void CheckPlaces::take(CheckId id)
{
    m_holders.insert(id);
    m_held = m_holders.size();
}

bool CheckPlaces::giveBack(CheckId id)
{
    const bool held = m_holders.erase(id) > 0;
    m_held = m_holders.size();
    return held;
}

void CheckPlaces::passOn(CheckId id, CheckId next)
{
    // One holder replaces another, so the count in m_held stands.
    if (m_holders.erase(id) > 0)
        m_holders.insert(next);
}

} // namespace quellary
