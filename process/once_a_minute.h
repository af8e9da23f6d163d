#pragma once

#include <chrono>

namespace quellary {

// Lets a log line be said the first time and then at most once a minute.
class OnceAMinute {
public:
    // Whether the line may be said now; if so, the minute starts again from now.
    bool due(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

private:
    std::chrono::steady_clock::time_point m_lastSaid{};
    bool m_said = false;
};

} // namespace quellary
