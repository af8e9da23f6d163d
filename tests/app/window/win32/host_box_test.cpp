// Completion while typing into the host box, and stepping through its items.
#include "tests/app/window/win32/window_driver.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

namespace quellary::testkit {
namespace {

constexpr std::string_view kTwoHosts = "[Servers]\r\nsrv1=10.0.0.5\r\nsrv2=L2.Example.net\r\nCount=2\r\n";

// Tab from the log to Status, Close and the host box, whose text is then all selected.
void tabToHostBox(WindowDriver& window)
{
    for (int i = 0; i < 3; ++i)
        window.press(VK_TAB);
    ASSERT_TRUE(waitUntil([&] { return window.focus() == window.hostField(); }));
}

TEST(Win32HostBox, TypingCompletesFromTheItemsAndBackspaceNever)
{
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), kTwoHosts);
    tabToHostBox(window);

    // The typed text keeps its letter case; the rest of the item follows it, selected.
    window.type("l");
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == "l2.Example.net"; })) << window.fieldText();
    EXPECT_EQ(window.fieldSelection(), std::make_pair(1, 14));
    window.type("2.e");
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == "l2.example.net"; })) << window.fieldText();
    EXPECT_EQ(window.fieldSelection(), std::make_pair(4, 14));

    // Backspace takes the completed rest away and completes nothing.
    window.press(VK_BACK);
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == "l2.e"; })) << window.fieldText();
    window.press(VK_BACK);
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == "l2."; })) << window.fieldText();

    // A character no item continues is simply inserted.
    window.type("q");
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == "l2.q"; })) << window.fieldText();
    EXPECT_EQ(window.itemCount(), 2);
}

TEST(Win32HostBox, UpAndDownStepThroughTheItems)
{
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), kTwoHosts);
    tabToHostBox(window);
    EXPECT_EQ(window.fieldText(), "<ip here>");

    window.press(VK_DOWN);
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == "10.0.0.5"; })) << window.fieldText();
    window.press(VK_DOWN);
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == "L2.Example.net"; })) << window.fieldText();
    window.press(VK_UP);
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == "10.0.0.5"; })) << window.fieldText();
}

} // namespace
} // namespace quellary::testkit
