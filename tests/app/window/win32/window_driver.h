#pragma once

#include <winsock2.h> // before windows.h, for the fake servers' Asio
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellary::testkit {

using namespace std::chrono_literals;

// Modifier keys held with a key.
struct Held {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// Drives quellary.exe as a person would, from another process: it starts a copy of the program
// in a folder of the test's own, gives its window the keyboard and sends it real input (keys,
// typing, mouse clicks), and reads back the log, the host box's field and list, the focus and the
// error box. Every wait is bounded. The program is ended at the end if it is still running.
class WindowDriver {
public:
    // Copies the program into folder, beside settings (the text of quellary.ini, none when
    // empty), starts it and waits for its window. Fails the test when it does not show.
    WindowDriver(const std::filesystem::path& folder, std::string_view settings);
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    HWND form() const { return m_form; }
    HWND log() const { return m_log; }
    HWND status() const { return m_status; }
    HWND close() const { return m_close; }
    HWND hostBox() const { return m_hostBox; }
    HWND hostField() const { return m_hostField; }

    // Presses and releases key (a virtual-key code) with the modifiers held.
    void press(WORD key, Held held = {});
    // Types text (printable ASCII) key by key, with Shift where a character needs it.
    void type(std::string_view text);
    // Clicks the middle of control with the left mouse button.
    void click(HWND control);
    // Waits until the program has handled every key and click sent so far.
    void settle();

    std::string text(HWND control) const;
    std::vector<std::string> logLines() const;
    std::string fieldText() const { return text(m_hostField); }
    // The field's selection as start and end offsets.
    std::pair<int, int> fieldSelection() const;
    // How many items the host box has. (Wine cannot hand an item's text to another process; the
    // field shows each item as Up and Down step to it.)
    int itemCount() const;
    // The control of the program that has the keyboard focus (the form itself when none does).
    HWND focus() const;
    // Whether button is drawn with the default-button border.
    bool isDefault(HWND button) const;
    bool isEnabled(HWND control) const { return ::IsWindowEnabled(control) != FALSE; }

    // The program's open message box, once it shows (null when none shows within the limit).
    HWND waitForMessageBox(std::chrono::milliseconds limit = 30s) const;
    // The program's exit code once it has ended by itself; none when it is still running.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds limit = 30s) const;

private:
    void sendKey(WORD key, bool up);
    void foreground();

    PROCESS_INFORMATION m_process{};
    HWND m_form = nullptr;
    HWND m_log = nullptr;
    HWND m_status = nullptr;
    HWND m_close = nullptr;
    HWND m_hostBox = nullptr;
    HWND m_hostField = nullptr;
};

// Calls condition until it holds or limit has passed; returns its last answer. The default limit
// is wide, for a Wine that answers slowly; a check that something does not happen names its own.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s);

// The clipboard's text, empty when it holds none.
std::string clipboardText();

} // namespace quellary::testkit
