// Runs started from the window against loopback fake servers: the log they write, and the server
// list that grows only through a run and is saved at its end.

#include "app/window/qt/host_box.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/unit1.h"
#include "serverlist/server_list_file.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_test_case.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"

#include <QPushButton>
#include <QTest>

#include <optional>

using quellary::testkit::afterLogShows;
using quellary::testkit::bytesFromHex;
using quellary::testkit::FakeServer;
using quellary::testkit::FakeServerScript;
using quellary::testkit::loopbackHost;
using quellary::testkit::pressKey;
using quellary::testkit::WindowTestCase;

namespace {

// Host numbers 127.0.4.N of this file's cases.
constexpr int kGreetingHost = 1;
// Nothing listens on the login port of this address, which is what makes the connection refused.
// Each kind of case has an address of its own because the ports, 2106 and 7777, are the same for
// all.
constexpr int kRefusingLoginHost = 2;
constexpr int kShortGreetingHost = 3;
constexpr int kGrowingListHost = 4;

// What the host box shows before the user types; a run started then takes it as the host.
const QString kInitialHostText = QStringLiteral("<ip here>");

// The first log line of a run, with the host between quotes exactly as given, so letter case
// counts when it is compared.
QString heading(const QString& host)
{
    return QStringLiteral("Checking status of the Lineage II server on host \"%1\"").arg(host);
}

// Converts the expected hosts to UTF-8 strings in the same order, to compare them with what
// loadServerList() reads back.
std::vector<std::string> toEntries(const QStringList& hosts)
{
    std::vector<std::string> entries;
    for (const QString& host : hosts)
        entries.push_back(host.toStdString());
    return entries;
}

} // namespace

// Unlike a class that opens its window in init(), these cases open it themselves, since each needs
// its own saved hosts and has to start its fake servers first.
class WindowRunTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void logOfARun_data();
    void logOfARun();
    void listGrowsOnlyThroughARunAndIsSavedAtItsEnd();
    void hostInOtherLetterCaseIsNotAddedAgain();
    void statusWithoutEditingProbesTheInitialText();
};

void WindowRunTest::init()
{
    startCase();
}

void WindowRunTest::cleanup()
{
    endCase();
}

void WindowRunTest::logOfARun_data()
{
    // Each row gives an address, the login server's greeting and the whole log expected, blank
    // lines included. The game server accepts in all rows, so only the login part differs.
    QTest::addColumn<int>("hostNumber");
    QTest::addColumn<QString>("greeting"); // hex; no login server at all when empty
    QTest::addColumn<QStringList>("lines");

    const QString greetingHost = loopbackHost(kGreetingHost);
    // The hex text 03ab0c is three bytes: the log counts them and shows each as 0x and two capital
    // digits, in the order received.
    QTest::newRow("greeting 03 AB 0C, game server accepts")
        << kGreetingHost << "03ab0c"
        << QStringList{heading(greetingHost),
                       "",
                       "Checking login server...",
                       "Login server seems to be online",
                       "Server replied with 3 bytes of data",
                       "Data: 0x03 0xAB 0x0C",
                       "",
                       "Checking game server...",
                       "Game server seems to be online",
                       ""};

    // The wording does not change for a single byte: the log says "1 bytes".
    const QString shortHost = loopbackHost(kShortGreetingHost);
    QTest::newRow("greeting of one byte") << kShortGreetingHost << "01"
                                          << QStringList{heading(shortHost),
                                                         "",
                                                         "Checking login server...",
                                                         "Login server seems to be online",
                                                         "Server replied with 1 bytes of data",
                                                         "Data: 0x01",
                                                         "",
                                                         "Checking game server...",
                                                         "Game server seems to be online",
                                                         ""};

    // The failure's message holds a CR LF: one log line per piece.
    const QString refusingHost = loopbackHost(kRefusingLoginHost);
    // An empty greeting means that no login server is started. The game server is still checked
    // after the login check has failed.
    QTest::newRow("login server refuses")
        << kRefusingLoginHost << ""
        << QStringList{heading(refusingHost),
                       "",
                       "Checking login server...",
                       "Connection failed, login server offline or unreachable",
                       "",
                       "Error message:",
                       "Socket Error # 10061",
                       "Connection refused.",
                       "",
                       "Checking game server...",
                       "Game server seems to be online",
                       ""};
}

void WindowRunTest::logOfARun()
{
    QFETCH(int, hostNumber);
    QFETCH(QString, greeting);
    QFETCH(QStringList, lines);

    const std::string address = loopbackHost(hostNumber).toStdString();
    // Declared outside the if, so that a started server lives until the end of the case and the
    // run finds it listening.
    std::optional<FakeServer> loginServer;
    if (!greeting.isEmpty())
        loginServer.emplace(address, 2106, FakeServerScript{bytesFromHex(greeting.toStdString())});
    // The game server gets no greeting to send: for this check an accepted connection is enough.
    const FakeServer gameServer(address, 7777, FakeServerScript{});
    QVERIFY(openWindow());

    // Return in the host box starts the run, without a click on Button1.
    typeHost(loopbackHost(hostNumber));
    pressKey(Qt::Key_Return);

    // There is no wait before this comparison, so the case counts on pressKey() returning only
    // when the run is over.
    QCOMPARE(m_window->Memo1->lines(), lines);
    QVERIFY(m_window->Memo1->toPlainText().endsWith(u'\n'));
    QVERIFY(m_window->Button1->isEnabled());
    // The server's side of the accept may still be on its way when the run has ended.
    QVERIFY(gameServer.waitForClosedConnections(1, std::chrono::seconds(5)));
    // One run makes exactly one game connection; a retry would show up here.
    QCOMPARE(gameServer.connectionsAccepted(), 1);
    // The probe must not send anything. The typed zero is there because QCOMPARE wants both sides
    // of the same type.
    QCOMPARE(gameServer.bytesReceived(), std::size_t{0});
    if (loginServer)
        QCOMPARE(loginServer->bytesReceived(), std::size_t{0});
}

void WindowRunTest::listGrowsOnlyThroughARunAndIsSavedAtItsEnd()
{
    const QString host = loopbackHost(kGrowingListHost);
    const FakeServer loginServer(host.toStdString(), 2106,
                                 FakeServerScript{bytesFromHex("03ab0c"), std::chrono::milliseconds(20)});
    const FakeServer gameServer(host.toStdString(), 7777, FakeServerScript{});
    QVERIFY(openWindow({"first"}));
    // Taken after opening, so that any later difference in the file comes from the typing or the
    // run.
    const std::string savedBefore = m_fixture->settingsFileContent();

    // Typing and leaving the box adds nothing.
    typeHost(host);
    // Tab takes the focus away from the box, the moment at which an editable list might take in
    // the typed text.
    pressKey(Qt::Key_Tab);
    QCOMPARE(m_window->ip->count(), 1);

    // Stays empty if the log line never comes; the comparison with savedBefore then fails, as that
    // holds the saved list.
    std::string savedDuringRun;
    // Set up before the click, since the line it waits for appears while the click is still being
    // handled.
    afterLogShows(*m_window, "Checking game server...",
                  [&] { savedDuringRun = m_fixture->settingsFileContent(); });
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);

    QCOMPARE(m_window->ip->count(), 2);
    // The new host goes to the end, after the one already saved.
    QCOMPARE(m_window->ip->itemText(1), host);
    // Halfway through the run the file still had its old content, so the saving comes later.
    QCOMPARE(savedDuringRun, savedBefore);
    QCOMPARE(quellary::loadServerList(m_fixture->settingsFile()), toEntries({"first", host}));

    // A second run of the same host adds nothing more.
    const std::string savedAfterFirstRun = m_fixture->settingsFileContent();
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    // Two headings prove that the second run took place and that the first log was kept; otherwise
    // an unchanged list could just mean a missed click.
    QCOMPARE(m_window->Memo1->lines().count(heading(host)), 2);
    QCOMPARE(m_window->ip->count(), 2);
    // Compared as a whole, so a second save may not alter the file in any other way either.
    QCOMPARE(m_fixture->settingsFileContent(), savedAfterFirstRun);
}

void WindowRunTest::hostInOtherLetterCaseIsNotAddedAgain()
{
    // "<ip here>" is no address: the test's resolver fails it without any network.
    QVERIFY(openWindow({"<IP HERE>"}));

    QTest::mouseClick(m_window->Button1, Qt::LeftButton);

    // The run uses the text in the box, not the spelling of the matching entry in the list.
    // value(0) gives an empty string for an empty log, so the comparison fails instead of reading
    // out of range.
    QCOMPARE(m_window->Memo1->lines().value(0), heading(kInitialHostText));
    QCOMPARE(m_window->ip->count(), 1);
    QCOMPARE(m_window->ip->itemText(0), QStringLiteral("<IP HERE>"));
    // The entry keeps the spelling it was first saved with.
    QCOMPARE(quellary::loadServerList(m_fixture->settingsFile()), toEntries({"<IP HERE>"}));
}

void WindowRunTest::statusWithoutEditingProbesTheInitialText()
{
    QVERIFY(openWindow());
    // Shows that the file read at the end is made by the run and was not there before.
    QVERIFY(!m_fixture->settingsFileExists());

    QTest::mouseClick(m_window->Button1, Qt::LeftButton);

    QCOMPARE(m_window->Memo1->lines().value(0), heading(kInitialHostText));
    // The failed lookup does not keep the host out of the list: being run is enough.
    QCOMPARE(m_window->ip->count(), 1);
    // Adding the host must leave the text in the box as it was.
    QCOMPARE(m_window->ip->currentText(), kInitialHostText);
    QCOMPARE(quellary::loadServerList(m_fixture->settingsFile()), toEntries({kInitialHostText}));
}

QTEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
