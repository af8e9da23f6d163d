/*
 * Runs emptyOptionValueProblem over a table of command lines, with --allow as the one option that
 * takes a comma-separated list. Each case expects either no problem or a message that contains the
 * given part.
 */
#include "text/empty_option_value.h"

#include <gtest/gtest.h>

#include <vector>

namespace quellary {
namespace {

TEST(EmptyOptionValue, NamesTheEmptyValueOrItemInsteadOfTheNextOption)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string problemPart; // empty: no problem
    };
    // A last "--allow" without any value is no problem here, nor is anything after "--".
    // "--allow=" counts as an empty value, but a separate empty argument after "--allow" as an
    // empty item.
    const std::vector<Case> cases = {
        {{}, ""},
        {{"--allow=10.0.0.0/8,login.example.org", "--max-concurrent", "8"}, ""},
        {{"--allow", "a,b", "--format=jsonl", "-j", "2"}, ""},
        {{"--allow"}, ""},
        {{"--", "--allow=,", "--format="}, ""},
        {{"--allow=,", "--web.listen-address=:9100"},
         "--allow: an empty item in the comma-separated list \",\""},
        {{"--allow", ",", "--max-concurrent", "8"}, "--allow: an empty item"},
        {{"--allow=a,,b"}, "--allow: an empty item in the comma-separated list \"a,,b\""},
        {{"--allow=a,"}, "--allow: an empty item"},
        {{"--allow", ""}, "--allow: an empty item"},
        {{"--format=", "--jobs", "2"}, "--format has an empty value"},
        {{"-j", "2", "--allow="}, "--allow has an empty value"},
    };
    const std::vector<std::string_view> listOptions = {"--allow"};
    for (const Case& c : cases) {
        const std::optional<std::string> problem = emptyOptionValueProblem(c.arguments, listOptions);
        const std::string shown = ::testing::PrintToString(c.arguments);
        if (c.problemPart.empty()) {
            // The message is built only when the check fails, so *problem is not read when there
            // is none.
            EXPECT_FALSE(problem) << shown << ": " << *problem;
        } else {
            // Must be ASSERT: the next check reads *problem.
            ASSERT_TRUE(problem) << shown;
            EXPECT_NE(problem->find(c.problemPart), std::string::npos) << shown << ": " << *problem;
        }
    }
}

} // namespace
} // namespace quellary
