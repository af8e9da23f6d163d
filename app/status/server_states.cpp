#include "app/status/server_states.h"

namespace quellary::status {

namespace {

// The table is in the enum's order, so that a state finds its facts at once.
constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < kStateFacts.size(); ++i) {
        if (static_cast<std::size_t>(kStateFacts[i].state) != i)
            return false;
    }
    return true;
}
static_assert(inEnumOrder());

// A stored code read back must give the state it was written for.
constexpr bool codesApart()
{
    for (std::size_t i = 0; i < kStateFacts.size(); ++i) {
        for (std::size_t j = i + 1; j < kStateFacts.size(); ++j) {
            if (kStateFacts[i].storedCode == kStateFacts[j].storedCode || kStateFacts[i].name == kStateFacts[j].name)
                return false;
        }
    }
    return true;
}
static_assert(codesApart());

} // namespace

const StateFacts& stateFacts(ServerState state)
{
    const auto index = static_cast<std::size_t>(state);
    return index < kStateFacts.size() ? kStateFacts[index] : kStateFacts[0];
}

ServerState stateOfStoredCode(int code)
{
    for (const StateFacts& facts : kStateFacts) {
        if (facts.storedCode == code)
            return facts.state;
    }
    return ServerState::Unknown;
}

const StateFacts* stateNamed(std::string_view name)
{
    for (const StateFacts& facts : kStateFacts) {
        if (facts.name == name)
            return &facts;
    }
    return nullptr;
}

} // namespace quellary::status
