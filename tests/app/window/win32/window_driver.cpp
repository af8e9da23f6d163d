#include "tests/app/window/win32/window_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace quellary::testkit {
namespace {

constexpr int kLogId = 100;
constexpr int kHostBoxId = 101;

struct Search {
    DWORD processId;
    const char* className;
    HWND found = nullptr;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    char className[64] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (owner == search.processId && std::string(className) == search.className &&
        ::IsWindowVisible(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

HWND visibleWindowOf(DWORD processId, const char* className)
{
    Search search{processId, className};
    ::EnumWindows(&matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

INPUT keyInput(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string clipboardText()
{
    std::string text;
    if (!::OpenClipboard(nullptr))
        return text;
    if (const HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const auto* bytes = static_cast<const char*>(::GlobalLock(data))) {
            text = bytes;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

WindowDriver::WindowDriver(const std::filesystem::path& folder, std::string_view settings)
{
    // The window needs the X display that scripts/test-windows starts; the program inherits it.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        ADD_FAILURE() << "DISPLAY names no X display (scripts/test-windows starts one)";
        return;
    }

    const std::filesystem::path program = folder / "quellary.exe";
    std::filesystem::copy_file(QUELLARY_WINDOW_PROGRAM, program,
                               std::filesystem::copy_options::overwrite_existing);
    if (!settings.empty()) {
        std::ofstream file(folder / "quellary.ini", std::ios::binary);
        file << settings;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + program.native() + L"\"";
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &m_process)) {
        ADD_FAILURE() << "cannot start " << program.string();
        return;
    }
    // Wine may take tens of seconds to start a program while its services settle in a new Wine
    // folder (seen on the first run after a clone), so the limit is wide.
    waitUntil([this] { return (m_form = visibleWindowOf(m_process.dwProcessId, "TForm1")) != nullptr; }, 90s);
    if (m_form == nullptr) {
        ADD_FAILURE() << "the window did not show";
        return;
    }
    m_log = ::GetDlgItem(m_form, kLogId);
    m_status = ::GetDlgItem(m_form, IDOK);
    m_close = ::GetDlgItem(m_form, IDCANCEL);
    m_hostBox = ::GetDlgItem(m_form, kHostBoxId);
    m_hostField = ::FindWindowExA(m_hostBox, nullptr, "Edit", nullptr);
    // The window takes input once it has the focus in its first control. A Wine whose desktop is
    // slow to answer can hold a new program's first messages for seconds, so the limit is wide.
    if (!waitUntil([this] { return focus() == m_log; }, 60s))
        ADD_FAILURE() << "the window did not take the focus in its first control";
}

WindowDriver::~WindowDriver()
{
    if (m_process.hProcess == nullptr)
        return;
    if (::WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(m_process.hProcess, 1);
        ::WaitForSingleObject(m_process.hProcess, 10000);
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

void WindowDriver::foreground()
{
    // A message box of the program is above the window and takes the keys then.
    const HWND box = visibleWindowOf(m_process.dwProcessId, "#32770");
    const HWND target = box != nullptr ? box : m_form;
    if (::GetForegroundWindow() != target)
        ::SetForegroundWindow(target);
    waitUntil([target] { return ::GetForegroundWindow() == target; }, 2s);
}

void WindowDriver::sendKey(WORD key, bool up)
{
    INPUT input = keyInput(key, up);
    ::SendInput(1, &input, sizeof input);
}

void WindowDriver::press(WORD key, Held held)
{
    foreground();
    if (held.shift)
        sendKey(VK_SHIFT, false);
    if (held.control)
        sendKey(VK_CONTROL, false);
    if (held.alt)
        sendKey(VK_MENU, false);
    sendKey(key, false);
    sendKey(key, true);
    if (held.alt)
        sendKey(VK_MENU, true);
    if (held.control)
        sendKey(VK_CONTROL, true);
    if (held.shift)
        sendKey(VK_SHIFT, true);
}

void WindowDriver::type(std::string_view text)
{
    // The keys of a US keyboard (Wine's keyboard on Xvfb); Wine's own look-up needs a window of
    // this process first.
    for (const char c : text) {
        if (c >= 'a' && c <= 'z')
            press(static_cast<WORD>(c - 'a' + 'A'));
        else if (c >= 'A' && c <= 'Z')
            press(static_cast<WORD>(c), Held{.shift = true});
        else if (c >= '0' && c <= '9')
            press(static_cast<WORD>(c));
        else if (c == '.')
            press(VK_OEM_PERIOD);
        else if (c == '-')
            press(VK_OEM_MINUS);
        else
            FAIL() << "no key for " << c;
    }
}

void WindowDriver::click(HWND control)
{
    foreground();
    RECT place{};
    ::GetWindowRect(control, &place);
    // Absolute mouse positions run from 0 to 65535 across the primary screen.
    const int x = (place.left + place.right) / 2;
    const int y = (place.top + place.bottom) / 2;
    INPUT inputs[3]{};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dx = x * 65536 / ::GetSystemMetrics(SM_CXSCREEN);
    inputs[0].mi.dy = y * 65536 / ::GetSystemMetrics(SM_CYSCREEN);
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[2].type = INPUT_MOUSE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(3, inputs, sizeof(INPUT));
}

void WindowDriver::settle()
{
    // Input goes through the program's queue; once it answers a message sent after a pause, the
    // input before it has been handled.
    std::this_thread::sleep_for(300ms);
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(m_form, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
}

std::string WindowDriver::text(HWND control) const
{
    // Asked in UTF-16: Wine's 8-bit conversion of a long text is what some tests look at.
    // With a time limit, for a program that has stopped answering; not cut short when the program
    // merely looks hung, as a slow Wine makes a new one look.
    constexpr UINT kLimitMs = 30000;
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kLimitMs, &length))
        return {};
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(control, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(wide.data()),
                               SMTO_NORMAL, kLimitMs, &copied))
        return {};
    wide.resize(std::min<std::size_t>(copied, wide.size()));
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
    return text;
}

std::vector<std::string> WindowDriver::logLines() const
{
    std::vector<std::string> lines;
    const std::string log = text(m_log);
    std::size_t start = 0;
    for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(log.substr(start, end - start));
    if (start < log.size())
        lines.push_back(log.substr(start));
    return lines;
}

std::pair<int, int> WindowDriver::fieldSelection() const
{
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageA(m_hostField, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}

int WindowDriver::itemCount() const
{
    return static_cast<int>(::SendMessageA(m_hostBox, CB_GETCOUNT, 0, 0));
}

HWND WindowDriver::focus() const
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(m_process.dwThreadId, &info))
        return nullptr;
    return info.hwndFocus;
}

bool WindowDriver::isDefault(HWND button) const
{
    return (::GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

HWND WindowDriver::waitForMessageBox(std::chrono::milliseconds limit) const
{
    HWND box = nullptr;
    waitUntil([&] { return (box = visibleWindowOf(m_process.dwProcessId, "#32770")) != nullptr; }, limit);
    return box;
}

std::optional<DWORD> WindowDriver::waitForExit(std::chrono::milliseconds limit) const
{
    if (::WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

} // namespace quellary::testkit
