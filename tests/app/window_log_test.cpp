// The log of the window: what appending shows, where it leaves the caret and the view, and that
// the user can select and copy but not change it.

#include "app/window/qt/log_view.h"
#include "app/window/qt/unit1.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_test_case.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using quellary::LogView;
using quellary::testkit::pressKey;
using quellary::testkit::WindowTestCase;

namespace {

void appendAll(LogView& log, const QStringList& texts)
{
    for (const QString& text : texts)
        log.appendLine(text);
}

} // namespace

class WindowLogTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appending_data();
    void appending();
    void appendingDropsTheSelectionAndPutsTheCaretAtTheEnd();
    void appendingScrollsTheNewestLineIntoView();
    void runsScrollTheLogToEachLineAsItArrives();
    void selectAllAndCopy();
    void typingChangesNothing();

private:
    LogView& log() { return *m_window->Memo1; }
};

void WindowLogTest::init()
{
    startCase();
    QVERIFY(openWindow());
}

void WindowLogTest::cleanup()
{
    endCase();
}

void WindowLogTest::appending_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("shown");

    QTest::newRow("one line") << QStringList{"x"} << "x\n";
    QTest::newRow("empty text gives an empty line") << QStringList{"x", "", "y"} << "x\n\ny\n";
    QTest::newRow("empty text first") << QStringList{""} << "\n";
    QTest::newRow("CR LF starts a new line")
        << QStringList{"Error message:\r\nSocket Error # 10061\r\nConnection refused."}
        << "Error message:\nSocket Error # 10061\nConnection refused.\n";
    QTest::newRow("CR LF at the end")
        << QStringList{"Socket Error # 11004\r\n", "next"} << "Socket Error # 11004\n\nnext\n";
    QTest::newRow("quotes and blanks kept")
        << QStringList{"Checking status of the Lineage II server on host \" LOCALHOST \""}
        << "Checking status of the Lineage II server on host \" LOCALHOST \"\n";
}

void WindowLogTest::appending()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, shown);

    appendAll(log(), texts);

    QCOMPARE(log().toPlainText(), shown);
}

void WindowLogTest::appendingDropsTheSelectionAndPutsTheCaretAtTheEnd()
{
    appendAll(log(), {"first", "second"});
    log().setFocus();
    pressKey(Qt::Key_A, Qt::ControlModifier);
    QVERIFY(log().textCursor().hasSelection());

    log().appendLine("third");

    QVERIFY(!log().textCursor().hasSelection());
    QCOMPARE(log().textCursor().position(), static_cast<int>(log().toPlainText().size()));
}

void WindowLogTest::appendingScrollsTheNewestLineIntoView()
{
    for (int i = 0; i < 100; ++i)
        log().appendLine(QStringLiteral("line %1").arg(i));
    QScrollBar& scroll = *log().verticalScrollBar();
    QVERIFY(scroll.maximum() > 0);
    QCOMPARE(scroll.value(), scroll.maximum());

    scroll.setValue(0); // the user reads older lines
    log().appendLine("newest");

    QCOMPARE(scroll.value(), scroll.maximum());
}

// Runs fill the log beyond its height; each line a run adds is in view when it arrives, also
// when the user had scrolled back to the top before the run.
void WindowLogTest::runsScrollTheLogToEachLineAsItArrives()
{
    QScrollBar& scroll = *log().verticalScrollBar();
    int linesSeen = 0;
    int linesOutOfView = 0;
    // Looked at once the append has returned: at the run's next fixed point, as the user sees it.
    QObject::connect(log().document(), &QTextDocument::contentsChanged, m_window.get(), [&] {
        ++linesSeen;
        QTimer::singleShot(0, m_window.get(), [&] {
            if (scroll.value() != scroll.maximum())
                ++linesOutOfView;
        });
    });
    // "<ip here>" is no address and the test's resolver knows no name: each run is quick.
    for (int run = 0; run < 4; ++run) {
        if (run == 2)
            scroll.setValue(0);
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
        QTRY_VERIFY(m_window->Button1->isEnabled());
    }
    QVERIFY(scroll.maximum() > 0);
    QVERIFY(linesSeen >= 20);
    QCOMPARE(linesOutOfView, 0);
    QCOMPARE(scroll.value(), scroll.maximum());
}

void WindowLogTest::selectAllAndCopy()
{
    appendAll(log(), {"x", "", "y"});
    log().setFocus();
    QGuiApplication::clipboard()->clear();

    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_C, Qt::ControlModifier);

    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("x\n\ny\n"));
}

void WindowLogTest::typingChangesNothing()
{
    appendAll(log(), {"kept"});
    log().setFocus();

    QTest::keyClicks(QApplication::focusWidget(), "abc");
    pressKey(Qt::Key_Backspace);
    pressKey(Qt::Key_Delete);
    pressKey(Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(log().toPlainText(), QStringLiteral("kept\n"));
}

QTEST_MAIN(WindowLogTest)
#include "window_log_test.moc"
