// Host texts far longer than a line: listed in the settings file, completed while typing, typed,
// run and saved. Wine's 8-bit message conversion holds 512 characters; the window asks its
// controls in UTF-16, so any length works.
#include "tests/app/window/win32/window_driver.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quellary::testkit {
namespace {

// "a" followed by letters that no key types here, so each key typed completes the same item.
std::string longHost(std::size_t length)
{
    std::string host(length, 'b');
    host[0] = 'a';
    for (std::size_t i = 1; i < length; i += 7)
        host[i] = static_cast<char>('c' + i % 20);
    return host;
}

// A value loads cut to what the reader's 2048-character buffer holds.
constexpr std::size_t kLongestLoaded = 2047;

class Win32ListedLongHost : public testing::TestWithParam<std::size_t> {};

TEST_P(Win32ListedLongHost, TypedKeysCompleteTheWholeItem)
{
    const std::string host = longHost(GetParam());
    const std::string loaded = host.substr(0, std::min(GetParam(), kLongestLoaded));
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), "[Servers]\r\nsrv1=" + host + "\r\nCount=1\r\n");
    window.press(VK_TAB, Held{.shift = true});
    ASSERT_TRUE(waitUntil([&] { return window.focus() == window.hostField(); }));

    window.type("a");
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == loaded; }, 20s))
        << window.fieldText().size() << " characters; ended: " << window.waitForExit(0ms).has_value();
    const int end = static_cast<int>(loaded.size());
    EXPECT_EQ(window.fieldSelection(), std::make_pair(1, end));
    window.press(VK_RIGHT);
    window.press(VK_BACK);
    window.type("b");
    window.settle();
    EXPECT_FALSE(window.waitForExit(0ms).has_value()) << "the program ended";
    EXPECT_EQ(window.fieldText(), loaded.substr(0, loaded.size() - 1) + "b");
    EXPECT_EQ(window.itemCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Win32ListedLongHost, testing::Values(600, 5000));

TEST(Win32TypedLongHost, IsRunAndSaved)
{
    // Letters only: no address, and a name the resolver refuses before asking anyone (a label
    // of a name has at most 63 characters), so the run logs a failed look-up and saves.
    std::string host(600, 'q');
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), "");
    window.press(VK_TAB, Held{.shift = true});
    ASSERT_TRUE(waitUntil([&] { return window.focus() == window.hostField(); }));
    window.type(host);
    ASSERT_TRUE(waitUntil([&] { return window.fieldText() == host; }, 60s)) << window.fieldText().size();

    window.press(VK_RETURN);
    ASSERT_TRUE(waitUntil(
        [&] {
            return window.waitForExit(0ms).has_value() ||
                (window.logLines().size() > 3 && window.isEnabled(window.status()));
        },
        30s))
        << window.text(window.log());
    EXPECT_FALSE(window.waitForExit(0ms).has_value()) << "the program ended";
    const auto lines = window.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Checking status of the Lineage II server on host \"" + host + "\"");
    EXPECT_EQ(readBytes(scratch.settingsFile()), "[Servers]\r\nsrv1=" + host + "\r\nCount=1\r\n");
    EXPECT_EQ(window.itemCount(), 1);
}

} // namespace
} // namespace quellary::testkit
