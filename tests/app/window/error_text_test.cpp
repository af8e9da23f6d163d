// The error box's text with its full-stop rule, and what Ctrl+C copies from a message box.

#include "app/window/error_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quellary {
namespace {

struct FullStopCase {
    const char* name;
    std::string message;
    std::string text;
};

// Names the case in test output.
void PrintTo(const FullStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class FullStopTable : public testing::TestWithParam<FullStopCase> { };

TEST_P(FullStopTable, AddsAFullStopAfterWhatSortsAfterIt)
{
    EXPECT_EQ(errorBoxText(GetParam().message), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullStopTable,
    testing::Values(FullStopCase{"Empty", "", ""},
                    FullStopCase{"Letter", "Unable to insert a line", "Unable to insert a line."},
                    FullStopCase{"Path", "Unable to write to /srv/q/quellary.ini",
                                 "Unable to write to /srv/q/quellary.ini."},
                    FullStopCase{"Digit", "port 9", "port 9."}, FullStopCase{"FullStop", "done.", "done."},
                    FullStopCase{"Exclamation", "stop!", "stop!"}, FullStopCase{"Parenthesis", "(x)", "(x)"},
                    FullStopCase{"Blank", "trailing ", "trailing "},
                    // The hyphen sorts just before the full stop, the slash just after it.
                    FullStopCase{"Hyphen", "a-", "a-"}, FullStopCase{"Slash", "a/", "a/."},
                    FullStopCase{"LineBreak", "line\r\n", "line\r\n"},
                    // A byte beyond ASCII sorts after the full stop as an unsigned byte.
                    FullStopCase{"ByteBeyondAscii", "caf\xE9", "caf\xE9."}),
    [](const testing::TestParamInfo<FullStopCase>& info) { return std::string(info.param.name); });

TEST(MessageBoxCopyText, LaidOutAsWindowsCopiesIt)
{
    EXPECT_EQ(messageBoxCopyText("Quellary", "Unable to insert a line.", {"OK"}, "\r\n"),
              "---------------------------\r\n"
              "Quellary\r\n"
              "---------------------------\r\n"
              "Unable to insert a line.\r\n"
              "---------------------------\r\n"
              "OK   \r\n"
              "---------------------------\r\n");
    EXPECT_EQ(messageBoxCopyText("T", "x", {"Yes", "No"}, "\n"),
              "---------------------------\nT\n---------------------------\nx\n"
              "---------------------------\nYes   No   \n---------------------------\n");
}

} // namespace
} // namespace quellary
