#include "serverlist/path_text.h"

#include "tests/support/scratch_folder.h"
#include "serverlist/server_list_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quellary {
namespace {

namespace fs = std::filesystem;

struct PathTextCase {
    fs::path path;
    std::string text;
};

// Paths with a folder named "café": on Windows the path is UTF-16 and its text is in the 8-bit
// code page (these bytes are those of code page 1252), elsewhere the text is the path's own bytes.
std::vector<PathTextCase> pathTextCases()
{
#ifdef _WIN32
    return {
        {L"C:\\Games\\quellary.ini", "C:\\Games\\quellary.ini"},
        {L"C:\\caf\u00e9\\quellary.ini", "C:\\caf\xE9\\quellary.ini"},
        {L"\\\\server\\share\\caf\u00e9", "\\\\server\\share\\caf\xE9"},
        {L"", ""},
    };
#else
    return {
        {"/opt/games/quellary.ini", "/opt/games/quellary.ini"},
        {"/opt/caf\xC3\xA9/quellary.ini", "/opt/caf\xC3\xA9/quellary.ini"},
        {"/opt/\xE9\xFF/quellary.ini", "/opt/\xE9\xFF/quellary.ini"},
        {"", ""},
    };
#endif
}

bool codePageIs1252()
{
#ifdef _WIN32
    return ::GetACP() == 1252;
#else
    return true; // no code page plays a part
#endif
}

TEST(PathText, IsThePathInTheSystemsEightBitText)
{
    if (!codePageIs1252())
        GTEST_SKIP() << "the expected bytes are those of code page 1252";
    for (const PathTextCase& c : pathTextCases()) {
        SCOPED_TRACE(testkit::visible(c.text));
        EXPECT_EQ(testkit::visible(pathText(c.path)), testkit::visible(c.text));
    }
}

TEST(PathText, SaveFailureNamesTheFileInThatText)
{
    if (!codePageIs1252())
        GTEST_SKIP() << "the expected bytes are those of code page 1252";
    testkit::ScratchFolder folder;
#ifdef _WIN32
    const fs::path missing = folder.path() / L"caf\u00e9" / L"quellary.ini";
    const std::string expected = folder.path().string() + "\\caf\xE9\\quellary.ini";
#else
    const fs::path missing = folder.path() / "caf\xC3\xA9" / "quellary.ini";
    const std::string expected = folder.path().string() + "/caf\xC3\xA9/quellary.ini";
#endif
    try {
        saveServerList(missing, {"10.0.0.5"});
        ADD_FAILURE() << "saving into a missing folder should have failed";
    } catch (const SaveFailure& failure) {
        EXPECT_EQ(testkit::visible(failure.what()), testkit::visible("Unable to write to " + expected));
    }
}

} // namespace
} // namespace quellary
