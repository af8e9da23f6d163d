#pragma once

#include <vector>

namespace quellary {

// Ignores its signals once it goes. Asio gives a signal back its default action when the last
// signal_set that waits for it goes; declared before the sets, this goes after them, so that a
// signal that comes between the end of a stop and the end of the process (a second SIGTERM, a
// late SIGHUP) is ignored rather than killing it, as if the stop had failed.
class SignalsIgnoredAfterwards {
public:
    explicit SignalsIgnoredAfterwards(std::vector<int> signals);
    SignalsIgnoredAfterwards(const SignalsIgnoredAfterwards&) = delete;
    SignalsIgnoredAfterwards& operator=(const SignalsIgnoredAfterwards&) = delete;
    ~SignalsIgnoredAfterwards();

private:
    std::vector<int> m_signals;
};

} // namespace quellary
