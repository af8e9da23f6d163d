// The one description both faces make the window from: every control once, inside the client
// area, none over another.

#include "app/window/control_table.h"

#include <gtest/gtest.h>

#include <set>

namespace quellary {
namespace {

// Checks the control table for completeness and for a layout in which no two controls cover each
// other. One test collects roles and names in sets and looks each control up again by its role;
// the other holds every place against the client area and against the places after it, using
// overlap(). Its comparisons are strict, so controls that merely touch are apart.
bool overlap(const ControlPlace& a, const ControlPlace& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
        b.top < a.top + a.height;
}

TEST(ControlTable, EveryRoleOnceAndFoundByItsRole)
{
    std::set<ControlRole> roles;
    std::set<std::string> names;
    for (const ControlDescription& control : controlTable()) {
        roles.insert(control.role);
        names.insert(control.name);
        // Comparing addresses also catches a repeated role, since one role cannot lead to two
        // entries.
        EXPECT_EQ(&controlOf(control.role), &control) << control.name;
    }
    EXPECT_EQ(roles.size(), kControlCount);
    EXPECT_EQ(names, (std::set<std::string>{"Memo1", "Button1", "Button3", "ip", "Label1"}));
}

TEST(ControlTable, ControlsLieInsideTheClientAreaAndApart)
{
    const auto& table = controlTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ControlPlace& place = table[i].place;
        SCOPED_TRACE(table[i].name);
        EXPECT_GE(place.left, 0);
        EXPECT_GE(place.top, 0);
        EXPECT_LE(place.left + place.width, kClientWidth);
        EXPECT_LE(place.top + place.height, kClientHeight);
        // Starting at i + 1 tests each pair once and never a control against itself.
        for (std::size_t j = i + 1; j < table.size(); ++j)
            EXPECT_FALSE(overlap(place, table[j].place)) << table[j].name;
    }
}

} // namespace
} // namespace quellary
