#pragma once

#include "app/window/window_settings.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class TForm1;
class QWidget;

namespace quellary::testkit {

// A window of its own for each test: the settings file in a fresh temporary folder, short network
// limits, and a resolver that knows no name unless the test gives its own, so that no test reaches
// the system's resolver.
class WindowFixture {
public:
    WindowFixture();

    const std::filesystem::path& settingsFile() const { return m_settingsFile; }
    WindowSettings settings() const;

    // From now on the window's checks resolve names with resolver instead.
    void useResolver(std::shared_ptr<Resolver> resolver) { m_resolver = std::move(resolver); }

    // Writes a settings file whose server list is hosts.
    void writeServerList(const QStringList& hosts) const;
    // The settings file's bytes; empty when there is none.
    std::string settingsFileContent() const;
    bool settingsFileExists() const;

    // Creates the window, shows it and waits (bounded) until it is active. Null if it never is.
    std::unique_ptr<TForm1> openWindow() const;

private:
    QTemporaryDir m_folder;
    std::filesystem::path m_settingsFile;
    std::shared_ptr<Resolver> m_resolver;
};

// "127.0.4.<n>": the loopback address of one test case; each case has a number of its own.
QString loopbackHost(int n);

// Sends a key press and release the way the system does: to the window that has the keyboard
// focus, which hands it to its focused control or open list.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Runs action once, queued after the log of window shows line: the run handles it at its next
// fixed point, as it would handle a key or a click that the user made then.
void afterLogShows(TForm1& window, const QString& line, std::function<void()> action);

// The button among the children of parent whose caption is text (mnemonic marks left out).
QWidget* buttonWithText(QWidget& parent, const QString& text);

} // namespace quellary::testkit
