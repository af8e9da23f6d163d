/*
 * Gives window test classes their shared steps: a fixture, a window opened on it, typing into its
 * host box and closing in the right order. startCase() has to come first, as openWindow() uses the
 * fixture it makes.
 */
#include "tests/app/window_test_case.h"

#include "app/window/qt/host_box.h"
#include "app/window/qt/unit1.h"

#include <QLineEdit>
#include <QTest>

namespace quellary::testkit {

void WindowTestCase::startCase()
{
    m_fixture = std::make_unique<WindowFixture>();
}

bool WindowTestCase::openWindow(const QStringList& savedHosts)
{
    // Without hosts no list is written, so a case can start with no settings file.
    if (!savedHosts.isEmpty())
        m_fixture->writeServerList(savedHosts);
    m_window = m_fixture->openWindow();
    return m_window != nullptr;
}

void WindowTestCase::endCase()
{
    m_window.reset();
    m_fixture.reset();
}

void WindowTestCase::typeHost(const QString& host)
{
    m_window->ip->setFocus();
    // The first key then replaces the old text.
    m_window->ip->lineEdit()->selectAll();
    // keyClicks types Latin-1 letters only; other characters come as the text of a key.
    for (const QChar c : host) {
        if (c.unicode() < 0x80)
            QTest::keyClick(m_window->ip, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, m_window->ip, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace quellary::testkit
