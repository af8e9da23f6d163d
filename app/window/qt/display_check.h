#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quellary {

// The value of an environment variable; empty when it is not set.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// The line to print when the window cannot start here for want of a display: Qt would pick a
// platform that draws on an X or Wayland display (xcb, wayland..., the default when none is named
// by "-platform NAME" among arguments or by QT_QPA_PLATFORM, a list separated by ';') and neither
// DISPLAY nor WAYLAND_DISPLAY names one. None when a display is named or a platform that needs
// none (offscreen, vnc, eglfs, ...) is among those asked for.
std::optional<std::string> missingDisplayMessage(const EnvironmentLookup& environment,
                                                 const std::vector<std::string>& arguments);

// The line to print when a display is named but the window could not open on it.
std::string unusableDisplayMessage();

} // namespace quellary
