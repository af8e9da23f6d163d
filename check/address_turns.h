#pragma once

#include "check/check_id.h"
#include "check/host_address.h"

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quellary::engine {

// The turns of the checks of one address: two checks of the same address never overlap, and the
// later ones wait in the order they came. Used on the checker's loop only.
class AddressTurns {
public:
    // Holds address for id and returns true when no other check holds it; otherwise returns
    // false, and id waits, with go to run once its turn comes (see release).
    bool hold(const Ipv4Address& address, CheckId id, std::function<void()> go);

    struct Next {
        CheckId id;
        std::function<void()> go;
    };
    // The holder of address lets go: the next check waiting for it, which holds it now, or none
    // (then the address is free).
    std::optional<Next> release(const Ipv4Address& address);

    // Takes id off the checks waiting for address; false when its turn had come already.
    bool stopWaiting(const Ipv4Address& address, CheckId id);

private:
    // The addresses of checks under way, each with the checks that wait for it, oldest first. A
    // vector, as almost always none waits: an empty one costs no allocation, an empty deque two.
    std::map<Ipv4Address, std::vector<std::pair<CheckId, std::function<void()>>>> m_inUse;
};

} // namespace quellary::engine
