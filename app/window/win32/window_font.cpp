#include "app/window/win32/window_font.h"

#include "app/window/window_layout.h"

namespace quellary::win32 {

HFONT createWindowFont()
{
    // A negative height asks for the character height, as a point size does.
    return ::CreateFontA(-kFontPixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, kFontFace);
}

} // namespace quellary::win32
