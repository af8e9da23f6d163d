#include "check/address_turns.h"

#include <algorithm>

namespace quellary::engine {

bool AddressTurns::hold(const Ipv4Address& address, CheckId id, std::function<void()> go)
{
    const auto [entry, fresh] = m_inUse.try_emplace(address);
    if (!fresh)
        entry->second.emplace_back(id, std::move(go));
    return fresh;
}

std::optional<AddressTurns::Next> AddressTurns::release(const Ipv4Address& address)
{
    const auto entry = m_inUse.find(address);
    if (entry->second.empty()) {
        m_inUse.erase(entry);
        return std::nullopt;
    }
    auto [nextId, next] = std::move(entry->second.front());
    entry->second.erase(entry->second.begin());
    return Next{nextId, std::move(next)};
}

bool AddressTurns::stopWaiting(const Ipv4Address& address, CheckId id)
{
    const auto entry = m_inUse.find(address);
    return entry != m_inUse.end() &&
        std::erase_if(entry->second, [id](const auto& waiter) { return waiter.first == id; }) > 0;
}

} // namespace quellary::engine
