#pragma once

#include "app/window/win32/win32_api.h"

namespace quellary::win32 {

// The window's font (kFontFace at kFontPixelHeight pixels, default character set). The caller
// deletes it with DeleteObject.
HFONT createWindowFont();

} // namespace quellary::win32
