#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h. A face
// implements WindowFace (window_face.h) and forwards its events to WindowCore (window_core.h).
// This header: what the window takes from outside.

#include "check/tcp_client.h"

#include <filesystem>

namespace quellary {

// The program passes the real settings file and the client's usual limits; tests pass a file of
// their own and short limits.
struct WindowSettings {
    std::filesystem::path settingsFile;
    // WindowCore sets whileWaiting itself, so that the window keeps painting during a run.
    TcpClientOptions tcp;
};

} // namespace quellary
