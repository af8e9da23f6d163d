// Server list entries keep their bytes through the window: a settings file written in another
// code page (here bytes that are no UTF-8) comes back from a save exactly as it was loaded, and a
// check of such an entry probes those very bytes. A typed entry is saved as the program's text.
// No check here reaches the network: the resolver knows no name.

#include "app/window/qt/host_box.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/unit1.h"
#include "check/resolver.h"
#include "serverlist/server_list_file.h"
#include "tests/app/window_test_case.h"
#include "text/code_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

using quellary::testkit::WindowTestCase;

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
    std::vector<quellary::Ipv4Address> resolve(const std::string& hostName, boost::system::error_code& error) override
    {
        const std::lock_guard lock(m_mutex);
        m_asked.push_back(hostName);
        error = boost::system::errc::make_error_code(boost::system::errc::host_unreachable);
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

class WindowEntryBytesTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesAreSavedWithTheBytesTheyWereLoadedWith();
    void checkOfAPickedEntryProbesItsBytesAndAddsNothing();
    void completedEntryKeepsTheBytesOfTheItem();
    void typedEntryIsSavedAsProgramText();

private:
    bool openWindowOnFile(const std::string& settingsFileBytes);

    std::shared_ptr<RecordingResolver> m_resolver;
};

void WindowEntryBytesTest::init()
{
    startCase();
    m_resolver = std::make_shared<RecordingResolver>();
    m_fixture->useResolver(m_resolver);
}

void WindowEntryBytesTest::cleanup()
{
    endCase();
}

bool WindowEntryBytesTest::openWindowOnFile(const std::string& settingsFileBytes)
{
    writeBytes(m_fixture->settingsFile(), settingsFileBytes);
    return openWindow();
}

void WindowEntryBytesTest::entriesAreSavedWithTheBytesTheyWereLoadedWith()
{
    QVERIFY(openWindowOnFile(readBytes(kFixtures / "code_page_entries.before.ini")));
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
    QVERIFY(openWindowOnFile(settings));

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
    QVERIFY(openWindowOnFile(settings));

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
    QVERIFY(openWindowOnFile("[Servers]\r\nsrv1=caf\xE9.lan\r\nCount=1\r\n"));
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
