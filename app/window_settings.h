#pragma once

#include "check/tcp_client.h"

#include <filesystem>

namespace quellary {

// What the window takes from outside: the program passes the real settings file and the client's
// usual limits; tests pass a file of their own and short limits.
struct WindowSettings {
    std::filesystem::path settingsFile;
    // The window sets whileWaiting itself, so that it keeps painting during a run.
    TcpClientOptions tcp;
};

} // namespace quellary
