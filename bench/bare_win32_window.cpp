// quellary_bare_win32_window: the yardstick for the time from starting quellary.exe to its window
// showing (scripts/bench-win32-start): a plain tool window with the same controls at the same
// places in the same font, and nothing else (no taskbar entry of its own, no settings file, no
// network client, no key handling). It shows the window and waits.
//
// Built with QUELLARY_BARE_ESSENTIALS (quellary_bare_win32_window_essentials), it also has what
// quellary.exe cannot start without: a manifest for version 6 of the common controls (its .rc),
// Winsock 2.2 started before the window, as the network library starts it, and a window of no
// size that stands for the program in the taskbar and owns the main window. Beside it, the start
// shows what quellary.exe's own code costs.

#ifdef QUELLARY_BARE_ESSENTIALS
#include <winsock2.h>
#endif
#include <windows.h>
#include <commctrl.h>

namespace {

// One row per child control; the position and size are in pixels of the parent's client area.
struct Control {
    const char* className;
    const char* caption;
    DWORD style;
    DWORD extendedStyle;
    int left, top, width, height;
};

// WS_TABSTOP lets IsDialogMessageA stop at the control when Tab is pressed; the label spells out
// its styles to do without it.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// The rows are created in this order, which is also the Tab order: log, Status, Close, host box.
// The host box's height of 127 includes its drop-down list, not just the edit field.
constexpr Control kControls[] = {
    {"EDIT", "", kChild | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE, 10, 10, 426, 241},
    {"BUTTON", "Status", kChild | BS_DEFPUSHBUTTON, 0, 255, 255, 101, 25},
    {"BUTTON", "Close", kChild | BS_PUSHBUTTON, 0, 360, 255, 75, 25},
    {"COMBOBOX", "", kChild | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 105, 257, 145, 127},
    {"STATIC", "Server IP address", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 10, 260, 84, 13},
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Posting the quit message makes GetMessageA return 0, which ends the loop in WinMain.
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
#ifdef QUELLARY_BARE_ESSENTIALS
    WSADATA winsock{};
    ::WSAStartup(MAKEWORD(2, 2), &winsock);
#endif
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "BareWindow";
    ::RegisterClassExA(&windowClass);

    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, 445, 285};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_TOOLWINDOW);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    HWND owner = nullptr;
#ifdef QUELLARY_BARE_ESSENTIALS
    WNDCLASSEXA ownerClass{};
    ownerClass.cbSize = sizeof ownerClass;
    ownerClass.lpfnWndProc = &::DefWindowProcA;
    ownerClass.hInstance = instance;
    ownerClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    ownerClass.lpszClassName = "BareOwner";
    ::RegisterClassExA(&ownerClass);
    owner = ::CreateWindowExA(0, "BareOwner", "Quellary", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                              ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                              nullptr, nullptr, instance, nullptr);
#endif
    const HWND window = ::CreateWindowExA(
        WS_EX_TOOLWINDOW, "BareWindow", "Quellary", style, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
        (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, owner, nullptr, instance, nullptr);
    const HFONT font =
        ::CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    for (const Control& control : kControls) {
        const HWND made = ::CreateWindowExA(control.extendedStyle, control.className, control.caption,
                                            control.style, control.left, control.top, control.width,
                                            control.height, window, nullptr, instance, nullptr);
        ::SendMessageA(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (owner != nullptr)
        ::ShowWindow(owner, SW_SHOWNOACTIVATE);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);

    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!::IsDialogMessageA(window, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
    }
    ::DeleteObject(font);
    return 0;
}
