#pragma once

#include "check/check_loop.h"

#include <memory>

namespace quellary::engine {

// One host check as the loop runs it (see makeHostCheck).
class HostCheck {
public:
    virtual ~HostCheck() = default;
    // Starts with the name lookup; done runs once the check has ended.
    virtual void start() = 0;
    // Ends the check soon, wherever it is (see HostChecker::cancel).
    virtual void cancel() = 0;
};

// A check of queued's host that holds id's place among the checks in flight of checker.
std::shared_ptr<HostCheck> makeHostCheck(CheckLoop& checker, CheckId id, CheckLoop::Queued queued);

} // namespace quellary::engine
