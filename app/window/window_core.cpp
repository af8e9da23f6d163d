/*
 * Stands between a window's events and the status check. The face reports clicks, showing and
 * close requests; loading the list and running a check go through runHandler, which turns an
 * escaping exception into an error box. A running check calls back through the RunHost overrides,
 * which reach the controls through the same face. The run state shared by statusClicked and
 * closeRequested makes a close asked during a run wait for its end. Focus and key questions are
 * answered afresh from the face, with no copy kept here.
 */
#include "app/window/window_core.h"

#include "app/window/centring.h"
#include "app/window/control_table.h"
#include "app/window/error_text.h"
#include "check/server_connection.h"
#include "check/tcp_client.h"
#include "serverlist/server_list_file.h"
#include "text/letter_case.h"

#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

namespace quellary {
namespace {

std::unique_ptr<ServerConnection> paintingTcpClient(WindowFace& face, TcpClientOptions options)
{
    // The window keeps painting while a run waits for the network; keys and clicks stay queued
    // until the run's next fixed point processes them.
    options.whileWaiting = [&face] { face.paintWhileWaiting(); };
    return std::make_unique<TcpClient>(std::move(options));
}

// The keyboard table's name for the part of the window that role's control is.
FocusTarget focusTargetOf(ControlRole role)
{
    switch (role) {
    case ControlRole::Log:
        return FocusTarget::Log;
    case ControlRole::Status:
        return FocusTarget::Status;
    case ControlRole::Close:
        return FocusTarget::Close;
    case ControlRole::HostBox:
        return FocusTarget::HostBox;
    case ControlRole::Label:
        break;
    }
    // The label also ends here and counts as the window itself.
    return FocusTarget::Window;
}

} // namespace

// The two arguments move from different members of settings, so the order in which they are
// evaluated does not matter.
WindowCore::WindowCore(WindowFace& face, WindowSettings settings)
    : WindowCore(face, std::move(settings.settingsFile), paintingTcpClient(face, std::move(settings.tcp)))
{
}

WindowCore::WindowCore(WindowFace& face, std::filesystem::path settingsFile,
                       std::unique_ptr<ServerConnection> connection)
    : m_face(face)
    , m_settingsFile(std::move(settingsFile))
    , m_connection(std::move(connection))
{
}

// Defined here, where ServerConnection is a complete type, since unique_ptr needs that to delete
// it; the header only declares the class.
WindowCore::~WindowCore() = default;

void WindowCore::formCreate()
{
    runHandler([this] {
        // The host box is still empty here and the load drops repeats, so every entry is appended
        // without a look-up, which stays linear for a long hand-edited file.
        for (const std::string& entry : loadServerList(m_settingsFile))
            appendToServerList(entry);
    });
}

void WindowCore::statusClicked()
{
    if (!m_face.isStatusEnabled())
        return;
    // Kept outside the handler, so that the answer survives when the run ends in an exception that
    // runHandler catches.
    bool closeAfterRun = false;
    runHandler([this, &closeAfterRun] {
        // This return comes before runEnd exists, so a click that arrives during a run cannot end
        // the run already under way.
        if (!m_state.startRun())
            return;
        // However the run ends, it has ended before its error (if any) is shown.
        struct RunEnd {
            RunCloseState& state;
            bool& close;
            ~RunEnd() { close = state.endRun(); }
        } runEnd{m_state, closeAfterRun};
        runStatusCheck(*this, *m_connection);
    });
    // Asked only once the run has ended and showErrorBox, if it was needed, has returned.
    if (closeAfterRun)
        m_face.requestClose();
}

void WindowCore::closeClicked()
{
    m_face.requestClose();
}

bool WindowCore::closeRequested()
{
    return m_state.askClose();
}

void WindowCore::showing()
{
    if (m_shownBefore)
        return;
    // Set before the screen is looked up, so a first showing without a known screen is not made up
    // for by a later one.
    m_shownBefore = true;
    const std::optional<ScreenRect> screen = m_face.primaryScreen();
    if (!screen)
        return;
    const ScreenSize outer = m_face.outerSize();
    m_face.moveWindow(centredOn(*screen, outer.width, outer.height));
}

FocusTarget WindowCore::focus()
{
    for (const ControlDescription& control : controlTable()) {
        // A control without a tab stop is passed over, so focus on it is reported as the window's.
        if (control.tabStop && m_face.controlHasFocus(control.role))
            return focusTargetOf(control.role);
    }
    return FocusTarget::Window;
}

DefaultButton WindowCore::defaultButton()
{
    return defaultButtonFor(focus(), m_face.isStatusEnabled());
}

KeyAction WindowCore::keyAction(TableKey key, KeyModifiers modifiers)
{
    return enterOrEscapeAction(focus(), m_face.isHostListOpen(), key, modifiers, m_face.isStatusEnabled());
}

KeyAction WindowCore::pressEnterOrEscape(TableKey key, KeyModifiers modifiers)
{
    const KeyAction action = keyAction(key, modifiers);
    switch (action) {
    case KeyAction::Nothing:
        break;
    case KeyAction::ClickStatus:
        m_face.clickButton(kDefaultButton);
        break;
    case KeyAction::ClickClose:
        m_face.clickButton(kCancelButton);
        break;
    case KeyAction::CloseList:
        // Enter asks for the highlighted item to be picked, Esc does not.
        m_face.closeHostList(key == TableKey::Enter);
        break;
    }
    return action;
}

void WindowCore::runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        m_face.showErrorBox(errorBoxText(error.what()));
    } catch (...) {
        // An exception not derived from std::exception carries no message to show, hence the fixed
        // text.
        m_face.showErrorBox(errorBoxText("Unknown error"));
    }
}

std::string WindowCore::hostText()
{
    return m_face.hostText();
}

bool WindowCore::serverListContains(const std::string& text)
{
    return containsIgnoringCase(m_face.serverList(), text);
}

void WindowCore::appendToServerList(const std::string& text)
{
    bool appended = false;
    try {
        // Running out of memory counts as a refused entry: appended stays false and the caller
        // gets the same error as for a full list. Other exceptions pass through unchanged.
        appended = m_face.appendServerListEntry(text);
    } catch (const std::bad_alloc&) {
    }
    if (!appended)
        throw std::runtime_error("Unable to insert a line");
}

void WindowCore::appendLog(const std::string& text)
{
    m_face.appendLog(text);
}

void WindowCore::setStatusEnabled(bool enabled)
{
    if (!enabled && disablingStatusMovesFocus(focus()))
        m_face.focusWindow();
    // Handling the queue can re-enter statusClicked, whose isStatusEnabled check drops the click
    // as long as Status is still disabled.
    if (enabled)
        m_face.processPendingEvents();
    m_face.setStatusEnabled(enabled);
}

void WindowCore::processPendingEvents()
{
    m_face.processPendingEvents();
}

void WindowCore::saveServerList()
{
    // Qualified, because the bare name would find this member function, which takes no arguments.
    quellary::saveServerList(m_settingsFile, m_face.serverList());
}

} // namespace quellary
