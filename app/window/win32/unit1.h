#pragma once

#include "app/window/win32/win32_api.h"
#include "app/window/window_core.h"
#include "app/window/window_face.h"
#include "app/window/window_settings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellary::win32 {
class HostBox;
} // namespace quellary::win32

// The main window on Windows, made of the system's own controls: the log, the host box whose
// items are the server list, Status, Close and the label. It creates the controls and forwards
// their events to the window's shared behaviour (WindowCore), which runs the status checks
// through it.
class TForm1 : private quellary::WindowFace {
public:
    // Creates the window and its controls, hidden, owned by owner, and loads the server list
    // (FormCreate). Throws std::runtime_error when the window cannot be created.
    TForm1(HINSTANCE instance, HWND owner, quellary::WindowSettings settings);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND handle() const { return m_window; }
    // Shows the window, centred on the primary screen the first time.
    void show();
    // Whether the message loop leaves message to the dialog manager. Enter and Esc go there only
    // when the keyboard table has them click a button or close the host box's list; otherwise
    // they do nothing.
    bool forDialogManager(const MSG& message);
    // Draws the default-button border on the button that Enter would click now. The message loop
    // calls it after the dialog manager, which moves the border by rules of its own.
    void updateDefaultButton();

    // The controls, in the order the window declares them.
    HWND Memo1 = nullptr;
    HWND Button1 = nullptr;
    HWND Button3 = nullptr;
    HWND Label1 = nullptr;
    std::unique_ptr<quellary::win32::HostBox> ip;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK logProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);

    // WindowFace: the controls as the shared behaviour uses them.
    std::string hostText() override;
    std::vector<std::string> serverList() override;
    bool appendServerListEntry(const std::string& text) override;
    void appendLog(const std::string& text) override;
    bool controlHasFocus(quellary::ControlRole role) override;
    void focusWindow() override;
    void setStatusEnabled(bool enabled) override;
    bool isStatusEnabled() override;
    void clickButton(quellary::ControlRole button) override;
    bool isHostListOpen() override;
    void closeHostList(bool pickHighlighted) override;
    std::optional<quellary::ScreenRect> primaryScreen() override;
    quellary::ScreenSize outerSize() override;
    void moveWindow(quellary::ScreenPoint place) override;
    void processPendingEvents() override;
    void paintWhileWaiting() override;
    void showErrorBox(const std::string& text) override;
    void requestClose() override;

    // Makes the controls of the control table, in its order.
    void createControls(HINSTANCE instance);
    HWND control(quellary::ControlRole role) const;
    void onCommand(int id, int notification);
    // The button number Enter clicks now, for the dialog manager; 0 for none.
    int enterButton();

    HWND m_window = nullptr;
    HFONT m_font = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND m_lastFocus = nullptr;
    std::unique_ptr<quellary::WindowCore> m_core;
};
