/*
 * Checks the helpers that compare, lower, look up and trim text byte by byte. Letter case is
 * ignored for A to Z only, whatever the locale or encoding, and zero bytes count as ordinary
 * content. Trimming is held to spaces and tabs.
 */
#include "text/blanks.h"
#include "text/letter_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellary {
namespace {

struct CaseCompare {
    std::string a;
    std::string b;
    bool equal;
};

TEST(EqualsIgnoringCase, ComparesWholeTextsLettersWithoutCase)
{
    // '@' and '`' differ only in bit 0x20, just as 'A' and 'a' do, and so do '[' and '{'. Folding
    // by that bit without a range check would call them equal.
    const CaseCompare cases[] = {
        {"localhost", "LOCALHOST", true},
        {"Login.Example.Com", "login.example.COM", true},
        {"10.0.0.5", "10.0.0.5", true},
        {"", "", true},
        {"host", "host ", false},
        {"host", "hos", false},
        {"", "a", false},
        {"a-b", "a_b", false},
        // Only letters fold: '@' and '`' sit one before 'A' and 'a'; '[' and '{' one after 'Z' and 'z'.
        {"@", "`", false},
        {"[", "{", false},
        // Bytes beyond ASCII are compared as they are.
        {"\xC3\xA9", "\xC3\x89", false},
        {"caf\xE9", "CAF\xE9", true},
        {"\xC9", "\xE9", false},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("a\0b", 3), "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
        // The other order too, so that a shorter first text is tried as well as a shorter second.
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

TEST(LowerAsciiText, LowersOnlyAsciiCapitals)
{
    EXPECT_EQ(lowerAsciiText("Login.EXAMPLE@[Z]`{a}"), "login.example@[z]`{a}");
    // Capital E with acute, once as UTF-8 and once as a single Latin-1 byte: both must stay.
    EXPECT_EQ(lowerAsciiText("\xC3\x89\xC9"), "\xC3\x89\xC9");
    EXPECT_EQ(lowerAsciiText(std::string("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(lowerAsciiText(""), "");
}

TEST(ContainsIgnoringCase, FindsAWholeEntryInAnyCase)
{
    // The empty entry is there so that looking up "" succeeds by matching it; in an empty list the
    // same search fails.
    const std::vector<std::string> list = {"Login.Example", "10.0.0.5", ""};
    EXPECT_TRUE(containsIgnoringCase(list, "login.example"));
    EXPECT_TRUE(containsIgnoringCase(list, "LOGIN.EXAMPLE"));
    EXPECT_TRUE(containsIgnoringCase(list, "10.0.0.5"));
    EXPECT_TRUE(containsIgnoringCase(list, ""));
    EXPECT_FALSE(containsIgnoringCase(list, "login.example "));
    EXPECT_FALSE(containsIgnoringCase(list, "10.0.0"));
    EXPECT_FALSE(containsIgnoringCase({}, ""));
}

TEST(TrimBlanks, DropsSpacesAndTabsAtBothEndsOnly)
{
    EXPECT_EQ(trimBlanks("  \ta b\t "), "a b");
    EXPECT_EQ(trimBlanks("a"), "a");
    EXPECT_EQ(trimBlanks(" \t "), "");
    EXPECT_EQ(trimBlanks(""), "");
    // Line ends are not blanks.
    EXPECT_EQ(trimBlanks("\ra\n"), "\ra\n");
}

} // namespace
} // namespace quellary
