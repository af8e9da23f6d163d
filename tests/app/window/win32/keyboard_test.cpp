// The window's keyboard table on the real window: Tab order, the default-button border, Enter,
// Esc and Space by where the focus is, and the host box's open list.
#include "tests/app/window/win32/window_driver.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

namespace quellary::testkit {
namespace {

constexpr std::string_view kOneHost = "[Servers]\r\nsrv1=10.0.0.5\r\nCount=1\r\n";

class Win32Keyboard : public ::testing::Test {
protected:
    bool focusReaches(HWND control)
    {
        return waitUntil([&] { return window.focus() == control; });
    }

    // Whether the default-button border is on Status, on Close, or on neither, once the window has
    // handled the focus change.
    bool defaultIs(bool status, bool close)
    {
        return waitUntil([&] {
            return window.isDefault(window.status()) == status && window.isDefault(window.close()) == close;
        });
    }

    ScratchFolder scratch;
    WindowDriver window{scratch.path(), kOneHost};
};

TEST_F(Win32Keyboard, TabWrapsThroughTheControlsAndTheDefaultBorderFollowsEnter)
{
    // The log has the focus first: Enter would click nothing there.
    EXPECT_TRUE(defaultIs(false, false));

    window.press(VK_TAB);
    ASSERT_TRUE(focusReaches(window.status()));
    EXPECT_TRUE(defaultIs(true, false));

    window.press(VK_TAB);
    ASSERT_TRUE(focusReaches(window.close()));
    EXPECT_TRUE(defaultIs(false, true));

    window.press(VK_TAB);
    ASSERT_TRUE(focusReaches(window.hostField()));
    EXPECT_TRUE(defaultIs(true, false));

    window.press(VK_TAB);
    ASSERT_TRUE(focusReaches(window.log()));
    window.press(VK_TAB, Held{.shift = true});
    ASSERT_TRUE(focusReaches(window.hostField()));
}

TEST_F(Win32Keyboard, EnterAndEscInTheLogDoNothing)
{
    window.press(VK_RETURN);
    window.press(VK_ESCAPE);
    // Keys are handled in order: once Tab has moved the focus, Enter and Esc have been handled.
    window.press(VK_TAB);
    ASSERT_TRUE(focusReaches(window.status()));
    EXPECT_EQ(window.text(window.log()), "");
    EXPECT_FALSE(window.waitForExit(std::chrono::milliseconds(200)));
}

TEST_F(Win32Keyboard, EnterInTheHostBoxClicksStatusAndEscClicksClose)
{
    window.press(VK_TAB, Held{.shift = true});
    ASSERT_TRUE(focusReaches(window.hostField()));
    window.type("127.0.5.1"); // nothing listens there: both probes are refused at once

    // With a modifier held Enter does nothing.
    window.press(VK_RETURN, Held{.control = true});
    window.press(VK_RETURN, Held{.shift = true});
    window.settle();
    EXPECT_EQ(window.text(window.log()), "");

    window.press(VK_RETURN);
    ASSERT_TRUE(waitUntil([&] {
        const auto lines = window.logLines();
        return !lines.empty() && lines.back() == "" && lines.size() > 10 && window.isEnabled(window.status());
    })) << window.text(window.log());
    EXPECT_EQ(window.logLines().front(), "Checking status of the Lineage II server on host \"127.0.5.1\"");

    window.press(VK_ESCAPE);
    EXPECT_EQ(window.waitForExit(), 0u);
}

TEST_F(Win32Keyboard, EnterAndEscCloseTheOpenListOnly)
{
    window.press(VK_TAB, Held{.shift = true});
    ASSERT_TRUE(focusReaches(window.hostField()));
    const auto listOpen = [&] { return ::SendMessageA(window.hostBox(), CB_GETDROPPEDSTATE, 0, 0) != FALSE; };

    window.press(VK_DOWN, Held{.alt = true});
    ASSERT_TRUE(waitUntil(listOpen));
    window.press(VK_ESCAPE);
    ASSERT_TRUE(waitUntil([&] { return !listOpen(); }));

    window.press(VK_DOWN, Held{.alt = true});
    ASSERT_TRUE(waitUntil(listOpen));
    window.press(VK_DOWN);
    window.press(VK_RETURN);
    ASSERT_TRUE(waitUntil([&] { return !listOpen(); }));
    EXPECT_EQ(window.fieldText(), "10.0.0.5");
    window.settle();
    EXPECT_EQ(window.text(window.log()), "") << "Enter in the open list started a check";
    EXPECT_FALSE(window.waitForExit(std::chrono::milliseconds(200)))
        << "Esc in the open list closed the window";
}

TEST_F(Win32Keyboard, SpaceClicksTheFocusedButton)
{
    window.press(VK_TAB);
    window.press(VK_TAB);
    ASSERT_TRUE(focusReaches(window.close()));
    window.press(VK_SPACE);
    EXPECT_EQ(window.waitForExit(), 0u);
}

} // namespace
} // namespace quellary::testkit
