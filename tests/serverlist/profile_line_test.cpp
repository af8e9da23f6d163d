#include "serverlist/profile_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quellary {
namespace {

// Each line as its text and its line end, so a test names what it expects plainly.
std::vector<std::string> linesWithEnds(std::string_view bytes)
{
    std::vector<std::string> lines;
    ProfileLineReader reader(bytes);
    ProfileLine line;
    while (reader.next(line)) {
        lines.push_back(std::string(bytes.substr(line.begin, line.end - line.begin)) + "|" +
                        std::string(bytes.substr(line.end, line.next - line.end)));
        if (lines.size() > bytes.size() + 1) {
            ADD_FAILURE() << "the reader does not advance";
            break;
        }
    }
    return lines;
}

TEST(ProfileLineReader, SplitsAtEveryKindOfLineEnd)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(linesWithEnds(""), Lines{});
    EXPECT_EQ(linesWithEnds("a"), Lines{"a|"});
    EXPECT_EQ(linesWithEnds("a\r\nb\nc\rd"), (Lines{"a|\r\n", "b|\n", "c|\r", "d|"}));
    // A CR before a CR LF, and an LF before a CR, are line ends of their own.
    EXPECT_EQ(linesWithEnds("a\r\r\nb\n\rc"), (Lines{"a|\r", "|\r\n", "b|\n", "|\r", "c|"}));
    EXPECT_EQ(linesWithEnds("\n\n"), (Lines{"|\n", "|\n"}));
    EXPECT_EQ(linesWithEnds("a\r"), (Lines{"a|\r"}));
    EXPECT_EQ(linesWithEnds("\xEF\xBB\xBFx=1\r\n"), (Lines{"x=1|\r\n"}));
    EXPECT_EQ(linesWithEnds(std::string_view("a\0b\nc", 5)), (Lines{std::string("a\0b|\n", 5), "c|"}));
}

TEST(LineCountHint, CountsLineFeedsPlusOne)
{
    EXPECT_EQ(lineCountHint(""), 1u);
    EXPECT_EQ(lineCountHint("a"), 1u);
    EXPECT_EQ(lineCountHint("a\nb\n"), 3u);
    EXPECT_EQ(lineCountHint("\r\r"), 1u);
    EXPECT_EQ(lineCountHint(std::string(5000, '\n')), 5001u);
}

} // namespace
} // namespace quellary
