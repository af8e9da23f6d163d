// A status check run from the window against loopback servers, closing during a run, and the
// error box of a failed save.
#include "tests/app/window/win32/window_driver.h"
#include "tests/support/fake_server.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace quellary::testkit {
namespace {

const FakeServerScript kGreeting{{0x03, 0xAB, 0x0C}};

// Types host into the host box from the start, where the log has the focus.
void enterHost(WindowDriver& window, std::string_view host)
{
    window.press(VK_TAB, Held{.shift = true});
    ASSERT_TRUE(waitUntil([&] { return window.focus() == window.hostField(); }));
    window.type(host);
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == host; })) << window.fieldText();
}

bool logHas(const WindowDriver& window, const std::string& line)
{
    const auto lines = window.logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Win32Run, StatusLogsEveryStepAndSavesTheHost)
{
    FakeServer login("127.0.5.2", 2106, kGreeting);
    FakeServer game("127.0.5.2", 7777, {});
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), "");
    enterHost(window, "127.0.5.2");

    window.click(window.status());
    ASSERT_TRUE(waitUntil([&] {
        return logHas(window, "Game server seems to be online") && window.isEnabled(window.status());
    })) << window.text(window.log());
    EXPECT_EQ(window.logLines(),
              (std::vector<std::string>{
                  "Checking status of the Lineage II server on host \"127.0.5.2\"",
                  "",
                  "Checking login server...",
                  "Login server seems to be online",
                  "Server replied with 3 bytes of data",
                  "Data: 0x03 0xAB 0x0C",
                  "",
                  "Checking game server...",
                  "Game server seems to be online",
                  "",
              }));
    EXPECT_EQ(window.itemCount(), 1);
    EXPECT_EQ(readBytes(scratch.settingsFile()), "[Servers]\r\nsrv1=127.0.5.2\r\nCount=1\r\n");
    EXPECT_EQ(window.fieldText(), "127.0.5.2");
}

TEST(Win32Run, ClosingDuringARunFinishesTheRunSavesAndEnds)
{
    FakeServerScript slowGreeting = kGreeting;
    slowGreeting.pauseBeforeFirstByte = std::chrono::milliseconds(2000);
    FakeServer login("127.0.5.3", 2106, slowGreeting);
    FakeServer game("127.0.5.3", 7777, {});
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), "");
    enterHost(window, "127.0.5.3");

    window.click(window.status());
    ASSERT_TRUE(waitUntil([&] { return logHas(window, "Login server seems to be online"); }))
        << window.text(window.log());
    // The run waits for the greeting; the click waits in the queue for the run's next fixed point.
    window.click(window.close());
    EXPECT_TRUE(::IsWindowVisible(window.form()));

    EXPECT_EQ(window.waitForExit(std::chrono::seconds(20)), 0u);
    EXPECT_EQ(game.connectionsAccepted(), 1) << "the run ended before the game server's probe";
    EXPECT_EQ(readBytes(scratch.settingsFile()), "[Servers]\r\nsrv1=127.0.5.3\r\nCount=1\r\n");
}

// Enter, with the focus on the window itself or in the host box, and a click on Status, while a
// run has Status disabled: none of them starts a second run, then or after it.
TEST(Win32Run, EnterAndClicksOnTheDisabledStatusDuringARunStartNothing)
{
    FakeServerScript slowGreeting = kGreeting;
    slowGreeting.pauseBeforeFirstByte = std::chrono::milliseconds(1500);
    FakeServer login("127.0.5.5", 2106, slowGreeting);
    FakeServer game("127.0.5.5", 7777, {});
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), "");
    enterHost(window, "127.0.5.5");

    window.press(VK_RETURN);
    ASSERT_TRUE(waitUntil([&] { return logHas(window, "Login server seems to be online"); }))
        << window.text(window.log());
    ASSERT_FALSE(window.isEnabled(window.status()));
    window.press(VK_RETURN); // the window itself has the focus now
    window.click(window.hostBox());
    window.press(VK_RETURN);
    window.click(window.status());

    ASSERT_TRUE(waitUntil([&] { return logHas(window, "Game server seems to be online"); }, 20s))
        << window.text(window.log());
    ASSERT_TRUE(waitUntil([&] { return window.isEnabled(window.status()); }));
    window.settle();
    const auto lines = window.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Checking status of the Lineage II server on host \"127.0.5.5\""),
              1)
        << window.text(window.log());
    EXPECT_EQ(login.connectionsAccepted(), 1);
}

// Whether the log shows line (counted from 0) within its client area.
bool logShowsLine(const WindowDriver& window, int line)
{
    const LRESULT start = ::SendMessageW(window.log(), EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    if (start < 0)
        return false;
    const LRESULT place = ::SendMessageW(window.log(), EM_POSFROMCHAR, static_cast<WPARAM>(start), 0);
    RECT client{};
    ::GetClientRect(window.log(), &client);
    const int top = static_cast<short>(HIWORD(place));
    return place != -1 && top >= 0 && top < client.bottom;
}

// Runs fill the log past its height: after each line arrives the newest line is in view, also
// after the user has scrolled back to the top.
TEST(Win32Run, TheLogScrollsToItsNewestLineAsLinesArrive)
{
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), "");
    enterHost(window, "127.0.5.6"); // nothing listens there: each run is quick
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE(run);
        if (run == 3) {
            window.click(window.log());
            window.press(VK_HOME, Held{.control = true});
            ASSERT_TRUE(waitUntil([&] { return logShowsLine(window, 0); }));
        }
        window.click(window.status());
        ASSERT_TRUE(waitUntil([&] {
            const auto lines = window.logLines();
            return lines.size() >= static_cast<std::size_t>(run) * 6 && window.isEnabled(window.status());
        }, 20s)) << window.text(window.log());
        window.settle();
        // The last line is the empty one after the last line break, which has no character to
        // place; the newest line of the log is the one before it.
        const int lineCount = static_cast<int>(::SendMessageW(window.log(), EM_GETLINECOUNT, 0, 0));
        EXPECT_TRUE(logShowsLine(window, lineCount - 2)) << lineCount << " lines";
    }
    const int lineCount = static_cast<int>(::SendMessageW(window.log(), EM_GETLINECOUNT, 0, 0));
    EXPECT_FALSE(logShowsLine(window, 0)) << "the log never filled up: " << lineCount << " lines";
}

// The taskbar entry's Close during a run: the run goes on to its end and saves, then the program
// ends. The taskbar sends the close to the program's application window, which owns the form.
TEST(Win32Run, ClosingFromTheTaskbarDuringARunFinishesTheRunSavesAndEnds)
{
    FakeServerScript slowGreeting = kGreeting;
    slowGreeting.pauseBeforeFirstByte = std::chrono::milliseconds(2000);
    FakeServer login("127.0.5.7", 2106, slowGreeting);
    FakeServer game("127.0.5.7", 7777, {});
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), "");
    const HWND taskbarEntry = ::GetWindow(window.form(), GW_OWNER);
    ASSERT_NE(taskbarEntry, nullptr);
    enterHost(window, "127.0.5.7");

    window.click(window.status());
    ASSERT_TRUE(waitUntil([&] { return logHas(window, "Login server seems to be online"); }))
        << window.text(window.log());
    ::PostMessageW(taskbarEntry, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(::IsWindowVisible(window.form()));

    EXPECT_EQ(window.waitForExit(std::chrono::seconds(20)), 0u);
    EXPECT_EQ(game.connectionsAccepted(), 1) << "the run ended before the game server's probe";
    EXPECT_EQ(readBytes(scratch.settingsFile()), "[Servers]\r\nsrv1=127.0.5.7\r\nCount=1\r\n");
}

TEST(Win32Run, AFailedSaveShowsTheErrorBoxWhoseTextCtrlCCopies)
{
    ScratchFolder scratch;
    // A folder where the settings file should be: the save cannot replace it.
    std::filesystem::create_directory(scratch.settingsFile());
    WindowDriver window(scratch.path(), "");
    enterHost(window, "127.0.5.4");
    window.press(VK_RETURN);

    const HWND box = window.waitForMessageBox(std::chrono::seconds(20));
    ASSERT_NE(box, nullptr) << window.text(window.log());
    EXPECT_EQ(window.text(box), "Quellary");
    const std::string text = window.text(::GetDlgItem(box, 0xFFFF));
    EXPECT_TRUE(text.starts_with("Unable to write to ") && text.ends_with("\\quellary.ini.")) << text;
    EXPECT_NE(::GetDlgItem(box, IDOK), nullptr);
    EXPECT_EQ(::GetDlgItem(box, IDCANCEL), nullptr);

    ASSERT_TRUE(waitUntil([&] { return window.focus() == ::GetDlgItem(box, IDOK); }));
    // Another program holds the clipboard when Ctrl+C comes, and lets it go a moment later: the
    // copy waits for it rather than being lost.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    window.press('C', Held{.control = true});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::CloseClipboard();
    const std::string rule = "---------------------------\r\n";
    const std::string expected = rule + "Quellary\r\n" + rule + text + "\r\n" + rule + "OK   \r\n" + rule;
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == expected; })) << clipboardText();

    // The program goes on after OK, with Status enabled again.
    window.press(VK_RETURN);
    ASSERT_TRUE(waitUntil([&] { return !::IsWindow(box); }));
    EXPECT_TRUE(waitUntil([&] { return window.isEnabled(window.status()); }));
    EXPECT_FALSE(window.waitForExit(std::chrono::milliseconds(200)));
}

} // namespace
} // namespace quellary::testkit
