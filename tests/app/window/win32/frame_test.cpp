// The window's frame and places, its taskbar entry, and what quellary.exe carries: the version
// information, the common-controls manifest and the program icon.
#include "tests/app/window/win32/window_driver.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace quellary::testkit {
namespace {

// GetWindowRect answers in screen coordinates. MapWindowPoints takes the RECT as two points, its
// top left and bottom right corners, and turns both into client coordinates of the form.
RECT placeInClient(HWND form, HWND control)
{
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Copies the raw bytes of a resource, or returns an empty string if it is not found. The copy
// matters because the locked pointer is valid only while the module is loaded; the length comes
// from SizeofResource, as resources need no closing zero.
std::string resourceText(HMODULE module, LPCSTR name, LPCSTR type)
{
    const HRSRC found = ::FindResourceA(module, name, type);
    if (found == nullptr)
        return {};
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    return std::string(bytes, ::SizeofResource(module, found));
}

TEST(Win32Frame, AFixedToolWindowCentredWithItsControlsInPlaceAndOneTaskbarEntry)
{
    // Declared before the window, so the folder is destroyed after it.
    ScratchFolder scratch;
    WindowDriver window(scratch.path(), "");
    const HWND form = window.form();

    RECT client{};
    ::GetClientRect(form, &client);
    // The client area starts at 0, 0, so right and bottom are its width and height, whatever the
    // thickness of the frame.
    EXPECT_EQ(client.right, 445);
    EXPECT_EQ(client.bottom, 285);
    const LONG style = ::GetWindowLongA(form, GWL_STYLE);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(::GetWindowLongA(form, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    EXPECT_EQ(window.text(form), "Quellary");

    RECT frame{};
    ::GetWindowRect(form, &frame);
    // Integer division drops the odd pixel: a frame 451 wide on a screen 1024 wide starts at 573 /
    // 2 = 286.
    EXPECT_EQ(frame.left, (::GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (::GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);

    // Left, top, right, bottom: Status is 101 wide and 25 high.
    const std::pair<HWND, RECT> places[] = {
        {window.log(), {10, 10, 436, 251}},
        {window.status(), {255, 255, 356, 280}},
        {window.close(), {360, 255, 435, 280}},
        {window.hostBox(), {105, 257, 250, 278}},
    };
    for (const auto& [control, expected] : places) {
        const RECT place = placeInClient(form, control);
        EXPECT_TRUE(::EqualRect(&place, &expected)) << window.text(control) << ": " << place.left << ","
                                                    << place.top << " " << place.right << "," << place.bottom;
    }
    EXPECT_EQ(window.text(window.status()), "Status");
    EXPECT_EQ(window.text(window.close()), "Close");

    // The taskbar entry belongs to the owner, titled "Quellary" (Wine hands no icon to another
    // process; the next test finds the program icon in the file).
    const HWND owner = ::GetWindow(form, GW_OWNER);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(window.text(owner), "Quellary");
    EXPECT_TRUE(::IsWindowVisible(owner));
    // A tool window gets no taskbar button, so the visible owner without that style provides it.
    EXPECT_EQ(::GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
}

TEST(Win32Frame, TheProgramCarriesItsVersionManifestAndIcon)
{
    const std::string program = QUELLARY_WINDOW_PROGRAM;
    DWORD ignored = 0;
    // A size of 0 means failure and leaves the string empty. The pointers VerQueryValueA hands out
    // below point into this buffer, so it must neither move nor go away while they are used.
    std::string info(::GetFileVersionInfoSizeA(program.c_str(), &ignored), '\0');
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(::GetFileVersionInfoA(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half packs two 16-bit numbers: 0x00010000 is 1.0 and 19 is 0.19, together 1.0.0.19.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 19u);
    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                                 &length));
    // Language 0x0409 and code page 1252, which is 0x04E4, form the block name "040904E4" used
    // below.
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);
    char* productVersion = nullptr;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\ProductVersion",
                                 reinterpret_cast<void**>(&productVersion), &length));
    EXPECT_STREQ(productVersion, "1.0");

    // Loaded as data, the program's resources can be read without running its code.
    const HMODULE module = ::LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // Type 24 is a manifest, and 1 is the number Windows looks for in a program.
    const std::string manifest = resourceText(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
        << manifest;
    // Type 14 is an icon group, the directory that lists the sizes of one icon.
    EXPECT_FALSE(resourceText(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14)).empty()) << "no program icon";
    ::FreeLibrary(module);
}

} // namespace
} // namespace quellary::testkit
