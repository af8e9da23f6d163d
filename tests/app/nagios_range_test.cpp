// Threshold ranges as monitoring plugins take them.

#include "app/companion/nagios_range.h"

#include <gtest/gtest.h>

#include <limits>

namespace quellary {
namespace {

// Checks the parser and the breach test of threshold ranges together: a table gives, for each
// range text, values that must raise the alarm and values that must not, and a second list holds
// texts the parser must refuse. Both ends belong to the range, so 10:20 lets 10 and 20 pass while
// @10:20 is breached by them.
struct Case {
    const char* text;
    std::vector<double> breaching;
    std::vector<double> within;
};

TEST(NagiosRange, BreachedOutsideOrWithAtInside)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // A lone number starts at 0, so "10" is breached by -0.5; "~" opens the lower end.
    const std::vector<Case> cases = {
        {"10", {-0.5, 10.001, infinity}, {0, 5, 10}},
        {"0.25", {0.2501}, {0, 0.25}},
        {"10:", {9.99, -1}, {10, 1e9}},
        {"~:10", {10.5}, {-1e9, 10}},
        {"10:20", {9, 21}, {10, 15, 20}},
        {"-5:-1", {0, -6}, {-5, -1}},
        {"@10:20", {10, 15, 20}, {9, 21}},
        {"@5", {0, 5}, {-1, 5.5}},
        {"@~:2", {-100, 2}, {2.5}},
        {"~:", {}, {-1e9, 1e9}},
        {"5:5", {4.99, 5.01}, {5}},
    };
    for (const Case& c : cases) {
        const std::optional<NagiosRange> range = parseNagiosRange(c.text);
        ASSERT_TRUE(range) << c.text;
        EXPECT_EQ(range->text, c.text);
        for (double value : c.breaching)
            EXPECT_TRUE(range->breachedBy(value)) << c.text << " " << value;
        for (double value : c.within)
            EXPECT_FALSE(range->breachedBy(value)) << c.text << " " << value;
    }
}

TEST(NagiosRange, RejectsWhatIsNotARange)
{
    // "-10" fails where "-5:-1" passes: read as 0 to -10, it would end before it starts, like
    // "20:10".
    for (const char* text :
         {"",    "@",     ":",  "@:", "~",  "abc", "1e3",    "inf", "nan",   "20:10", "-10", "10:x", "1..2",
          "--1", "1.2.3", " 5", "5 ", "+5", "5s",  "10::20", "~:~", "1:2:3", "@@1",   ":10", "@:5"}) {
        EXPECT_FALSE(parseNagiosRange(text)) << "'" << text << "'";
    }
}

} // namespace
} // namespace quellary
