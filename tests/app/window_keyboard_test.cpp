// The window's keys: Enter and Esc by focused control, Space, Tab, the default-button border, and
// what disabling Status does to the focus.

#include "app/window/qt/host_box.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/unit1.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_test_case.h"
#include "tests/support/black_hole.h"
#include "tests/support/fake_server.h"

#include <QApplication>
#include <QLineEdit>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using quellary::testkit::afterLogShows;
using quellary::testkit::pressKey;
using quellary::testkit::WindowTestCase;

namespace {

// The place that has the focus before a key is pressed. HostBoxListOpen is the host box with its
// list dropped down; Window is the window itself, with no control focused.
enum class Focus { Log, HostBox, HostBoxListOpen, Status, Close, Window };

// The loopback address, 127.0.4.N, of the one case that reaches servers.
constexpr int kLateClickHost = 90;

// The first log line of a run on the text that the box starts with. Tests look for it to tell
// whether a run started, and count it to tell how many did.
const QString kHeading = QStringLiteral("Checking status of the Lineage II server on host \"<ip here>\"");

} // namespace

// A test data column needs a type known to Qt's metatype system. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Focus)

class WindowKeyboardTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enterAndEscape_data();
    void enterAndEscape();
    void spaceClicksFocusedButton_data();
    void spaceClicksFocusedButton();
    void defaultBorderOnTheButtonEnterClicks_data();
    void defaultBorderOnTheButtonEnterClicks();
    void tabOrder_data();
    void tabOrder();
    void tabIntoHostBoxSelectsItsText_data();
    void tabIntoHostBoxSelectsItsText();
    void focusStartsInLog();
    void disablingStatusMovesFocusToWindow();
    void keysDuringRunNeverClickDisabledStatus();
    void clickQueuedWhileStatusIsDisabledIsDropped();

private:
    void giveFocus(Focus focus);
};

// When the QVERIFY here fails, Qt Test does not run the test function, so the tests can use
// m_window without checking it.
void WindowKeyboardTest::init()
{
    startCase();
    // Items for the list to open; no case reaches them over the network.
    QVERIFY(openWindow({QStringLiteral("alpha"), QStringLiteral("beta")}));
}

void WindowKeyboardTest::cleanup()
{
    endCase();
}

// A failed wait for the list leaves only this helper, not the test that called it. A caller that
// passes HostBoxListOpen therefore has to look at currentTestFailed before it goes on.
void WindowKeyboardTest::giveFocus(Focus focus)
{
    switch (focus) {
    case Focus::Log:
        m_window->Memo1->setFocus();
        break;
    case Focus::HostBox:
    case Focus::HostBoxListOpen:
        m_window->ip->setFocus();
        break;
    case Focus::Status:
        m_window->Button1->setFocus();
        break;
    case Focus::Close:
        m_window->Button3->setFocus();
        break;
    case Focus::Window:
        m_window->setFocus();
        break;
    }
    if (focus == Focus::HostBoxListOpen) {
        m_window->ip->showPopup();
        QTRY_VERIFY(m_window->ip->isListOpen());
    }
}

// The rows follow a few rules. Plain Enter clicks the focused button, or Status when the host box
// or the window has the focus; plain Esc clicks Close. The log ignores both keys, and an open list
// takes both for itself. With Shift, Ctrl or Alt held, the rows expect no click at all.
void WindowKeyboardTest::enterAndEscape_data()
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("clicksStatus");
    QTest::addColumn<bool>("clicksClose");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("log, Enter") << Focus::Log << Qt::Key_Return << none << false << false;
    QTest::newRow("log, Esc") << Focus::Log << Qt::Key_Escape << none << false << false;
    QTest::newRow("host box, Enter") << Focus::HostBox << Qt::Key_Return << none << true << false;
    // Keypad Enter arrives with a modifier flag of its own, which must not count as a held key the
    // way Shift does.
    QTest::newRow("host box, keypad Enter")
        << Focus::HostBox << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << true << false;
    QTest::newRow("host box, Esc") << Focus::HostBox << Qt::Key_Escape << none << false << true;
    QTest::newRow("host box list open, Enter")
        << Focus::HostBoxListOpen << Qt::Key_Return << none << false << false;
    QTest::newRow("host box list open, Esc")
        << Focus::HostBoxListOpen << Qt::Key_Escape << none << false << false;
    QTest::newRow("Status, Enter") << Focus::Status << Qt::Key_Return << none << true << false;
    QTest::newRow("Status, Esc") << Focus::Status << Qt::Key_Escape << none << false << true;
    QTest::newRow("Close, Enter") << Focus::Close << Qt::Key_Return << none << false << true;
    QTest::newRow("Close, Esc") << Focus::Close << Qt::Key_Escape << none << false << true;
    QTest::newRow("window, Enter") << Focus::Window << Qt::Key_Return << none << true << false;
    QTest::newRow("window, Esc") << Focus::Window << Qt::Key_Escape << none << false << true;
    QTest::newRow("host box, Shift+Enter")
        << Focus::HostBox << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << false;
    QTest::newRow("Status, Ctrl+Enter")
        << Focus::Status << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier) << false << false;
    QTest::newRow("Close, Shift+Esc")
        << Focus::Close << Qt::Key_Escape << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << false;
    QTest::newRow("window, Alt+Enter")
        << Focus::Window << Qt::Key_Return << Qt::KeyboardModifiers(Qt::AltModifier) << false << false;
}

void WindowKeyboardTest::enterAndEscape()
{
    QFETCH(Focus, focus);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, clicksStatus);
    QFETCH(bool, clicksClose);

    giveFocus(focus);
    if (QTest::currentTestFailed())
        return;
    // The spies are set up after the focus has been given, so they count only what the key press
    // causes.
    QSignalSpy statusClicks(m_window->Button1, &QPushButton::clicked);
    QSignalSpy closeClicks(m_window->Button3, &QPushButton::clicked);

    // A run takes place inside this call, so its log and its clicks can be checked right after it
    // without waiting.
    pressKey(key, modifiers);

    QCOMPARE(statusClicks.count(), clicksStatus ? 1 : 0);
    QCOMPARE(closeClicks.count(), clicksClose ? 1 : 0);
    // A click on Status ran a check; a click on Close closed the window.
    QCOMPARE(m_window->Memo1->lines().value(0), clicksStatus ? kHeading : QString());
    QCOMPARE(m_window->isVisible(), !clicksClose);
    // For the rows with an open list this shows that the key closed it; the next line shows that
    // closing it picked no item.
    QVERIFY(!m_window->ip->isListOpen());
    QCOMPARE(m_window->ip->currentText(), QStringLiteral("<ip here>"));
}

// Only the two buttons have rows: Space acts on the button that has the focus, while Enter also
// reaches Status from the host box and from the window.
void WindowKeyboardTest::spaceClicksFocusedButton_data()
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<bool>("clicksStatus");
    QTest::addColumn<bool>("clicksClose");

    QTest::newRow("Status") << Focus::Status << true << false;
    QTest::newRow("Close") << Focus::Close << false << true;
}

void WindowKeyboardTest::spaceClicksFocusedButton()
{
    QFETCH(Focus, focus);
    QFETCH(bool, clicksStatus);
    QFETCH(bool, clicksClose);

    giveFocus(focus);
    QSignalSpy statusClicks(m_window->Button1, &QPushButton::clicked);
    QSignalSpy closeClicks(m_window->Button3, &QPushButton::clicked);

    pressKey(Qt::Key_Space);

    QCOMPARE(statusClicks.count(), clicksStatus ? 1 : 0);
    QCOMPARE(closeClicks.count(), clicksClose ? 1 : 0);
    QCOMPARE(m_window->isVisible(), !clicksClose);
}

// The answers match the plain Enter rows of enterAndEscape_data. Where Enter clicks nothing, as in
// the log, neither button has the border.
void WindowKeyboardTest::defaultBorderOnTheButtonEnterClicks_data()
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<bool>("statusIsDefault");
    QTest::addColumn<bool>("closeIsDefault");

    QTest::newRow("log") << Focus::Log << false << false;
    QTest::newRow("host box") << Focus::HostBox << true << false;
    QTest::newRow("Status") << Focus::Status << true << false;
    QTest::newRow("Close") << Focus::Close << false << true;
    QTest::newRow("window") << Focus::Window << true << false;
}

void WindowKeyboardTest::defaultBorderOnTheButtonEnterClicks()
{
    QFETCH(Focus, focus);
    QFETCH(bool, statusIsDefault);
    QFETCH(bool, closeIsDefault);

    // From a control with the other answer, so that the border has to move.
    giveFocus(closeIsDefault ? Focus::Status : Focus::Close);
    giveFocus(focus);

    QCOMPARE(m_window->Button1->isDefault(), statusIsDefault);
    QCOMPARE(m_window->Button3->isDefault(), closeIsDefault);
}

// Each list starts with the control reached by the first press from the log. Five presses go round
// all four stops and once more to the first, which checks the wrap as well.
void WindowKeyboardTest::tabOrder_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("visited");

    QTest::newRow("Tab") << Qt::KeyboardModifiers(Qt::NoModifier)
                         << QStringList{"Button1", "Button3", "ip", "Memo1", "Button1"};
    QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier)
                               << QStringList{"ip", "Button3", "Button1", "Memo1", "ip"};
}

void WindowKeyboardTest::tabOrder()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, visited);

    giveFocus(Focus::Log);
    QStringList actual;
    for (qsizetype i = 0; i < visited.size(); ++i) {
        pressKey(Qt::Key_Tab, modifiers);
        // Without a focused widget an empty name is recorded, so the comparison fails and shows
        // where the focus was lost.
        actual << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    QCOMPARE(actual, visited);
    // The label must not become a fifth stop.
    QCOMPARE(m_window->Label1->focusPolicy(), Qt::NoFocus);
}

void WindowKeyboardTest::tabIntoHostBoxSelectsItsText_data()
{
    QTest::addColumn<Focus>("from");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // The host box lies right after Close and right before the log, so a single press in the given
    // direction reaches it.
    QTest::newRow("Tab from Close") << Focus::Close << Qt::Key_Tab << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("Shift+Tab from the log") << Focus::Log << Qt::Key_Tab << shift;
    // What the X server's keyboard gives for Shift+Tab.
    QTest::newRow("Backtab from the log") << Focus::Log << Qt::Key_Backtab << shift;
}

// As in a dialog box: the whole text, so that typing replaces it.
void WindowKeyboardTest::tabIntoHostBoxSelectsItsText()
{
    QFETCH(Focus, from);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    giveFocus(from);
    // Setting the caret clears any selection, so text found selected later was selected by the key
    // press.
    m_window->ip->lineEdit()->setCursorPosition(2);
    pressKey(key, modifiers);

    QCOMPARE(QApplication::focusWidget(), m_window->ip);
    QCOMPARE(m_window->ip->lineEdit()->selectedText(), QStringLiteral("<ip here>"));
}

// Nothing has moved the focus since init opened the window, so this is where the window itself put
// it.
void WindowKeyboardTest::focusStartsInLog()
{
    QCOMPARE(QApplication::focusWidget(), m_window->Memo1);
}

void WindowKeyboardTest::disablingStatusMovesFocusToWindow()
{
    // The action writes to this local by reference. That works because the run, and with it the
    // action, is over before pressKey returns. Should the action never run, the pointer stays null
    // and the comparison below fails.
    QWidget* focusDuringRun = nullptr;
    afterLogShows(*m_window, QStringLiteral("Checking login server..."),
                  [&] { focusDuringRun = QApplication::focusWidget(); });
    giveFocus(Focus::Status);

    pressKey(Qt::Key_Space);

    QCOMPARE(focusDuringRun, m_window.get());
    QVERIFY(m_window->Button1->isEnabled());
    // Enabling Status again leaves the focus where it was.
    QCOMPARE(QApplication::focusWidget(), m_window.get());
}

// Tries three ways to click Status while a run has it disabled: Enter with the window focused,
// Enter in the host box and the mouse. The first two would click it if it were enabled.
void WindowKeyboardTest::keysDuringRunNeverClickDisabledStatus()
{
    // Starts as true, so that the test also fails if the action never runs.
    bool statusWasEnabled = true;
    afterLogShows(*m_window, QStringLiteral("Checking login server..."), [&] {
        statusWasEnabled = m_window->Button1->isEnabled();
        pressKey(Qt::Key_Return); // the window itself has the focus now
        m_window->ip->setFocus();
        pressKey(Qt::Key_Return);
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    });
    giveFocus(Focus::Status);
    // Only the Return that starts the run may count here; an accepted click from inside the action
    // would make it 2.
    QSignalSpy statusClicks(m_window->Button1, &QPushButton::clicked);

    pressKey(Qt::Key_Return);

    QVERIFY(!statusWasEnabled);
    QCOMPARE(statusClicks.count(), 1);
    // The log is checked besides the clicks, because a second run started in any other way would
    // add a second heading.
    QCOMPARE(m_window->Memo1->lines().count(kHeading), 1);
    QVERIFY(m_window->Button1->isEnabled());
}

// A click made while the run waits for the network stays queued with the system; when it comes
// through, Status has been enabled again, and it must not start a second run.
void WindowKeyboardTest::clickQueuedWhileStatusIsDisabledIsDropped()
{
    // The game server's connection hangs until it times out, which ends the run.
    const QString host = quellary::testkit::loopbackHost(kLateClickHost);
    // The login server sends its reply so that the run gets as far as the game server. Both
    // servers are locals, and so stay up until the run has ended.
    quellary::testkit::FakeServer login(host.toStdString(), 2106, {.send = {0x03, 0xAB, 0x0C}});
    quellary::testkit::BlackHole game({host.toStdString()}, 4, {7777});
    m_window->ip->setEditText(host);
    const QString heading = QStringLiteral("Checking status of the Lineage II server on host \"%1\"").arg(host);

    QWindow* const window = m_window->windowHandle();
    QVERIFY(window != nullptr);
    // The mouse event needs the same point twice: relative to the window and on the screen.
    const QPointF onStatus = m_window->Button1->mapTo(m_window.get(), m_window->Button1->rect().center());
    const QPointF onScreen = window->mapToGlobal(onStatus.toPoint());
    bool statusWasEnabled = true;
    // A local timer is enough, as it fires during the run, which is over before pressKey returns.
    QTimer clickDuringWait;
    clickDuringWait.setSingleShot(true);
    connect(&clickDuringWait, &QTimer::timeout, [&] {
        statusWasEnabled = m_window->Button1->isEnabled();
        using System = QWindowSystemInterface;
        // QTest::mouseClick would deliver the click at once, to a button that is still disabled.
        // Asynchronous delivery only puts press and release into the window system queue, where
        // they can wait until Status is enabled.
        System::handleMouseEvent<System::AsynchronousDelivery>(window, onStatus, onScreen, Qt::LeftButton,
                                                               Qt::LeftButton, QEvent::MouseButtonPress);
        // On release no button is held any more, so the state is NoButton while the button that
        // changed is still the left one.
        System::handleMouseEvent<System::AsynchronousDelivery>(window, onStatus, onScreen, Qt::NoButton,
                                                               Qt::LeftButton, QEvent::MouseButtonRelease);
    });
    // The 100 ms let the run get into its wait on the hanging connection before the click is
    // queued.
    afterLogShows(*m_window, QStringLiteral("Checking game server..."), [&] { clickDuringWait.start(100); });
    giveFocus(Focus::Status);

    pressKey(Qt::Key_Return);
    // Whatever is still queued comes through now, with the run over.
    QWindowSystemInterface::flushWindowSystemEvents();
    // The flush delivers the mouse events; this also handles whatever they may have posted, so
    // that a second run would show in the log before it is counted.
    QCoreApplication::processEvents();

    // False only if the timer fired while Status was disabled; otherwise the click would have
    // tested nothing.
    QVERIFY(!statusWasEnabled);
    // Shows that the run ended through the hanging connection, the wait during which the click was
    // made.
    QVERIFY(m_window->Memo1->lines().contains(QStringLiteral("Connection failed, game server offline or unreachable")));
    QCOMPARE(m_window->Memo1->lines().count(heading), 1);
    QVERIFY(m_window->Button1->isEnabled());
}

QTEST_MAIN(WindowKeyboardTest)
#include "window_keyboard_test.moc"
