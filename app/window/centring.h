#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h. A face
// implements WindowFace (window_face.h) and forwards its events to WindowCore (window_core.h).
// This header: where the window first shows.

namespace quellary {

// A rectangle on the desktop, in pixels.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct ScreenPoint {
    int left = 0;
    int top = 0;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The top left corner of a window of outerWidth by outerHeight (its frame included) centred on
// screen: half of what is left over in each direction, rounded down and never below 0, from the
// screen's own corner.
ScreenPoint centredOn(const ScreenRect& screen, int outerWidth, int outerHeight);

} // namespace quellary
