#pragma once

// The Windows headers as the window uses them, without min/max macros (every Windows target has
// NOMINMAX from quellary_options; this header says so for itself too). The window calls the
// UTF-16 (W) functions and converts program text itself (window_text.h).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef STRICT
#define STRICT
#endif
#include <windows.h>
#include <commctrl.h>
