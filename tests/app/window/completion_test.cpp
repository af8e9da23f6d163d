// Completion of typed text in the host box, on the items as the face hands them over.

#include "app/window/completion.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quellary {
namespace {

struct CompletionCase {
    const char* name;
    std::vector<std::string> items;
    std::string text; // the field's, with the selection below
    std::size_t selectionStart;
    std::size_t selectionLength;
    std::string typed;
    std::optional<Completion> expected;
};

const std::vector<std::string> kItems{"alpha.example", "alpine", "beta", "127.0.0.1"};

Completion completed(std::size_t item, std::string text, std::size_t selectionStart)
{
    const std::size_t length = text.size() - selectionStart;
    return {item, std::move(text), selectionStart, length};
}

// Names the case in test output.
void PrintTo(const CompletionCase& c, std::ostream* out)
{
    *out << c.name;
}

class CompletionTable : public testing::TestWithParam<CompletionCase> { };

TEST_P(CompletionTable, CompletesOrLeavesTheKeyToTheField)
{
    const CompletionCase& c = GetParam();
    const std::optional<Completion> result =
        completeTyped(c.items, {c.text, c.selectionStart, c.selectionLength}, c.typed);
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (!result)
        return;
    EXPECT_EQ(result->item, c.expected->item);
    EXPECT_EQ(result->text, c.expected->text);
    EXPECT_EQ(result->selectionStart, c.expected->selectionStart);
    EXPECT_EQ(result->selectionLength, c.expected->selectionLength);
}

const CompletionCase kCases[] = {
    CompletionCase{"FirstLetter", kItems, "", 0, 0, "a", completed(0, "alpha.example", 1)},
    CompletionCase{"TypedLetterCaseKept", kItems, "A", 0, 0, "L", completed(0, "ALpha.example", 2)},
    CompletionCase{"FirstItemFromTheTop", {"beta2", "beta"}, "", 0, 0, "b", completed(0, "beta2", 1)},
    // After "alp" completed to alpha.example with "ha.example" selected, "i" replaces it.
    CompletionCase{"LaterItemWhenItAloneBeginsSo", kItems, "alpha.example", 3, 10, "i",
                   completed(1, "alpine", 4)},
    CompletionCase{"WholeItemInOtherCase", kItems, "BET", 0, 0, "A", completed(2, "BETA", 4)},
    CompletionCase{"DigitsAndFullStops", kItems, "127", 0, 0, ".", completed(3, "127.0.0.1", 4)},
    CompletionCase{"NoItemBeginsSo", kItems, "al", 0, 0, "x", std::nullopt},
    CompletionCase{"EmptyList", {}, "", 0, 0, "a", std::nullopt},
    CompletionCase{"TypingOverTheWholeText", kItems, "<ip here>", 0, 9, "b", completed(2, "beta", 1)},
    // Nothing selected: the whole text is the prefix, wherever the caret is.
    CompletionCase{"NothingSelectedWholeTextIsThePrefix", kItems, "be", 0, 0, "t", completed(2, "beta", 3)},
    // What follows a selection inside the text is dropped with it.
    CompletionCase{"SelectionInsideTheText", kItems, "alXYZ", 2, 2, "p", completed(0, "alpha.example", 3)},
    CompletionCase{"SeveralCharactersAtOnce", kItems, "", 0, 0, "alpi", completed(1, "alpine", 4)},
    // Letters beyond ASCII compare as bytes, as the server list's look-up does.
    CompletionCase{"ByteBeyondAsciiSameCase", {"\xC4rger"}, "", 0, 0, "\xC4", completed(0, "\xC4rger", 1)},
    CompletionCase{"ByteBeyondAsciiOtherCase", {"\xC4rger"}, "", 0, 0, "\xE4", std::nullopt}};

INSTANTIATE_TEST_SUITE_P(Cases, CompletionTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CompletionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FirstItemStartingWith, EmptyPrefixIsTheFirstItem)
{
    EXPECT_EQ(firstItemStartingWith(kItems, ""), std::optional<std::size_t>(0));
    EXPECT_EQ(firstItemStartingWith({}, ""), std::nullopt);
}

} // namespace
} // namespace quellary
