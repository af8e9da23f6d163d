#include "app/window/win32/unit1.h"

#include "app/window/control_table.h"
#include "app/window/keyboard_table.h"
#include "app/window/window_layout.h"
#include "app/window/win32/control_classes.h"
#include "app/window/win32/error_box.h"
#include "app/window/win32/host_box.h"
#include "app/window/win32/log_box.h"
#include "app/window/win32/message_pump.h"
#include "app/window/win32/window_font.h"
#include "app/window/win32/window_object.h"
#include "app/window/win32/window_text.h"

#include <optional>
#include <stdexcept>

namespace {

constexpr const wchar_t* kClassName = L"TForm1";
// A tool window: a small caption with only a close box, a thin border, fixed size.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExtendedStyle = WS_EX_TOOLWINDOW;
constexpr UINT_PTR kLogSubclassId = 1;

quellary::KeyModifiers heldModifiers()
{
    quellary::KeyModifiers held;
    held.shift = ::GetKeyState(VK_SHIFT) < 0;
    held.control = ::GetKeyState(VK_CONTROL) < 0;
    held.alt = ::GetKeyState(VK_MENU) < 0;
    held.meta = ::GetKeyState(VK_LWIN) < 0 || ::GetKeyState(VK_RWIN) < 0;
    return held;
}

} // namespace

TForm1::TForm1(HINSTANCE instance, HWND owner, quellary::WindowSettings settings)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TForm1::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);

    RECT frame{0, 0, quellary::kClientWidth, quellary::kClientHeight};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExtendedStyle);
    m_window = ::CreateWindowExW(kExtendedStyle, kClassName, quellary::win32::wideText(quellary::kWindowTitle).c_str(), kStyle, CW_USEDEFAULT,
                                 CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, owner,
                                 nullptr, instance, this);
    if (m_window == nullptr)
        throw std::runtime_error("Cannot create the window");
    m_font = quellary::win32::createWindowFont();
    createControls(instance);

    quellary::WindowFace& face = *this;
    m_core = std::make_unique<quellary::WindowCore>(face, std::move(settings));
    // The focus starts in the log, the first control in tab order.
    m_lastFocus = Memo1;
    updateDefaultButton();
    m_core->formCreate();
}

TForm1::~TForm1()
{
    ip.reset();
    if (Memo1 != nullptr && ::IsWindow(Memo1))
        ::RemoveWindowSubclass(Memo1, &TForm1::logProcedure, kLogSubclassId);
    if (m_window != nullptr)
        ::DestroyWindow(m_window);
    if (m_font != nullptr)
        ::DeleteObject(m_font);
}

void TForm1::createControls(HINSTANCE instance)
{
    using quellary::ControlRole;
    for (const quellary::ControlDescription& description : quellary::controlTable()) {
        const quellary::win32::ControlClass kind = quellary::win32::controlClassOf(description.role);
        const bool hostBox = description.role == ControlRole::HostBox;
        // The host box's text is set once its edit field is there; it is made as tall as its
        // closed field and its open list together.
        const char* caption = hostBox ? "" : description.caption;
        const int height = description.place.height + (hostBox ? quellary::kHostListMostRows * quellary::kHostListItemHeight + 2 : 0);
        const HWND control = ::CreateWindowExW(
            kind.extendedStyle, quellary::win32::wideText(kind.className).c_str(),
            quellary::win32::wideText(caption).c_str(), kind.style, description.place.left, description.place.top,
            description.place.width, height, m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kind.id)),
            instance, nullptr);
        if (control == nullptr)
            throw std::runtime_error("Cannot create the window's controls");
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        switch (description.role) {
        case ControlRole::Log:
            Memo1 = control;
            break;
        case ControlRole::Status:
            Button1 = control;
            break;
        case ControlRole::Close:
            Button3 = control;
            break;
        case ControlRole::Label:
            Label1 = control;
            break;
        case ControlRole::HostBox:
            ip = std::make_unique<quellary::win32::HostBox>(control);
            break;
        }
    }
    // The log has no length limit of its own.
    ::SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowSubclass(Memo1, &TForm1::logProcedure, kLogSubclassId, reinterpret_cast<DWORD_PTR>(this));

    const HWND box = ip->handle();
    ::SendMessageW(box, CB_SETITEMHEIGHT, 0, quellary::kHostListItemHeight);
    ::SendMessageW(box, CB_SETMINVISIBLE, quellary::kHostListMostRows, 0);
    quellary::win32::setWindowText(box, quellary::controlOf(ControlRole::HostBox).caption);
}

void TForm1::show()
{
    m_core->showing();
    ::ShowWindow(m_window, SW_SHOWNORMAL);
    ::UpdateWindow(m_window);
}

bool TForm1::forDialogManager(const MSG& message)
{
    if (message.message != WM_KEYDOWN || (message.wParam != VK_RETURN && message.wParam != VK_ESCAPE))
        return true;
    const quellary::TableKey key =
        message.wParam == VK_RETURN ? quellary::TableKey::Enter : quellary::TableKey::Escape;
    // The dialog manager does what the keyboard table says, with the numbers of the default and
    // cancel buttons and the drop-down box's own keys; it must not see a key that does nothing.
    return m_core->keyAction(key, heldModifiers()) != quellary::KeyAction::Nothing;
}

std::string TForm1::hostText()
{
    return ip->text();
}

std::vector<std::string> TForm1::serverList()
{
    return ip->items();
}

bool TForm1::appendServerListEntry(const std::string& text)
{
    return ip->appendItem(text);
}

void TForm1::appendLog(const std::string& text)
{
    quellary::win32::appendLogLine(Memo1, text);
}

HWND TForm1::control(quellary::ControlRole role) const
{
    switch (role) {
    case quellary::ControlRole::Log:
        return Memo1;
    case quellary::ControlRole::Status:
        return Button1;
    case quellary::ControlRole::Close:
        return Button3;
    case quellary::ControlRole::HostBox:
        return ip->handle();
    case quellary::ControlRole::Label:
        break;
    }
    return Label1;
}

bool TForm1::controlHasFocus(quellary::ControlRole role)
{
    const HWND focused = ::GetFocus();
    const HWND wanted = control(role);
    // The host box has its edit field, which has the focus.
    return focused != nullptr && (focused == wanted || ::IsChild(wanted, focused));
}

void TForm1::focusWindow()
{
    ::SetFocus(m_window);
}

void TForm1::setStatusEnabled(bool enabled)
{
    ::EnableWindow(Button1, enabled);
    updateDefaultButton();
}

bool TForm1::isStatusEnabled()
{
    return ::IsWindowEnabled(Button1) != FALSE;
}

void TForm1::clickButton(quellary::ControlRole button)
{
    ::SendMessageW(control(button), BM_CLICK, 0, 0);
}

bool TForm1::isHostListOpen()
{
    return ip->isListOpen();
}

void TForm1::closeHostList(bool)
{
    // Enter and Esc reach the open list through the dialog manager, and the system's box answers
    // them itself (see forDialogManager); this closes it for any other caller, keeping the item
    // the box has highlighted.
    ::SendMessageW(ip->handle(), CB_SHOWDROPDOWN, FALSE, 0);
}

std::optional<quellary::ScreenRect> TForm1::primaryScreen()
{
    return quellary::ScreenRect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

quellary::ScreenSize TForm1::outerSize()
{
    RECT frame{};
    ::GetWindowRect(m_window, &frame);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void TForm1::moveWindow(quellary::ScreenPoint place)
{
    ::SetWindowPos(m_window, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::processPendingEvents()
{
    quellary::win32::processPendingMessages(*this);
}

void TForm1::paintWhileWaiting()
{
    quellary::win32::paintPendingWindows();
}

void TForm1::showErrorBox(const std::string& text)
{
    quellary::win32::showErrorBox(m_window, text);
}

void TForm1::requestClose()
{
    // Posted, so that the window goes after the handler that asks has returned.
    ::PostMessageW(m_window, WM_CLOSE, 0, 0);
}

void TForm1::onCommand(int id, int notification)
{
    switch (notification) {
    case BN_CLICKED:
        if (const std::optional<quellary::ControlRole> role = quellary::win32::controlRoleOf(id)) {
            if (*role == quellary::ControlRole::Status)
                m_core->statusClicked();
            else if (*role == quellary::ControlRole::Close)
                m_core->closeClicked();
        }
        break;
    case BN_SETFOCUS:
    case CBN_SETFOCUS:
    case EN_SETFOCUS:
        updateDefaultButton();
        break;
    default:
        break;
    }
}

int TForm1::enterButton()
{
    switch (m_core->defaultButton()) {
    case quellary::DefaultButton::Status:
        return quellary::win32::controlClassOf(quellary::ControlRole::Status).id;
    case quellary::DefaultButton::Close:
        return quellary::win32::controlClassOf(quellary::ControlRole::Close).id;
    case quellary::DefaultButton::None:
        break;
    }
    return 0;
}

void TForm1::updateDefaultButton()
{
    if (m_core == nullptr)
        return;
    const int enter = enterButton();
    for (const HWND button : {Button1, Button3}) {
        const LONG_PTR style = enter == ::GetDlgCtrlID(button) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        // Only a change is drawn, so that typing does not make the buttons flicker.
        if ((::GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) != style)
            ::SendMessageW(button, BM_SETSTYLE, static_cast<WPARAM>(style), TRUE);
    }
}

LRESULT CALLBACK TForm1::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = quellary::win32::windowObject<TForm1>(window, message, lParam);
    if (self == nullptr || self->m_core == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->handle(window, message, wParam, lParam);
}

LRESULT TForm1::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case DM_GETDEFID: {
        const int enter = enterButton();
        return enter == 0 ? 0 : MAKELRESULT(enter, DC_HASDEFID);
    }
    case WM_CTLCOLORSTATIC:
        // The read-only log keeps the window-background colour of an edit box.
        if (reinterpret_cast<HWND>(lParam) == Memo1) {
            ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
            ::SetTextColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_ACTIVATE:
        // The focus goes back where it was, as in a dialog box.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focused = ::GetFocus();
            if (focused != nullptr && (focused == window || ::IsChild(window, focused)))
                m_lastFocus = focused;
        } else if (m_lastFocus != nullptr && ::IsWindow(m_lastFocus)) {
            ::SetFocus(m_lastFocus);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        updateDefaultButton();
        break;
    case WM_CLOSE:
        // During a run the close waits for the run's end, with the window still showing.
        if (m_core->closeRequested())
            ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        m_window = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::logProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR)
{
    // A multi-line edit box asks for every key, Tab included; in the log Tab moves on, as in the
    // rest of the window.
    if (message == WM_GETDLGCODE)
        return ::DefSubclassProc(control, message, wParam, lParam) & ~DLGC_WANTALLKEYS;
    return ::DefSubclassProc(control, message, wParam, lParam);
}
