/*
 * Checks which hosts loadServerList reads from a settings file, and in what order. Most tests are
 * rows of a LoadCase table: the row's content is written to a scratch file, loaded, and compared
 * with the expected hosts. The tables go from Count through values and names to encodings, zero
 * bytes and line ends. The plain tests at the end cover paths where no usable file stands, for
 * which the list is empty.
 */
#include "serverlist/server_list_file.h"

#include "tests/support/scratch_folder.h"
#include "serverlist/file_bytes.h"
#include "text/code_page.h"
#include "text/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellary {
namespace {

using namespace std::string_literals;
using Hosts = std::vector<std::string>;
using testkit::ScratchFolder;
using testkit::writeBytes;

// One row: the bytes of the settings file and the hosts expected from them. The name also becomes
// part of the test's name, so it must be unique within its table and hold only letters, digits and
// underscores.
struct LoadCase {
    std::string name;
    std::string content;
    Hosts expected;
};

// GoogleTest finds this through the namespace of LoadCase and prints the row's name in place of
// its content, which may hold zero bytes or thousands of characters.
std::ostream& operator<<(std::ostream& out, const LoadCase& c)
{
    return out << c.name;
}

// Writes 17 keys under a Count of 0x10, so each wrong reading shows: taken as 0 it would give no
// hosts, taken as decimal 10 it would give ten, and with Count ignored host17 would appear.
std::string sixteenKeys()
{
    std::string content = "[Servers]\r\nCount=0x10\r\n";
    for (int i = 1; i <= 17; ++i) {
        content += "srv" + std::to_string(i) + "=host" + std::to_string(i) + "\r\n";
    }
    return content;
}

Hosts sixteenHosts()
{
    Hosts hosts;
    for (int i = 1; i <= 16; ++i) {
        hosts.push_back("host" + std::to_string(i));
    }
    return hosts;
}

// 3000 characters, more than the 2047 that are kept. The change of letter shows which end
// survives: the first 2047 are 2000 times "a" and then 47 times "b".
const std::string kLongValue = std::string(2000, 'a') + std::string(1000, 'b');

// A settings file in UTF-16 little-endian, byte order mark first.
std::string utf16File(std::u16string_view text)
{
    return "\xFF\xFE" + littleEndianBytes(text);
}

// Each row is named, so a failure points at its row.
std::string caseName(const testing::TestParamInfo<LoadCase>& info)
{
    return info.param.name;
}

class LoadServerList : public testing::TestWithParam<LoadCase> { };

// Compares whole lists, so order, repeats and empty hosts count as well. Hosts follow the number
// in the key, not the place of its line in the file.
TEST_P(LoadServerList, ReadsHostsInKeyOrder)
{
    ScratchFolder folder;
    writeBytes(folder.settingsFile(), GetParam().content);
    EXPECT_EQ(loadServerList(folder.settingsFile()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Count, LoadServerList,
    testing::Values(
        LoadCase{"MissingKeyReadsLocalHost",
                 "[Servers]\r\nCount=3\r\nsrv1=10.0.0.1\r\nsrv3=10.0.0.3\r\n",
                 {"10.0.0.1", "127.0.0.1", "10.0.0.3"}},
        LoadCase{"HexadecimalCount", sixteenKeys(), sixteenHosts()},
        LoadCase{"KeysBeyondCountIgnored", "[Servers]\r\nCount=1\r\nsrv1=a\r\nsrv2=b\r\n", {"a"}},
        LoadCase{"CountWithBlanksAroundEquals", "[Servers]\r\nCount = 2\r\nsrv1=a\r\nsrv2=b\r\n", {"a", "b"}},
        LoadCase{"QuotedCount", "[Servers]\r\nCount=\"2\"\r\nsrv1=a\r\nsrv2=b\r\n", {"a", "b"}},
        LoadCase{
            "QuotedCountWithLeadingBlank", "[Servers]\r\nCount=' 2'\r\nsrv1=a\r\nsrv2=b\r\n", {"a", "b"}},
        LoadCase{"QuotedCountWithTrailingBlank", "[Servers]\r\nCount=\"3 \"\r\nsrv1=a\r\n", {}},
        LoadCase{"TextCount", "[Servers]\r\nCount=abc\r\nsrv1=a\r\n", {}},
        LoadCase{"EmptyCount", "[Servers]\r\nCount=\r\nsrv1=a\r\n", {}},
        LoadCase{"NegativeCount", "[Servers]\r\nCount=-1\r\nsrv1=a\r\n", {}},
        LoadCase{"HexadecimalNegativeCount", "[Servers]\r\nCount=$FFFFFFFF\r\nsrv1=a\r\n", {}},
        LoadCase{"ZeroCount", "[Servers]\r\nCount=0\r\nsrv1=a\r\n", {}},
        LoadCase{"MissingCount", "[Servers]\r\nsrv1=a\r\n", {}},
        LoadCase{"MissingSection", "[Other]\r\nCount=1\r\nsrv1=a\r\n", {}}, LoadCase{"EmptyFile", "", {}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    HugeCount, LoadServerList,
    testing::Values(LoadCase{"LargestCountGivesLocalHostOnceAfterLastKey",
                             "[Servers]\r\nCount=2147483647\r\nsrv1=a\r\nsrv2=b\r\nsrv3=c\r\n",
                             {"a", "b", "c", "127.0.0.1"}},
                    LoadCase{"LargestKeyNumber",
                             "[Servers]\r\nCount=2147483647\r\nsrv1=first\r\nsrv2147483647=last\r\n",
                             {"first", "127.0.0.1", "last"}},
                    LoadCase{"KeyNumberBeyond32Bits",
                             "[Servers]\r\nCount=2147483647\r\nsrv1=a\r\nsrv2147483648=b\r\n",
                             {"a", "127.0.0.1"}},
                    LoadCase{"NoKeysAtAll", "[Servers]\r\nCount=1000\r\n", {"127.0.0.1"}},
                    LoadCase{"RunsOfMissingKeysGiveLocalHostOnce",
                             "[Servers]\r\nCount=6\r\nsrv1=a\r\nsrv5=e\r\n",
                             {"a", "127.0.0.1", "e"}},
                    LoadCase{"KeysGivenOutOfOrder",
                             "[Servers]\r\nsrv3=c\r\nsrv1=a\r\nCount=3\r\nsrv2=b\r\n",
                             {"a", "b", "c"}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Values, LoadServerList,
    testing::Values(
        LoadCase{"BlanksAroundNameAndValueDropped",
                 "[Servers]\r\nCount=2\r\n  srv1 \t=  10.0.0.1 \t\r\n\tsrv2=b\r\n",
                 {"10.0.0.1", "b"}},
        LoadCase{"MatchingQuotesDropped",
                 "[Servers]\r\nCount=4\r\nsrv1=\"abc\"\r\nsrv2=' spaced '\r\nsrv3=\"\"\r\nsrv4='\"'\r\n",
                 {"abc", " spaced ", "", "\""}},
        LoadCase{"QuotesInsideBlanksDropped", "[Servers]\r\nCount=1\r\nsrv1=  \" 3\"  \r\n", {" 3"}},
        LoadCase{
            "UnmatchedQuotesKept",
            "[Servers]\r\nCount=5\r\nsrv1=\"abc\r\nsrv2=abc\"\r\nsrv3=\"abc'\r\nsrv4='\r\nsrv5=\"\"\"\r\n",
            {"\"abc", "abc\"", "\"abc'", "'", "\""}},
        LoadCase{"OnlyOneQuotePairDropped", "[Servers]\r\nCount=1\r\nsrv1=\"\"abc\"\"\r\n", {"\"abc\""}},
        LoadCase{"SemicolonAfterValueIsPartOfIt",
                 "[Servers]\r\nCount=1\r\nsrv1=10.0.0.5 ; main\r\n",
                 {"10.0.0.5 ; main"}},
        LoadCase{"EqualsInsideValueKept", "[Servers]\r\nCount=1\r\nsrv1=a=b\r\n", {"a=b"}},
        LoadCase{"EmptyValueIsNotMissing",
                 "[Servers]\r\nCount=3\r\nsrv1=a\r\nsrv2=\r\nsrv3=b\r\n",
                 {"a", "", "b"}},
        LoadCase{"BlanksAloneAreAnEmptyValue", "[Servers]\r\nCount=2\r\nsrv1=a\r\nsrv2=   \r\n", {"a", ""}},
        LoadCase{"LongValueCut",
                 "[Servers]\r\nCount=1\r\nsrv1=" + kLongValue + "\r\n",
                 {kLongValue.substr(0, 2047)}},
        LoadCase{"QuotedLongValueCutAfterQuotesDropped",
                 "[Servers]\r\nCount=1\r\nsrv1=\"" + kLongValue + "\"\r\n",
                 {kLongValue.substr(0, 2047)}},
        // The first spelling of a host stays; later ones in any letter case are dropped.
        LoadCase{
            "RepeatsDroppedWithoutRegardToCase",
            "[Servers]\r\nCount=5\r\nsrv1=host\r\nsrv2=HOST\r\nsrv3=other\r\nsrv4=Host\r\nsrv5=host \r\n",
            {"host", "other"}},
        LoadCase{"BlankMakesAnotherHost",
                 "[Servers]\r\nCount=2\r\nsrv1=host\r\nsrv2=\"host \"\r\n",
                 {"host", "host "}},
        LoadCase{"MissingKeysRepeatingAPresentLocalHost",
                 "[Servers]\r\nCount=4\r\nsrv1=127.0.0.1\r\nsrv3=LocalHost\r\n",
                 {"127.0.0.1", "LocalHost"}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Names, LoadServerList,
    testing::Values(
        LoadCase{
            "SectionAndKeyNamesWithoutCase", "[ servers ]\r\nCOUNT=2\r\nSRV1=a\r\nSrv2=b\r\n", {"a", "b"}},
        LoadCase{"SectionLineWithLeadingBlanks", "  \t[Servers]\r\nCount=1\r\nsrv1=a\r\n", {"a"}},
        LoadCase{"SectionLineWithoutClosingBracket", "[Servers\r\nCount=1\r\nsrv1=a\r\n", {"a"}},
        LoadCase{"FirstOfDuplicatedKeys",
                 "[Servers]\r\nCount=1\r\nsrv1=first\r\nSRV1=second\r\nCount=5\r\n",
                 {"first"}},
        LoadCase{"OnlyFirstSectionSearched",
                 "[Servers]\r\nCount=2\r\nsrv1=a\r\n[servers]\r\nsrv2=b\r\nCount=9\r\n",
                 {"a", "127.0.0.1"}},
        LoadCase{"CountOnlyInSecondSectionOfName", "[Servers]\r\nsrv1=a\r\n[Servers]\r\nCount=1\r\n", {}},
        LoadCase{"KeysOutsideTheSectionIgnored",
                 "srv1=stray\r\nCount=1\r\n[General]\r\nsrv1=other\r\n[Servers]\r\nCount=1\r\n",
                 {"127.0.0.1"}},
        LoadCase{"CommentLineIsNotAKey",
                 "[Servers]\r\nCount=2\r\n;srv1=commented\r\n  ; srv2=commented\r\nsrv2=b\r\n",
                 {"127.0.0.1", "b"}},
        LoadCase{"LineWithoutEqualsIsNotAKey", "[Servers]\r\nCount=1\r\nsrv1\r\n", {"127.0.0.1"}},
        LoadCase{"KeyNamesWithLeadingZeroNotRead", "[Servers]\r\nCount=1\r\nsrv01=a\r\n", {"127.0.0.1"}}),
    caseName);

// A file that starts with FF FE is read as UTF-16, its values converted to the program's code page.
INSTANTIATE_TEST_SUITE_P(
    Utf16, LoadServerList,
    testing::Values(
        LoadCase{"CrLf",
                 utf16File(u"[Servers]\r\nsrv1=10.0.0.5\r\nsrv2=caf\u00E9.lan\r\nCount=2\r\n"),
                 {"10.0.0.5", programTextFromUtf16(u"caf\u00E9.lan")}},
        LoadCase{"LfAndOtherSections",
                 utf16File(u"[Window]\nsrv1=no\n[ servers ]\nCOUNT = 0x2\nsrv2 = \" b \"\nsrv1=a\n"),
                 {"a", " b "}},
        LoadCase{
            "ZeroUnitEndsValue", utf16File(std::u16string(u"[Servers]\nCount=1\nsrv1=a\0b\n", 27)), {"a"}},
        LoadCase{"LongValueCut",
                 utf16File(u"[Servers]\r\nCount=1\r\nsrv1=" +
                           std::u16string(kLongValue.begin(), kLongValue.end())),
                 {kLongValue.substr(0, 2047)}},
        LoadCase{"ByteOrderMarkOnly", utf16File(u""), {}}),
    caseName);

// The profile functions hand values over as C strings: a value ends at its first zero byte, and
// only then are matching quotes looked for.
INSTANTIATE_TEST_SUITE_P(
    ZeroBytes, LoadServerList,
    testing::Values(
        LoadCase{"ValueEndsAtZeroByte", "[Servers]\r\nCount=1\r\nsrv1=127.0.0.2\0.x\r\n"s, {"127.0.0.2"}},
        LoadCase{"ZeroByteFirst", "[Servers]\r\nCount=2\r\nsrv1=a\r\nsrv2=\0b\r\n"s, {"a", ""}},
        LoadCase{"BlankBeforeZeroByteStays", "[Servers]\r\nCount=1\r\nsrv1=a \0 b \r\n"s, {"a "}},
        LoadCase{"ClosingQuoteAfterZeroByteIsNotSeen",
                 "[Servers]\r\nCount=1\r\nsrv1=\"abc\0def\"\r\n"s,
                 {"\"abc"}},
        LoadCase{"QuotesBeforeZeroByteDropped", "[Servers]\r\nCount=1\r\nsrv1='abc'\0x'\r\n"s, {"abc"}},
        LoadCase{"CountEndsAtZeroByte", "[Servers]\r\nCount=2\0 junk\r\nsrv1=a\r\nsrv2=b\r\n"s, {"a", "b"}},
        LoadCase{"ZeroByteInAnotherSectionsValue",
                 "[Other]\r\nkey=x\0y\r\n[Servers]\r\nCount=1\r\nsrv1=a\r\n"s,
                 {"a"}}),
    caseName);

// CR, LF and CR LF each end a line, even mixed in one file, and the last line needs no end. CR CR
// LF is two ends, with an empty line between them that does no harm. A UTF-8 byte order mark is
// skipped only at the very start; further on it becomes part of the key name, so that srv1 counts
// as missing.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, LoadServerList,
    testing::Values(
        LoadCase{"LineFeedOnly", "[Servers]\nCount=2\nsrv1=a\nsrv2=b\n", {"a", "b"}},
        LoadCase{"LoneCarriageReturn", "[Servers]\rCount=2\rsrv1=a\rsrv2=b\r", {"a", "b"}},
        LoadCase{"Mixed", "[Servers]\r\nCount=3\nsrv1=a\rsrv2=b\r\nsrv3=c", {"a", "b", "c"}},
        LoadCase{"CarriageReturnThenCrLfMakesBlankLine", "[Servers]\r\r\nCount=1\r\nsrv1=a\r\n", {"a"}},
        LoadCase{"LastLineWithoutLineEnd", "[Servers]\r\nCount=1\r\nsrv1=a", {"a"}},
        LoadCase{"ByteOrderMark", "\xEF\xBB\xBF[Servers]\r\nCount=1\r\nsrv1=a\r\n", {"a"}},
        LoadCase{
            "ByteOrderMarkOnlyAtStart", "[Servers]\r\nCount=1\r\n\xEF\xBB\xBFsrv1=a\r\n", {"127.0.0.1"}}),
    caseName);

// Covers both a missing file in an existing folder and a missing folder. An exception from either
// call would fail the test, so absence has to come back as an empty list.
TEST(LoadServerListFile, MissingFileGivesNothing)
{
    ScratchFolder folder;
    EXPECT_TRUE(loadServerList(folder.settingsFile()).empty());
    EXPECT_TRUE(loadServerList(folder.path() / "missing" / "quellary.ini").empty());
}

// Here the path exists but names a folder, so a check for existence alone would not be enough.
TEST(LoadServerListFile, FolderInPlaceOfFileGivesNothing)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.settingsFile());
    EXPECT_TRUE(loadServerList(folder.settingsFile()).empty());
}

// The limit is on the size of the file, not on the text in it: the valid section still stands at
// the start after the file has grown.
TEST(LoadServerListFile, FileTooLargeToBeSettingsGivesNothing)
{
    ScratchFolder folder;
    writeBytes(folder.settingsFile(), "[Servers]\r\nCount=1\r\nsrv1=a\r\n");
    // Shows that the content loads while the file is small, so the empty list below can come only
    // from the size, one byte over the limit.
    ASSERT_EQ(loadServerList(folder.settingsFile()), (Hosts{"a"}));
    // Zero bytes appended by growing the file; it need not hold real data to be too large.
    std::filesystem::resize_file(folder.settingsFile(), kMaxSettingsFileBytes + 1);
    EXPECT_TRUE(loadServerList(folder.settingsFile()).empty());
}

} // namespace
} // namespace quellary
