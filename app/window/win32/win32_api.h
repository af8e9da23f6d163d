#pragma once

// The Windows headers as the window uses them: the 8-bit (A) calls, since the program's text is
// in the system code page, and no min/max macros.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef STRICT
#define STRICT
#endif
#include <windows.h>
#include <commctrl.h>
