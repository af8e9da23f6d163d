#include "app/window/win32/application_window.h"

#include "app/window/win32/resource_ids.h"
#include "app/window/win32/window_object.h"
#include "app/window/win32/window_text.h"

#include <stdexcept>

namespace quellary::win32 {
namespace {

constexpr const wchar_t* kClassName = L"QuellaryApplication";
// Fires once, when the loop first waits after the windows have been shown.
constexpr UINT_PTR kIconTimer = 1;

HICON loadProgramIcon(HINSTANCE instance, int sizeMetricX, int sizeMetricY)
{
    // Loaded without LR_SHARED, so the caller owns the icon and has to destroy it.
    return static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(QUELLARY_ICON), IMAGE_ICON,
                                           ::GetSystemMetrics(sizeMetricX), ::GetSystemMetrics(sizeMetricY),
                                           LR_DEFAULTCOLOR));
}

} // namespace

ApplicationWindow::ApplicationWindow(HINSTANCE instance, const char* title)
    : m_instance(instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &ApplicationWindow::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);

    // No size, in the middle of the screen, where the main window covers it.
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2;
    m_window = ::CreateWindowExW(0, kClassName, wideText(title).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x,
                                 y, 0, 0, nullptr, nullptr, instance, this);
    if (m_window == nullptr)
        throw std::runtime_error("Cannot create the application window");
}

ApplicationWindow::~ApplicationWindow()
{
    // The window goes before its icons, which it uses until then.
    if (m_window != nullptr)
        ::DestroyWindow(m_window);
    if (m_bigIcon != nullptr)
        ::DestroyIcon(m_bigIcon);
    if (m_smallIcon != nullptr)
        ::DestroyIcon(m_smallIcon);
}

void ApplicationWindow::show()
{
    ::ShowWindow(m_window, SW_SHOWNOACTIVATE);
    ::SetTimer(m_window, kIconTimer, USER_TIMER_MINIMUM, nullptr);
}

void ApplicationWindow::giveIcons()
{
    if (m_bigIcon != nullptr)
        return;
    m_bigIcon = loadProgramIcon(m_instance, SM_CXICON, SM_CYICON);
    m_smallIcon = loadProgramIcon(m_instance, SM_CXSMICON, SM_CYSMICON);
    ::SetClassLongPtrW(m_window, GCLP_HICON, reinterpret_cast<LONG_PTR>(m_bigIcon));
    ::SetClassLongPtrW(m_window, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(m_smallIcon));
    // The window's own icons, which the taskbar and Alt+Tab ask the window for.
    ::SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    ::SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
}

LRESULT CALLBACK ApplicationWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = windowObject<ApplicationWindow>(window, message, lParam);
    // Messages sent while CreateWindowExW is still running arrive before m_window is set, so they
    // get the default handling.
    if (self == nullptr || self->m_window == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT ApplicationWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND window = m_window;
    switch (message) {
    case WM_CLOSE:
        // The taskbar entry's Close closes the main window, which ends the program.
        if (m_mainWindow != nullptr)
            ::PostMessageW(m_mainWindow, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETFOCUS: {
        // The entry itself takes no input: the main window, or the message box it shows, does.
        const HWND popup = ::GetLastActivePopup(window);
        if (popup != nullptr && popup != window && ::IsWindowVisible(popup) && ::IsWindowEnabled(popup))
            ::SetActiveWindow(popup);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kIconTimer) {
            ::KillTimer(window, kIconTimer);
            giveIcons();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        m_window = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace quellary::win32
