#pragma once

#include "app/window/win32/win32_api.h"

namespace quellary::win32 {

// The program's one taskbar entry: a window of no size that carries the application title and
// the program icon, and owns the main window (a tool window, which has no entry of its own).
// Activating the entry activates the main window or its open message box; closing it closes the
// main window.
class ApplicationWindow {
public:
    // Creates the window, hidden. Throws std::runtime_error when it cannot.
    ApplicationWindow(HINSTANCE instance, const char* title);
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    HWND handle() const { return m_window; }
    // Shows the taskbar entry without taking the activation from the main window. The entry gets
    // the program icon a moment later, once the loop runs: loading an icon asks the display for
    // its metrics many times over, which would hold back the main window's first showing.
    void show();
    // The window that its Close and activation go to.
    void setMainWindow(HWND mainWindow) { m_mainWindow = mainWindow; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Loads the program icon and gives it to the entry and its class; once.
    void giveIcons();

    HINSTANCE m_instance = nullptr;
    HWND m_window = nullptr;
    HWND m_mainWindow = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
};

} // namespace quellary::win32
