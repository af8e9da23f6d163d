// Closing the window while a run waits for the network: the run goes on to its end with the
// window showing and logging, the list is saved, and then the program ends.

#include "app/window/qt/host_box.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/unit1.h"
#include "serverlist/server_list_file.h"
#include "tests/app/window_fixture.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

using quellary::testkit::afterLogShows;
using quellary::testkit::bytesFromHex;
using quellary::testkit::FakeServer;
using quellary::testkit::FakeServerScript;
using quellary::testkit::loopbackHost;
using quellary::testkit::pressKey;
using quellary::testkit::WindowFixture;

namespace {

enum class CloseBy { CloseBox, CloseButton, Escape };

// Host numbers 127.0.4.N of this file's cases.
constexpr int kCloseBoxHost = 70;
constexpr int kCloseButtonHost = 71;
constexpr int kEscapeHost = 72;
constexpr int kIdleHost = 73;

// Far beyond what a run against loopback needs; only a broken close ever waits for it.
constexpr std::chrono::seconds kLongestProgramLife{30};
constexpr int kProgramStuck = 99;

void requestClose(TForm1& window, CloseBy closeBy)
{
    switch (closeBy) {
    case CloseBy::CloseBox:
        // What the close box, Alt+F4 and the taskbar's Close send.
        window.windowHandle()->close();
        break;
    case CloseBy::CloseButton:
        QTest::mouseClick(window.Button3, Qt::LeftButton);
        break;
    case CloseBy::Escape:
        pressKey(Qt::Key_Escape);
        break;
    }
}

// Runs the program's event loop until the program ends, as its entry does.
int runEventLoop()
{
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(kProgramStuck); });
    stuck.start(kLongestProgramLife);
    return QApplication::exec();
}

} // namespace

Q_DECLARE_METATYPE(CloseBy)

class WindowCloseTest : public QObject {
    Q_OBJECT

private slots:
    void closingDuringARunEndsTheProgramAfterIt_data();
    void closingDuringARunEndsTheProgramAfterIt();
    void closingWithoutARunEndsTheProgram_data();
    void closingWithoutARunEndsTheProgram();
};

void WindowCloseTest::closingDuringARunEndsTheProgramAfterIt_data()
{
    QTest::addColumn<CloseBy>("closeBy");
    QTest::addColumn<int>("hostNumber");

    QTest::newRow("close box") << CloseBy::CloseBox << kCloseBoxHost;
    QTest::newRow("Close") << CloseBy::CloseButton << kCloseButtonHost;
    QTest::newRow("Esc") << CloseBy::Escape << kEscapeHost;
}

void WindowCloseTest::closingDuringARunEndsTheProgramAfterIt()
{
    QFETCH(CloseBy, closeBy);
    QFETCH(int, hostNumber);

    const QString host = loopbackHost(hostNumber);
    // The greeting trickles in, so the close comes while the run waits for it.
    const FakeServer loginServer(host.toStdString(), 2106,
                                 FakeServerScript{bytesFromHex("03ab0c"), std::chrono::milliseconds(50)});
    const FakeServer gameServer(host.toStdString(), 7777, FakeServerScript{});
    const WindowFixture fixture;
    const std::unique_ptr<TForm1> window = fixture.openWindow();
    QVERIFY(window);
    window->ip->setEditText(host);

    QList<bool> shownAtEachLogLine;
    QObject::connect(window->Memo1->document(), &QTextDocument::contentsChanged, window.get(),
                     [&] { shownAtEachLogLine << window->isVisible(); });
    afterLogShows(*window, "Login server seems to be online", [&] { requestClose(*window, closeBy); });
    QTimer::singleShot(0, window.get(), [&] { QTest::mouseClick(window->Button1, Qt::LeftButton); });

    QCOMPARE(runEventLoop(), 0);

    QVERIFY(!window->isVisible());
    QCOMPARE(window->Memo1->lines().mid(4),
             (QStringList{"Server replied with 3 bytes of data", "Data: 0x03 0xAB 0x0C", "",
                          "Checking game server...", "Game server seems to be online", ""}));
    QVERIFY(!shownAtEachLogLine.contains(false));
    QCOMPARE(quellary::loadServerList(fixture.settingsFile()), std::vector<std::string>{host.toStdString()});
}

void WindowCloseTest::closingWithoutARunEndsTheProgram_data()
{
    QTest::addColumn<CloseBy>("closeBy");

    QTest::newRow("close box") << CloseBy::CloseBox;
    QTest::newRow("Close") << CloseBy::CloseButton;
    QTest::newRow("Esc") << CloseBy::Escape;
}

void WindowCloseTest::closingWithoutARunEndsTheProgram()
{
    QFETCH(CloseBy, closeBy);

    const WindowFixture fixture;
    const std::unique_ptr<TForm1> window = fixture.openWindow();
    QVERIFY(window);
    window->ip->setEditText(loopbackHost(kIdleHost));
    window->ip->setFocus();
    QTimer::singleShot(0, window.get(), [&] { requestClose(*window, closeBy); });

    QCOMPARE(runEventLoop(), 0);

    QVERIFY(!window->isVisible());
    QVERIFY(window->Memo1->lines().isEmpty());
    QVERIFY(!fixture.settingsFileExists());
}

QTEST_MAIN(WindowCloseTest)
#include "window_close_test.moc"
