// Start-up: the server list loaded into the host box, and a window that waits for the user.

#include "app/window/qt/host_box.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/unit1.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_test_case.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

using quellary::testkit::pressKey;
using quellary::testkit::WindowTestCase;

// init() makes only the fixture, because a case may have to write the settings file before the
// window reads it. Each case holds its window in a local variable, which is destroyed before
// cleanup() removes the fixture.
class WindowStartTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsServerList_data();
    void loadsServerList();
    void enterRightAfterStartDoesNothing();

private:
    void writeSettingsFile(const QByteArray& content) const;
};

void WindowStartTest::init()
{
    startCase();
}

void WindowStartTest::cleanup()
{
    endCase();
}

void WindowStartTest::writeSettingsFile(const QByteArray& content) const
{
    // Binary mode keeps each CR LF as written; text mode on Windows would make CR CR LF of it. The
    // file is closed on return, so the content is complete before a window opens.
    std::ofstream file(m_fixture->settingsFile(), std::ios::binary);
    file.write(content.constData(), content.size());
}

void WindowStartTest::loadsServerList_data()
{
    QTest::addColumn<QByteArray>("settings"); // no settings file when empty
    QTest::addColumn<QStringList>("items");

    QTest::newRow("no settings file") << QByteArray() << QStringList{};
    QTest::newRow("in list order, unsorted")
        << QByteArray("[Servers]\r\nsrv1=zeta\r\nsrv2=alpha\r\nsrv3=10.0.0.5\r\nCount=3\r\n")
        << QStringList{"zeta", "alpha", "10.0.0.5"};
    // srv3 repeats srv1 and srv4 repeats srv2 in another case, so five entries give three items,
    // each spelled as it first appeared.
    QTest::newRow("repeats dropped without regard to case, first kept")
        << QByteArray(
               "[Servers]\r\nsrv1=alpha\r\nsrv2=Beta\r\nsrv3=ALPHA\r\nsrv4=beta\r\nsrv5=gamma\r\nCount=5\r\n")
        << QStringList{"alpha", "Beta", "gamma"};
    // The quotes keep the leading blank as part of the value.
    QTest::newRow("a blank makes another text")
        << QByteArray("[Servers]\r\nsrv1=alpha\r\nsrv2=\" alpha\"\r\nCount=2\r\n")
        << QStringList{"alpha", " alpha"};
}

void WindowStartTest::loadsServerList()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, items);

    if (!settings.isEmpty())
        writeSettingsFile(settings);
    // Compared again at the end: loading must not write the file, not even when it dropped
    // repeats.
    const std::string before = m_fixture->settingsFileContent();
    const std::unique_ptr<TForm1> window = m_fixture->openWindow();
    QVERIFY(window);

    QStringList loaded;
    for (int i = 0; i < window->ip->count(); ++i)
        loaded << window->ip->itemText(i);
    QCOMPARE(loaded, items);
    QCOMPARE(window->ip->currentText(), QStringLiteral("<ip here>"));
    // -1 means that the text shown is not one of the items, so nothing from the list is
    // preselected.
    QCOMPARE(window->ip->currentIndex(), -1);
    QVERIFY(!window->ip->lineEdit()->hasSelectedText());
    QVERIFY(window->Memo1->lines().isEmpty());
    QCOMPARE(m_fixture->settingsFileContent(), before);
}

void WindowStartTest::enterRightAfterStartDoesNothing()
{
    writeSettingsFile("[Servers]\r\nsrv1=alpha\r\nCount=1\r\n");
    const std::string before = m_fixture->settingsFileContent();
    const std::unique_ptr<TForm1> window = m_fixture->openWindow();
    QVERIFY(window);
    // The spy has to exist before the key press, as it records only clicks that come later.
    QSignalSpy statusClicks(window->Button1, &QPushButton::clicked);

    pressKey(Qt::Key_Return);

    // The log has the focus, so Return goes there and not to the host box, where it would start a
    // run.
    QCOMPARE(QApplication::focusWidget(), window->Memo1);
    QCOMPARE(statusClicks.count(), 0);
    QVERIFY(window->Memo1->lines().isEmpty());
    QCOMPARE(window->ip->count(), 1);
    QCOMPARE(m_fixture->settingsFileContent(), before);
    // Return must not have reached the Close button either.
    QVERIFY(window->isVisible());
}

QTEST_MAIN(WindowStartTest)
#include "window_start_test.moc"
