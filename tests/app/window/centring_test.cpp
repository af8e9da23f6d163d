// Where the window first shows on the primary screen.

#include "app/window/centring.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quellary {
namespace {

struct CentringCase {
    ScreenRect screen;
    int outerWidth;
    int outerHeight;
    int left;
    int top;
};

std::string caseName(const CentringCase& c)
{
    auto number = [](int n) { return (n < 0 ? "minus" : "") + std::to_string(n < 0 ? -n : n); };
    return "Screen" + number(c.screen.left) + "_" + number(c.screen.top) + "_" +
        std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height);
}

// Names the case in test output.
void PrintTo(const CentringCase& c, std::ostream* out)
{
    *out << caseName(c);
}

class CentringTable : public testing::TestWithParam<CentringCase> { };

TEST_P(CentringTable, HalfOfTheLeftoverRoundedDownNeverBelowTheScreen)
{
    const CentringCase& c = GetParam();
    const ScreenPoint corner = centredOn(c.screen, c.outerWidth, c.outerHeight);
    EXPECT_EQ(corner.left, c.left);
    EXPECT_EQ(corner.top, c.top);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CentringTable,
    testing::Values(CentringCase{{0, 0, 1280, 1024}, 451, 313, 414, 355},
                    // An odd leftover rounds down.
                    CentringCase{{0, 0, 1024, 768}, 451, 313, 286, 227},
                    CentringCase{{0, 0, 451, 313}, 451, 313, 0, 0},
                    // A screen smaller than the window: its corner, not above or left of it.
                    CentringCase{{0, 0, 400, 300}, 451, 313, 0, 0},
                    CentringCase{{0, 0, 1280, 200}, 451, 313, 414, 0},
                    // A primary screen that does not start at the desktop's origin.
                    CentringCase{{1920, 0, 1280, 1024}, 451, 313, 2334, 355},
                    CentringCase{{-1280, -100, 1280, 1024}, 451, 313, -866, 255}),
    [](const testing::TestParamInfo<CentringCase>& info) { return caseName(info.param); });

} // namespace
} // namespace quellary
