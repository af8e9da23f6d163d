/*
 * Exercises the two ways of keeping a server list free of repeats: adding one text at a time, and
 * filtering a whole list at once. Both ignore letter case, keep the first spelling and its place,
 * and treat an empty text or one with a trailing space as a text of its own. The last test ties
 * them together by sending one long list through both.
 */
#include "serverlist/server_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace quellary {
namespace {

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

// Many entries, a third of them repeats in other letter case, against the one-by-one rule.
TEST(WithoutRepeats, AgreesWithAppendingEachUniquelyOnALongList)
{
    std::vector<std::string> list;
    for (int i = 0; i < 6000; ++i) {
        std::string host = "Host-" + std::to_string(i % 4000) + ".Example";
        // From 4000 on, i % 4000 starts again at 0, so these 2000 entries repeat Host-0 to
        // Host-1999, in upper case for even i and lower case for odd i.
        if (i >= 4000) {
            for (char& c : host)
                c = static_cast<char>(i % 2 == 0 ? std::toupper(static_cast<unsigned char>(c))
                                                 : std::tolower(static_cast<unsigned char>(c)));
        }
        list.push_back(host);
    }
    list.push_back("");
    list.push_back("");
    std::vector<std::string> expected;
    for (const std::string& entry : list)
        appendUnique(expected, entry);

    EXPECT_EQ(withoutRepeats(list), expected);
    // 4000 different hosts and one empty text; the second empty text is a repeat.
    EXPECT_EQ(expected.size(), 4001u);
}

} // namespace
} // namespace quellary
