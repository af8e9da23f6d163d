#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h. A face
// (app/window/qt, app/window/win32) creates its controls from control_table.h, implements WindowFace
// (window_face.h) and forwards its events to WindowCore (window_core.h).
// This header: the window's fixed shape, in pixels at 96 pixels per inch.

namespace quellary {

// A rectangle within the window's client area.
struct ControlPlace {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr const char* kWindowTitle = "Quellary";
inline constexpr int kClientWidth = 445;
inline constexpr int kClientHeight = 285;

// The host box's open list: rows of this height, at most this many before it scrolls.
inline constexpr int kHostListItemHeight = 13;
inline constexpr int kHostListMostRows = 8;

// The font of every control: this face, this many pixels high (8 points at 96 pixels per inch).
inline constexpr const char* kFontFace = "MS Sans Serif";
inline constexpr int kFontPixelHeight = 11;

} // namespace quellary
