#include "app/status/alert_messages.h"

#include <gtest/gtest.h>

namespace quellary::status {
namespace {

TEST(CombinedMessage, NamesTheFirstTitlesTellsEveryBodyAndTakesTheGravestType)
{
    struct Case {
        const char* what;
        std::vector<AlertMessage> messages;
        AlertMessage combined;
    };
    const std::vector<Case> cases{
        {"one stays itself", {{"A is down", "a", "failure", "a"}}, {"A is down", "a", "failure", "a"}},
        {"a failure outweighs a recovery",
         {{"A is up again", "a", "success", "a"}, {"B is down", "b", "failure", "b"}},
         {"A is up again, B is down", "a\nb", "failure", ""}},
        {"a warning outweighs information",
         {{"A", "a", "info", ""}, {"B", "b", "warning", ""}, {"C", "c", "success", ""}},
         {"A, B, C", "a\nb\nc", "warning", ""}},
        {"beyond three titles, a count",
         {{"A", "a", "success", ""}, {"B", "b", "success", ""}, {"C", "c", "success", ""}, {"D", "d", "info", ""},
          {"E", "e", "success", ""}},
         {"A, B, C and 2 more", "a\nb\nc\nd\ne", "info", ""}},
    };
    for (const Case& c : cases) {
        const AlertMessage combined = combinedMessage(c.messages);
        EXPECT_EQ(combined.title, c.combined.title) << c.what;
        EXPECT_EQ(combined.body, c.combined.body) << c.what;
        EXPECT_EQ(combined.type, c.combined.type) << c.what;
        EXPECT_EQ(combined.about, c.combined.about) << c.what;
    }
}

} // namespace
} // namespace quellary::status
