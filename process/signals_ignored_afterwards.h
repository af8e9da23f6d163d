#pragma once

#include <vector>

namespace quellary {

// Keeps its signals from ever getting their default action back. Asio gives a signal back its
// default action when the last signal_set that waits for it goes, and a signal that came then (a
// second SIGTERM, a late SIGHUP) would kill the process in the middle of its orderly end, as if
// the stop had failed. While one of these exists, and afterwards to the end of the process, such a
// signal reaches Asio's handler, which has nobody to tell, and is dropped.
class SignalsIgnoredAfterwards {
public:
    explicit SignalsIgnoredAfterwards(const std::vector<int>& signals);
    SignalsIgnoredAfterwards(const SignalsIgnoredAfterwards&) = delete;
    SignalsIgnoredAfterwards& operator=(const SignalsIgnoredAfterwards&) = delete;
};

} // namespace quellary
