/*
 * Takes messages off the thread's queue in three ways: until quit, until the queue is empty, or
 * painting alone. The first two pass messages through handleMessage, which lets the form and the
 * dialog manager have them before plain dispatch; paint messages are dispatched directly.
 */
#include "app/window/win32/message_pump.h"

#include "app/window/win32/unit1.h"

namespace quellary::win32 {

void handleMessage(TForm1& form, MSG& message)
{
    const HWND window = form.handle();
    const bool forWindow = window != nullptr && (message.hwnd == window || ::IsChild(window, message.hwnd));
    if (forWindow) {
        // A key refused here is dropped whole, neither translated nor dispatched, so the focused
        // control does not see it.
        if (!form.forDialogManager(message))
            return;
        if (::IsDialogMessageW(window, &message)) {
            form.updateDefaultButton();
            return;
        }
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void processPendingMessages(TForm1& form)
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        handleMessage(form, message);
    }
}

void paintPendingWindows()
{
    // Bounded, in case a window leaves itself unpainted: it would come back at once.
    constexpr int kMostPaints = 64;
    MSG message;
    for (int i = 0; i < kMostPaints && ::PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
        ::DispatchMessageW(&message);
}

int runMessageLoop(TForm1& form)
{
    MSG message;
    BOOL got = FALSE;
    // GetMessageW gives 0 for the quit message and -1 on failure, so a plain truth test would keep
    // looping on an error.
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0)
        handleMessage(form, message);
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

} // namespace quellary::win32
