// The error box: its text with the full-stop rule, its looks, Ctrl+C, and a failed save at the end
// of a run, which it shows while the program goes on.

#include "app/window/qt/application_setup.h"
#include "app/window/qt/error_box.h"
#include "app/window/qt/host_box.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/program_icon.h"
#include "app/window/qt/unit1.h"
#include "tests/app/window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <unistd.h>

using quellary::ErrorBox;
using quellary::testkit::buttonWithText;
using quellary::testkit::loopbackHost;
using quellary::testkit::WindowFixture;

namespace {

// Host number 127.0.4.N of this file's run; nothing listens there, so both probes are refused.
constexpr int kUnsavedHost = 50;

// What an error box showed before it was closed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    qint64 windowIcon = 0; // its cache key
};

// Watches for the error box that a click is about to open, notes what it shows and presses its OK.
// Gives up after a bounded number of looks.
class ErrorBoxCloser : public QObject {
public:
    ErrorBoxCloser()
    {
        connect(&m_look, &QTimer::timeout, this, [this] { look(); });
        m_look.start(10);
    }

    const std::optional<SeenBox>& seen() const { return m_seen; }

private:
    static constexpr int kMostLooks = 1000;

    void look()
    {
        auto* box = qobject_cast<ErrorBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (++m_looks >= kMostLooks)
                m_look.stop();
            return;
        }
        m_look.stop();
        SeenBox seen{box->windowTitle(), box->text(), box->icon(), {}, box->windowIcon().cacheKey()};
        for (const QAbstractButton* button : box->buttons())
            seen.buttons << button->text().remove(u'&');
        m_seen = seen;
        QTest::mouseClick(buttonWithText(*box, "OK"), Qt::LeftButton);
    }

    QTimer m_look;
    int m_looks = 0;
    std::optional<SeenBox> m_seen;
};

} // namespace

class WindowErrorBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void text_data();
    void text();
    void looks();
    void ctrlCCopiesTitleAndText();
    void failedSaveAtTheEndOfARun();
    void linkChangedWhileTheWindowIsOpen_data();
    void linkChangedWhileTheWindowIsOpen();
};

void WindowErrorBoxTest::initTestCase()
{
    quellary::setUpApplication();
}

void WindowErrorBoxTest::text_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("letter") << QByteArray("Unable to write to /x/quellary.ini")
                            << QByteArray("Unable to write to /x/quellary.ini.");
    QTest::newRow("digit") << QByteArray("Error 5") << QByteArray("Error 5.");
    QTest::newRow("slash sorts after the full stop") << QByteArray("/tmp/") << QByteArray("/tmp/.");
    QTest::newRow("full stop") << QByteArray("Unable to insert a line.")
                               << QByteArray("Unable to insert a line.");
    QTest::newRow("exclamation mark") << QByteArray("Stop!") << QByteArray("Stop!");
    QTest::newRow("closing parenthesis") << QByteArray("(none)") << QByteArray("(none)");
    QTest::newRow("blank") << QByteArray("Trailing ") << QByteArray("Trailing ");
    QTest::newRow("hyphen sorts before the full stop") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("comma") << QByteArray("a,") << QByteArray("a,");
    QTest::newRow("byte above 127") << QByteArray("caf\xe9") << QByteArray("caf\xe9.");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void WindowErrorBoxTest::text()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, text);

    QCOMPARE(QByteArray::fromStdString(quellary::errorBoxText(message.toStdString())), text);
}

void WindowErrorBoxTest::looks()
{
    const ErrorBox box("Unable to insert a line");

    QCOMPARE(box.windowTitle(), QStringLiteral("Quellary"));
    QCOMPARE(box.icon(), QMessageBox::Critical);
    QCOMPARE(box.text(), QStringLiteral("Unable to insert a line."));
    QCOMPARE(box.buttons().size(), 1);
    QCOMPARE(box.standardButton(box.buttons().first()), QMessageBox::Ok);
    QCOMPARE(box.textFormat(), Qt::PlainText);
}

void WindowErrorBoxTest::ctrlCCopiesTitleAndText()
{
    ErrorBox box("Unable to write to /x/<ip here>/quellary.ini");
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QGuiApplication::clipboard()->clear();

    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);

    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("---------------------------\n"
                            "Quellary\n"
                            "---------------------------\n"
                            "Unable to write to /x/<ip here>/quellary.ini.\n"
                            "---------------------------\n"
                            "OK   \n"
                            "---------------------------\n"));
    QVERIFY(box.isVisible());
}

void WindowErrorBoxTest::failedSaveAtTheEndOfARun()
{
    const WindowFixture fixture;
    // A folder where the file should be: no one can write the file, not even root.
    std::filesystem::create_directory(fixture.settingsFile());
    const std::unique_ptr<TForm1> window = fixture.openWindow();
    QVERIFY(window);
    window->ip->setEditText(loopbackHost(kUnsavedHost));

    const ErrorBoxCloser closer;
    QTest::mouseClick(window->Button1, Qt::LeftButton);

    QVERIFY(closer.seen());
    QCOMPARE(closer.seen()->title, QStringLiteral("Quellary"));
    QCOMPARE(closer.seen()->icon, QMessageBox::Critical);
    QCOMPARE(closer.seen()->buttons, QStringList{"OK"});
    // The test's window was never given the program icon; the box gives it.
    QCOMPARE(closer.seen()->windowIcon, quellary::programIcon().cacheKey());
    QCOMPARE(closer.seen()->text,
             QStringLiteral("Unable to write to %1.")
                 .arg(QString::fromStdString(fixture.settingsFile().string())));
    // The program goes on: the run ended, Status is back, the window stays.
    QCOMPARE(window->Memo1->lines().value(window->Memo1->lines().size() - 2),
             QStringLiteral("Connection refused."));
    QVERIFY(window->Button1->isEnabled());
    QVERIFY(window->isVisible());
    QCOMPARE(window->ip->count(), 1);
}

void WindowErrorBoxTest::linkChangedWhileTheWindowIsOpen_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("to a file of root's") << false;
    QTest::newRow("to a file of root's that does not exist yet") << true;
}

// Run as root (as with sudo -E) with another user's settings file: that user's link to their own
// file, which the window loads, is pointed at a file of root's while the window is open. The save
// at the end of the run refuses to go through it, and the file of root's stays untouched.
void WindowErrorBoxTest::linkChangedWhileTheWindowIsOpen()
{
    QFETCH(bool, dangling);
    if (::geteuid() != 0)
        QSKIP("needs root, to give files to another user");
    constexpr uid_t kUser = 47110; // a throwaway user id that no account has
    const auto giveToUser = [](const std::filesystem::path& path) { return ::lchown(path.c_str(), kUser, kUser) == 0; };

    const WindowFixture fixture;
    const std::filesystem::path home = fixture.settingsFile().parent_path();
    const std::filesystem::path own = home / "dotfiles.ini";
    const std::filesystem::path rootFolder = home / "etc";
    const std::filesystem::path rootFile = rootFolder / "profile";
    QVERIFY(std::filesystem::create_directory(rootFolder));
    const std::string rootBytes = "PATH=/usr/bin\n";
    if (!dangling) {
        std::ofstream(rootFile, std::ios::binary) << rootBytes;
    }
    fixture.writeServerList({"first"});
    std::filesystem::rename(fixture.settingsFile(), own);
    std::filesystem::create_symlink(own, fixture.settingsFile());
    QVERIFY(giveToUser(home) && giveToUser(own) && giveToUser(fixture.settingsFile()));
    const std::string ownBytes = fixture.settingsFileContent();

    const std::unique_ptr<TForm1> window = fixture.openWindow();
    QVERIFY(window);
    QCOMPARE(window->ip->count(), 1);
    std::filesystem::remove(fixture.settingsFile());
    std::filesystem::create_symlink(rootFile, fixture.settingsFile());
    QVERIFY(giveToUser(fixture.settingsFile()));

    window->ip->setEditText(QStringLiteral("$(id>%1)").arg(QString::fromStdString((home / "ran").string())));
    const ErrorBoxCloser closer;
    QTest::mouseClick(window->Button1, Qt::LeftButton);

    QVERIFY(closer.seen());
    QCOMPARE(closer.seen()->text,
             QStringLiteral("Unable to write to %1.")
                 .arg(QString::fromStdString(fixture.settingsFile().string())));
    if (dangling) {
        QVERIFY(!std::filesystem::exists(rootFile));
    } else {
        std::ifstream file(rootFile, std::ios::binary);
        QCOMPARE(std::string(std::istreambuf_iterator<char>(file), {}), rootBytes);
    }
    QCOMPARE(std::filesystem::read_symlink(fixture.settingsFile()), rootFile);
    std::ifstream file(own, std::ios::binary);
    QCOMPARE(std::string(std::istreambuf_iterator<char>(file), {}), ownBytes);
    QVERIFY(window->Button1->isEnabled());
}

QTEST_MAIN(WindowErrorBoxTest)
#include "window_error_box_test.moc"
