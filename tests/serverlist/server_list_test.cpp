#include "serverlist/server_list.h"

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
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("a\0b", 3), "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

TEST(AppendUnique, AppendsOnlyTextsNotPresentInAnyCase)
{
    std::vector<std::string> list;
    struct Step {
        std::string text;
        bool appended;
    };
    const Step steps[] = {
        {"Login.Example", true},
        {"login.example", false},
        {"10.0.0.5", true},
        {"LOGIN.EXAMPLE", false},
        {"10.0.0.5 ", true},
        {"", true},
        {"", false},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(appendUnique(list, step.text), step.appended) << '"' << step.text << '"';
    }
    // The first spelling stays; later ones of other case are not kept.
    EXPECT_EQ(list, (std::vector<std::string>{"Login.Example", "10.0.0.5", "10.0.0.5 ", ""}));
}

TEST(WithoutRepeats, KeepsTheFirstSpellingOfEachTextInOrder)
{
    const std::vector<std::string> loaded = {"Host", "10.0.0.5",  "HOST", "host ",
                                             "",     "127.0.0.1", "",     "10.0.0.5"};
    EXPECT_EQ(withoutRepeats(loaded),
              (std::vector<std::string>{"Host", "10.0.0.5", "host ", "", "127.0.0.1"}));
    EXPECT_TRUE(withoutRepeats({}).empty());
}

} // namespace
} // namespace quellary
