#pragma once

#include "app/window/win32/win32_api.h"

class TForm1;

namespace quellary::win32 {

// Handles one message as the window's loop does: Enter and Esc as the keyboard table says, the
// dialog manager of the window for the rest of Tab, Enter, Esc and Space, then translation and
// dispatch.
void handleMessage(TForm1& form, MSG& message);

// Handles every message waiting in the thread's queue, then returns. A quit message met on the
// way is posted again, so that the main loop still ends on it.
void processPendingMessages(TForm1& form);

// Repaints what waits to be painted and nothing else: keys and clicks stay queued.
void paintPendingWindows();

// Handles messages until the quit message; returns its exit code.
int runMessageLoop(TForm1& form);

} // namespace quellary::win32
