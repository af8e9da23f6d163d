#include "serverlist/server_list_file.h"

#include "tests/support/scratch_folder.h"
#include "text/code_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quellary {
namespace {

using Hosts = std::vector<std::string>;
using testkit::readBytes;
using testkit::ScratchFolder;
using testkit::visible;
using testkit::writeBytes;

const std::filesystem::path kFixtures = std::filesystem::path(QUELLARY_TEST_DATA_DIR) / "ini" / "save";

// A fixture pair: <name>.before.ini is the file before the save (none: no file yet) and
// <name>.after.ini the exact bytes expected after saving entries.
struct GoldenCase {
    std::string name;
    Hosts entries;
};

std::ostream& operator<<(std::ostream& out, const GoldenCase& c)
{
    return out << c.name;
}

std::string caseName(const testing::TestParamInfo<GoldenCase>& info)
{
    return info.param.name;
}

class SaveServerList : public testing::TestWithParam<GoldenCase> { };

TEST_P(SaveServerList, WritesExpectedBytes)
{
    const auto before = kFixtures / (GetParam().name + ".before.ini");
    const auto after = kFixtures / (GetParam().name + ".after.ini");
    ASSERT_TRUE(std::filesystem::exists(after)) << after;

    ScratchFolder folder;
    if (std::filesystem::exists(before)) {
        std::filesystem::copy_file(before, folder.settingsFile());
    }
    saveServerList(folder.settingsFile(), GetParam().entries);

    const std::string expected = readBytes(after);
    const std::string actual = readBytes(folder.settingsFile());
    EXPECT_EQ(actual, expected) << "got:\n" << visible(actual) << "\nexpected:\n" << visible(expected);
    // Only the file itself: the temporary file was renamed onto it.
    EXPECT_EQ(testkit::folderNames(folder.path()), (std::vector<std::string>{"quellary.ini"}));
}

INSTANTIATE_TEST_SUITE_P(NewFile, SaveServerList,
                         testing::Values(GoldenCase{"new_file", {"10.0.0.5", "10.0.0.9"}},
                                         GoldenCase{"empty_file", {"10.0.0.5"}},
                                         GoldenCase{"empty_list_new_file", {}},
                                         GoldenCase{"empty_entry", {"a.example", "b.example", ""}}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(
    ExistingFile, SaveServerList,
    testing::Values(GoldenCase{"keeps_other_content", {"new.example", "10.0.0.2", "10.0.0.3"}},
                    GoldenCase{"keeps_spelling_and_blanks",
                               {"new.example", "quoted.example", "third.example"}},
                    GoldenCase{"missing_section", {"10.0.0.5"}},
                    GoldenCase{"missing_section_no_final_line_end", {"10.0.0.5"}},
                    GoldenCase{"missing_keys_after_last_key", {"a.example", "b.example", "c.example"}},
                    GoldenCase{"empty_list", {}}, GoldenCase{"existing_value_emptied", {""}},
                    GoldenCase{"blank_value_replaced", {"a.example", "b.example"}},
                    GoldenCase{"byte_order_mark_kept", {"b.example"}},
                    GoldenCase{"section_line_without_line_end", {"10.0.0.5"}},
                    GoldenCase{"last_key_without_line_end", {"a.example", "b.example"}},
                    GoldenCase{"first_of_duplicates_changed", {"x.example"}},
                    GoldenCase{"count_compared_as_text", {"a.example", "b.example"}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    LineEnds, SaveServerList,
    testing::Values(GoldenCase{"lf_file", {"a.example", "b.example"}},
                    GoldenCase{"lf_file_missing_section", {"a.example", "b.example"}},
                    GoldenCase{"lone_cr_file", {"a.example", "b.example"}},
                    // Added lines end like the line before them, so a lone CR never meets the next LF.
                    GoldenCase{"mixed_line_ends", {"a"}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Values, SaveServerList,
    testing::Values(GoldenCase{"quoted_values",
                               {" LOCALHOST", "host\t", "\"q\"", "'s'", "\"", "a\"", "\"b", "plain"}},
                    GoldenCase{"line_breaks_in_values", {"a\r\nb", "c\rd", "e\n", "\r\n[Other]\r\nsrv1=x"}},
                    // Values are C strings: what follows a zero byte is not part of them.
                    GoldenCase{"zero_byte_in_value", {"127.0.0.2", "c"}},
                    GoldenCase{"zero_byte_in_entry", {std::string("a\0b", 3), "c"}}),
    caseName);

// A file that starts with FF FE is UTF-16: changed and added lines are UTF-16 too, converted
// from the program's code page (UTF-8 here, the ANSI code page on Windows); every other unit
// stays, an unpaired surrogate included.
INSTANTIATE_TEST_SUITE_P(
    Utf16, SaveServerList,
    testing::Values(GoldenCase{"utf16_file", {"10.0.0.5", programTextFromUtf16(u"caf\u00E9.lan")}},
                    GoldenCase{"utf16_file_missing_section",
                               {programTextFromUtf16(u"caf\u00E9.lan"), "10.0.0.9"}},
                    GoldenCase{"utf16_file_byte_order_mark_only", {programTextFromUtf16(u"caf\u00E9.lan")}}),
    caseName);

TEST(SaveServerListFile, LineBreaksInValuesLoadBackAsBlanks)
{
    ScratchFolder folder;
    saveServerList(folder.settingsFile(), {"a\r\nb", "\n[Other]\r\nsrv1=x", "c\r"});
    EXPECT_EQ(loadServerList(folder.settingsFile()), (Hosts{"a  b", " [Other]  srv1=x", "c "}));
}

// Contents that already say what the save would write, in other spellings.
TEST(SaveServerListFile, UnchangedContentLeavesFileUntouched)
{
    const std::string contents[] = {
        "[Servers]\r\nsrv1=10.0.0.5\r\nsrv2=10.0.0.9\r\nCount=2\r\n",
        "[ servers ]\nCOUNT = 2 \nSRV2 = '10.0.0.9'\nsrv1=\"10.0.0.5\"",
        "; note\r\n[Servers]\r\nCount=2\r\nsrv1=10.0.0.5\r\nsrv2=10.0.0.9\r\nsrv3=kept\r\n[Other]\r\n",
    };
    for (const auto& content : contents) {
        ScratchFolder folder;
        writeBytes(folder.settingsFile(), content);
        // A time stamp far in the past, which any write would move to now.
        const auto marker =
            std::filesystem::last_write_time(folder.settingsFile()) - std::chrono::hours(24 * 1000);
        std::filesystem::last_write_time(folder.settingsFile(), marker);

        saveServerList(folder.settingsFile(), {"10.0.0.5", "10.0.0.9"});

        EXPECT_EQ(std::filesystem::last_write_time(folder.settingsFile()), marker) << visible(content);
        EXPECT_EQ(readBytes(folder.settingsFile()), content);
    }
}

} // namespace
} // namespace quellary
