#include "serverlist/server_list_file.h"

#include "tests/support/scratch_folder.h"
#include "serverlist/server_list.h"
#include "text/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellary {
namespace {

using Hosts = std::vector<std::string>;
using testkit::readBytes;
using testkit::ScratchFolder;
using testkit::visible;
using testkit::writeBytes;

// Entries a reader would change if they were written bare.
const Hosts kAwkwardHosts = {
    " LOCALHOST",
    "trailing ",
    "\ttab\t",
    "  ",
    "\t",
    "\"quoted\"",
    "'single'",
    "\"",
    "'",
    "\"\"",
    "''",
    "a\"",
    "\"a",
    "'a\"",
    "\" spaced \"",
    "",
    "=",
    "a=b",
    "; not a comment",
    "[NotASection]",
    "srv1=x",
    "Count=0",
    "10.0.0.5 ; main",
    "127.0.0.1",
    "\xD1\x81\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80.example",
    std::string(2047, 'h'),
    std::string(2046, 'q') + " ",
};

// Files the list may be saved into; each holds things the save must step around.
const std::string kStartingFiles[] = {
    "",
    "[Servers]\r\nsrv1=old\r\nsrv2=older\r\nsrv3=oldest\r\nCount=3\r\n",
    "; settings\n[General]\nsrv1=other\n[ SERVERS ]\nCOUNT=1\nSRV1=  \"old\"  \n\n[Window]\nsrv2=w\n",
    "\xEF\xBB\xBF[Servers]\rCount=x10\r[servers]\rsrv1=second section\r",
    "\xFF\xFE" + littleEndianBytes(u"[Window]\nTitle=\u2615\n[Servers]\nsrv1=old\nsrv2=\xD800\nCount=2\n"),
};

struct RoundTripCase {
    const char* name;
    Hosts hosts;
};

TEST(ServerListRoundTrip, LoadGivesBackWhatWasSaved)
{
    const RoundTripCase cases[] = {
        {"empty", {}},
        {"one", {"10.0.0.5"}},
        {"several with repeats", {"login.example", "10.0.0.9", "LOGIN.example", "login.example"}},
        {"awkward", kAwkwardHosts},
        {"fewer than before", {"only"}},
    };
    for (const auto& startingFile : kStartingFiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + std::string(" into ") + visible(startingFile));
            ScratchFolder folder;
            if (!startingFile.empty()) {
                writeBytes(folder.settingsFile(), startingFile);
            }
            saveServerList(folder.settingsFile(), c.hosts);
            // The program never holds repeats; of a list with them the first spelling comes back.
            const Hosts loaded = loadServerList(folder.settingsFile());
            EXPECT_EQ(loaded, withoutRepeats(c.hosts));
            if (loaded != c.hosts) {
                continue;
            }

            // Saving what was loaded changes nothing.
            const std::string saved = readBytes(folder.settingsFile());
            saveServerList(folder.settingsFile(), loaded);
            EXPECT_EQ(readBytes(folder.settingsFile()), saved);
        }
    }
}

TEST(ServerListRoundTrip, EachAwkwardHostAloneComesBack)
{
    for (const auto& host : kAwkwardHosts) {
        SCOPED_TRACE(visible(host));
        ScratchFolder folder;
        saveServerList(folder.settingsFile(), {host, "next"});
        EXPECT_EQ(loadServerList(folder.settingsFile()), (Hosts{host, "next"}));
    }
}

#ifndef _WIN32
// On Linux the program's code page is UTF-8, which holds every UTF-16 text: a UTF-16 file saved
// with what was loaded from it stays byte for byte, unpaired surrogates and all.
TEST(ServerListRoundTrip, Utf16FileSavedWithWhatWasLoadedStaysTheSame)
{
    const std::string file = "\xFF\xFE" +
        littleEndianBytes(u"[Servers]\r\nsrv1=\U0001F600 \u0441\r\n"
                          u"srv2=a\xD800\r\nsrv3=\xDC00\xD800\r\nCount=3\r\n");
    ScratchFolder folder;
    writeBytes(folder.settingsFile(), file);
    const Hosts loaded = loadServerList(folder.settingsFile());
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0], "\xF0\x9F\x98\x80 \xD1\x81");

    saveServerList(folder.settingsFile(), loaded);
    EXPECT_EQ(readBytes(folder.settingsFile()), file);
    saveServerList(folder.settingsFile(), {loaded[0], loaded[1], loaded[2], "new"});
    EXPECT_EQ(loadServerList(folder.settingsFile()), (Hosts{loaded[0], loaded[1], loaded[2], "new"}));
}
#endif

TEST(ServerListRoundTrip, SuccessiveSavesKeepOnlyTheLatestList)
{
    const Hosts saves[] = {
        {"a", "b", "c"}, {"c"}, {}, {"x", "y"}, {"x", "y", "z", "w"},
    };
    ScratchFolder folder;
    for (const auto& hosts : saves) {
        saveServerList(folder.settingsFile(), hosts);
        EXPECT_EQ(loadServerList(folder.settingsFile()), hosts);
    }
}

} // namespace
} // namespace quellary
