/*
 * Opens a real window on a settings file in a temporary folder and drives it as a user would. A
 * test may first write a server list or swap the resolver; openWindow then builds the settings and
 * hands them to the window, so a resolver swapped in later reaches only windows opened after that.
 * The free functions work on a window that is already open: keys go wherever the focus is, and an
 * action tied to a log line lets a test step in while a run is still going on.
 */
#include "tests/app/window_fixture.h"

#include "app/window/qt/log_view.h"
#include "app/window/qt/unit1.h"
#include "check/resolver.h"
#include "serverlist/server_list_file.h"

#include <boost/asio/error.hpp>

#include <QAbstractButton>
#include <QMetaObject>
#include <QTextDocument>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <fstream>
#include <iterator>

namespace quellary::testkit {
namespace {

class NoNamesResolver : public Resolver {
public:
    std::vector<Ipv4Address> resolve(const std::string&, boost::system::error_code& error) override
    {
        error = boost::asio::error::host_not_found;
        return {};
    }
};

} // namespace

// m_folder is declared before m_settingsFile, so the folder exists when its path is read here. The
// settings file itself is not created.
WindowFixture::WindowFixture()
    : m_settingsFile(std::filesystem::path(m_folder.path().toStdString()) / "quellary.ini")
    , m_resolver(std::make_shared<NoNamesResolver>())
{
}

WindowSettings WindowFixture::settings() const
{
    WindowSettings settings;
    settings.settingsFile = m_settingsFile;
    settings.tcp.connectTimeout = std::chrono::seconds(5);
    settings.tcp.readTimeout = std::chrono::seconds(5);
    settings.tcp.waitSlice = std::chrono::milliseconds(10);
    settings.tcp.resolver = m_resolver;
    return settings;
}

void WindowFixture::writeServerList(const QStringList& hosts) const
{
    std::vector<std::string> entries;
    for (const QString& host : hosts)
        entries.push_back(host.toStdString());
    saveServerList(m_settingsFile, entries);
}

std::string WindowFixture::settingsFileContent() const
{
    // Binary mode keeps line endings as they were written. A file that cannot be opened reads as
    // an empty string, just like an empty file; settingsFileExists tells the two apart.
    std::ifstream file(m_settingsFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool WindowFixture::settingsFileExists() const
{
    return std::filesystem::exists(m_settingsFile);
}

std::unique_ptr<TForm1> WindowFixture::openWindow() const
{
    auto window = std::make_unique<TForm1>(settings());
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    return window;
}

QString loopbackHost(int n)
{
    return QStringLiteral("127.0.4.%1").arg(n);
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
}

void afterLogShows(TForm1& window, const QString& line, std::function<void()> action)
{
    // The handler has to disconnect itself, but its handle exists only once connect has returned.
    // The shared pointer is captured by value, so the handler sees the handle that is stored
    // afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window.Memo1->document(), &QTextDocument::contentsChanged, &window,
                                   [&window, line, action = std::move(action), connection] {
                                       if (!window.Memo1->lines().contains(line))
                                           return;
                                       // Disconnected before the action is queued, so that further
                                       // log lines do not queue it again.
                                       QObject::disconnect(*connection);
                                       QMetaObject::invokeMethod(&window, action, Qt::QueuedConnection);
                                   });
}

QWidget* buttonWithText(QWidget& parent, const QString& text)
{
    for (QAbstractButton* button : parent.findChildren<QAbstractButton*>()) {
        // text() returns a copy, so the button keeps its mnemonic mark: "&Close" matches "Close".
        if (button->text().remove(u'&') == text)
            return button;
    }
    return nullptr;
}

} // namespace quellary::testkit
