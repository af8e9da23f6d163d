#pragma once

#include "check/check_id.h"

#include <atomic>
#include <cstddef>
#include <unordered_set>

namespace quellary {

// The places among the checks in flight, and which checks hold them: the one owner of that
// count. A check takes a place when it starts, gives it back while it waits for another check of
// its address (or when it ends), and may pass it straight on to the check that waited. Used on
// the checker's own thread; held() may be read from any thread.
class CheckPlaces {
public:
    explicit CheckPlaces(std::size_t most);

    // True when a place is free.
    bool free() const { return m_holders.size() < m_most; }
    // Gives id a place; call only when one is free.
    void take(CheckId id);
    // Gives id's place back, if it holds one; true when it did.
    bool giveBack(CheckId id);
    // Hands id's place to next, which holds none.
    void passOn(CheckId id, CheckId next);
    bool holds(CheckId id) const { return m_holders.contains(id); }
    // Places held now.
    std::size_t held() const { return m_held; }

private:
    std::size_t m_most;
    std::unordered_set<CheckId> m_holders;
    std::atomic<std::size_t> m_held{0};
};

} // namespace quellary
