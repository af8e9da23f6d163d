#pragma once

#include "tests/app/window_fixture.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TForm1;

namespace quellary::testkit {

// The base of a window test class whose cases each have a fixture and a window of their own:
// call startCase() from init() and endCase() from cleanup().
class WindowTestCase : public QObject {
protected:
    // A fresh fixture for the case, with no window yet.
    void startCase();

    // Saves savedHosts as the server list when there are any, then opens the window on the
    // fixture. False when the window never became active.
    bool openWindow(const QStringList& savedHosts = {});

    // Closes the window before the fixture goes, as the window may still save into its folder.
    void endCase();

    // Gives the host box the focus and types host over its text, key by key as a user would.
    void typeHost(const QString& host);

    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<TForm1> m_window;
};

} // namespace quellary::testkit
