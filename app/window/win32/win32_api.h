#pragma once

// The Windows headers as the window uses them: the UTF-16 (W) calls, with the program text
// in the system code page, and no min/max macros.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef STRICT
#define STRICT
#endif
#include <windows.h>
#include <commctrl.h>
