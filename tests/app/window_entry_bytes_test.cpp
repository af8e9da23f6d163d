// Server list entries keep their bytes through the window: a settings file written in another
// code page (here bytes that are no UTF-8) comes back from a save exactly as it was loaded, and a
// check of such an entry probes those very bytes. A typed entry is saved as the program's text.
// No check here reaches the network: the resolver knows no name.

#include "app/host_box.h"
#include "app/log_view.h"
#include "app/unit1.h"
#include "check/resolver.h"
#include "serverlist/server_list_file.h"
#include "tests/app/window_fixture.h"
#include "text/code_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

using quellary::testkit::WindowFixture;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(QUELLARY_TEST_DATA_DIR) / "ini" / "window";

std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// Knows no name either, and keeps each host text it is asked about.
class RecordingResolver : public quellary::Resolver {
public:
    std::vector<quellary::Ipv4Address> resolve(const std::string& hostName, std::error_code& error) override
    {
        const std::lock_guard lock(m_mutex);
        m_asked.push_back(hostName);
        error = std::make_error_code(std::errc::host_unreachable);
        return {};
    }

    std::vector<std::string> asked() const
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_asked;
};

} // namespace

class WindowEntryBytesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesAreSavedWithTheBytesTheyWereLoadedWith();
    void checkOfAPickedEntryProbesItsBytesAndAddsNothing();
    void completedEntryKeepsTheBytesOfTheItem();
    void typedEntryIsSavedAsProgramText();

private:
    bool openWindow(const std::string& settingsFileBytes);
    void typeHost(const QString& host);

    std::unique_ptr<WindowFixture> m_fixture;
    std::shared_ptr<RecordingResolver> m_resolver;
    std::unique_ptr<TForm1> m_window;
};

void WindowEntryBytesTest::init()
{
    m_fixture = std::make_unique<WindowFixture>();
    m_resolver = std::make_shared<RecordingResolver>();
}

void WindowEntryBytesTest::cleanup()
{
    m_window.reset();
    m_fixture.reset();
}

bool WindowEntryBytesTest::openWindow(const std::string& settingsFileBytes)
{
    writeBytes(m_fixture->settingsFile(), settingsFileBytes);
    quellary::WindowSettings settings = m_fixture->settings();
    settings.tcp.resolver = m_resolver;
    m_window = std::make_unique<TForm1>(std::move(settings));
    m_window->show();
    m_window->activateWindow();
    return QTest::qWaitForWindowActive(m_window.get());
}

void WindowEntryBytesTest::typeHost(const QString& host)
{
    m_window->ip->setFocus();
    m_window->ip->lineEdit()->selectAll();
    // keyClicks types Latin-1 letters only; other characters come as the text of a key.
    for (const QChar c : host) {
        if (c.unicode() < 0x80)
            QTest::keyClick(m_window->ip, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, m_window->ip, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void WindowEntryBytesTest::entriesAreSavedWithTheBytesTheyWereLoadedWith()
{
    QVERIFY(openWindow(readBytes(kFixtures / "code_page_entries.before.ini")));
    QCOMPARE(m_window->ip->count(), 7);

    typeHost(QStringLiteral("new.example"));
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);

    QCOMPARE(m_window->ip->count(), 8);
    QCOMPARE(m_fixture->settingsFileContent(), readBytes(kFixtures / "code_page_entries.after.ini"));
}

void WindowEntryBytesTest::checkOfAPickedEntryProbesItsBytesAndAddsNothing()
{
    const std::string settings =
        "[Servers]\r\nsrv1=10.0.0.1\r\nsrv2=caf\xE9.lan\r\nsrv3=\xFF\xFE\r\nCount=3\r\n";
    QVERIFY(openWindow(settings));

    for (const int item : {1, 2}) {
        m_window->ip->setCurrentIndex(item);
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    }

    // Each check asks once for the login server and once for the game server.
    const std::vector<std::string> asked = {"caf\xE9.lan", "caf\xE9.lan", "\xFF\xFE", "\xFF\xFE"};
    QCOMPARE(m_resolver->asked(), asked);
    QCOMPARE(m_window->ip->count(), 3);
    QCOMPARE(m_fixture->settingsFileContent(), settings);
}

void WindowEntryBytesTest::completedEntryKeepsTheBytesOfTheItem()
{
    const std::string settings = "[Servers]\r\nsrv1=caf\xE9.lan\r\nCount=1\r\n";
    QVERIFY(openWindow(settings));

    typeHost(QStringLiteral("CAF"));
    QCOMPARE(m_window->ip->lineEdit()->selectedText().size(), 5); // the item's rest: one byte, ".lan"
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);

    // The typed letters as typed, the completed rest as the item's bytes; the same host in other
    // letter case, so nothing is added.
    const std::vector<std::string> asked = {"CAF\xE9.lan", "CAF\xE9.lan"};
    QCOMPARE(m_resolver->asked(), asked);
    QCOMPARE(m_window->ip->count(), 1);
    QCOMPARE(m_fixture->settingsFileContent(), settings);
}

void WindowEntryBytesTest::typedEntryIsSavedAsProgramText()
{
    QVERIFY(openWindow("[Servers]\r\nsrv1=caf\xE9.lan\r\nCount=1\r\n"));
    const QString typed = QStringLiteral("Caf\u00E9.example");

    typeHost(typed);
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);

    const std::string programText = quellary::programTextFromUtf16(typed.toStdU16String());
    const std::vector<std::string> asked = {programText, programText};
    QCOMPARE(m_resolver->asked(), asked);
    const std::vector<std::string> saved = {"caf\xE9.lan", programText};
    QCOMPARE(quellary::loadServerList(m_fixture->settingsFile()), saved);
    QCOMPARE(m_window->ip->itemText(1), typed);
}

QTEST_MAIN(WindowEntryBytesTest)
#include "window_entry_bytes_test.moc"
