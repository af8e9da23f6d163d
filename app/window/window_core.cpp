#include "app/window/window_core.h"

#include "app/window/error_text.h"
#include "check/server_connection.h"
#include "check/tcp_client.h"
#include "serverlist/server_list_file.h"
#include "text/letter_case.h"

#include <exception>
#include <new>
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

} // namespace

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
    bool closeAfterRun = false;
    runHandler([this, &closeAfterRun] {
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

void WindowCore::runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        m_face.showErrorBox(errorBoxText(error.what()));
    } catch (...) {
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
    if (!enabled && disablingStatusMovesFocus(m_face.focus()))
        m_face.focusWindow();
    m_face.setStatusEnabled(enabled);
}

void WindowCore::processPendingEvents()
{
    m_face.processPendingEvents();
}

void WindowCore::saveServerList()
{
    quellary::saveServerList(m_settingsFile, m_face.serverList());
}

} // namespace quellary
