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
