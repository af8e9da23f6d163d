// Host texts made valid UTF-8 for the formats that carry only UTF-8.

#include "report/utf8_text.h"

#include <gtest/gtest.h>

namespace quellary {
namespace {

// U+FFFD as its three UTF-8 bytes, so a single stray byte grows the text by two.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The replacement goes in per byte, not per broken sequence: E2 82 before "z" lacks its third byte
// and gives two replacements, while the "z" that broke it off is kept.
TEST(ValidUtf8, KeepsValidTextAndReplacesEachStrayByte)
{
    struct Case {
        std::string text;
        std::string valid;
    };
    const std::string r = kReplacement;
    // The long valid row holds the first and last code point of each encoded length and both
    // neighbours of the surrogates, U+D7FF and U+E000; the overlong, surrogate and F4 90 rows lie
    // one step outside those bounds.
    const std::vector<Case> cases = {
        {"", ""},
        {"10.0.0.5", "10.0.0.5"},
        {std::string("nul\0ctl\x01\x7f", 9), std::string("nul\0ctl\x01\x7f", 9)},
        {"\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 "
         "\xF4\x8F\xBF\xBF",
         "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 "
         "\xF4\x8F\xBF\xBF"},
        {"\x80", r},
        {"\xBF\xBF", r + r},
        {"\xC0\x80", r + r},                 // overlong NUL
        {"\xC1\xBF", r + r},                 // overlong
        {"\xE0\x9F\xBF", r + r + r},         // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},         // surrogate
        {"\xF0\x8F\xBF\xBF", r + r + r + r}, // overlong four-byte form
        {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
        {"\xF5\x80\x80\x80", r + r + r + r},
        {"\xFF", r},
        {"a\xC3", "a" + r},         // cut at the end
        {"\xE2\x82z", r + r + "z"}, // cut in the middle
        {"\xC3\xA9\xC3", "\xC3\xA9" + r},
        {"\xEF\xF0\xE8", r + r + r}, // code page 1251
    };
    for (const Case& c : cases)
        EXPECT_EQ(validUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

TEST(Utf8WithByteEscapes, WritesOutEachStrayByteSoNamesStayApart)
{
    EXPECT_EQ(utf8WithByteEscapes("caf\xC3\xA9.org"), "caf\xC3\xA9.org");
    // In the raw string each backslash is a plain character, so three stray bytes become twelve
    // ASCII ones.
    EXPECT_EQ(utf8WithByteEscapes("\xEF\xF0\xE8"), R"(\xEF\xF0\xE8)");
    EXPECT_EQ(utf8WithByteEscapes("a\xC3"), R"(a\xC3)");
    // The line feed is valid UTF-8 and passes through unescaped.
    EXPECT_EQ(utf8WithByteEscapes("\xE2\x82z\x0a"), "\\xE2\\x82z\n");
    // With validUtf8 both names would turn into the same three replacements.
    EXPECT_NE(utf8WithByteEscapes("\xEF\xF0\xE8"), utf8WithByteEscapes("\xEC\xEE\xE9"));
}

} // namespace
} // namespace quellary
