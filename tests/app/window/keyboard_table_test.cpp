// The window's keyboard table: Enter and Esc by focus, the default-button border, the focus when
// Status is disabled, and which modifiers type.

#include "app/window/keyboard_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quellary {
namespace {

// The four flags are positional: shift, control, alt, meta. A change in the order of the fields of
// KeyModifiers would silently change the meaning of these constants.
constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{true, false, false, false};
constexpr KeyModifiers kControl{false, true, false, false};
constexpr KeyModifiers kAlt{false, false, true, false};
constexpr KeyModifiers kMeta{false, false, false, true};
// AltGr reaches a Windows program as Control and Alt held together, so it is told from either key
// alone only by both flags being set.
constexpr KeyModifiers kAltGr{false, true, true, false};

// Gives the focus part of a test name. The switch has no default, so a compiler that checks enum
// switches can point out an enumerator without a name; a value outside the enum falls through to
// the empty string.
const char* focusName(FocusTarget focus)
{
    switch (focus) {
    case FocusTarget::Log:
        return "Log";
    case FocusTarget::Status:
        return "Status";
    case FocusTarget::Close:
        return "Close";
    case FocusTarget::HostBox:
        return "HostBox";
    case FocusTarget::Window:
        return "Window";
    }
    return "";
}

// Joins the held modifiers in a fixed order, so equal sets always give equal names: none gives an
// empty string, kAltGr would give "CtrlAlt".
std::string modifiersName(KeyModifiers modifiers)
{
    std::string name;
    name += modifiers.shift ? "Shift" : "";
    name += modifiers.control ? "Ctrl" : "";
    name += modifiers.alt ? "Alt" : "";
    name += modifiers.meta ? "Meta" : "";
    return name;
}

// One row of the table: the first five fields are the arguments of enterOrEscapeAction, the last
// is the answer expected. The rows are filled by position, so the field order matters.
struct KeyCase {
    FocusTarget focus;
    bool listOpen;
    TableKey key;
    KeyModifiers modifiers;
    bool statusEnabled;
    KeyAction action;
};

// Builds the name from the inputs alone: HostBox, open list, Enter, no modifier, Status disabled
// gives "HostBoxListOpen_Enter_StatusDisabled". GoogleTest wants unique names of letters, digits
// and underscores, so two rows with the same inputs are refused even if their actions differ.
std::string caseName(const KeyCase& c)
{
    return std::string(focusName(c.focus)) + (c.listOpen ? "ListOpen" : "") + "_" +
        modifiersName(c.modifiers) + (c.key == TableKey::Enter ? "Enter" : "Escape") +
        (c.statusEnabled ? "" : "_StatusDisabled");
}

// Names the case in test output.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << caseName(c);
}

class EnterAndEscapeTable : public testing::TestWithParam<KeyCase> { };

TEST_P(EnterAndEscapeTable, DoesWhatTheTableSays)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(enterOrEscapeAction(c.focus, c.listOpen, c.key, c.modifiers, c.statusEnabled), c.action);
}

using enum FocusTarget;
using enum TableKey;
using enum KeyAction;

// An open list appears only in HostBox rows. The enumerators stand bare here thanks to the using
// enum declarations above, which must therefore come first.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnterAndEscapeTable,
    testing::Values(KeyCase{Log, false, Enter, kNone, true, Nothing},
                    KeyCase{Log, false, Escape, kNone, true, Nothing},
                    KeyCase{HostBox, false, Enter, kNone, true, ClickStatus},
                    KeyCase{HostBox, false, Escape, kNone, true, ClickClose},
                    KeyCase{HostBox, true, Enter, kNone, true, CloseList},
                    KeyCase{HostBox, true, Escape, kNone, true, CloseList},
                    KeyCase{Status, false, Enter, kNone, true, ClickStatus},
                    KeyCase{Status, false, Escape, kNone, true, ClickClose},
                    KeyCase{Close, false, Enter, kNone, true, ClickClose},
                    KeyCase{Close, false, Escape, kNone, true, ClickClose},
                    KeyCase{Window, false, Enter, kNone, true, ClickStatus},
                    KeyCase{Window, false, Escape, kNone, true, ClickClose},
                    // Enter never clicks a disabled Status; Esc still clicks Close during a run.
                    KeyCase{Window, false, Enter, kNone, false, Nothing},
                    KeyCase{HostBox, false, Enter, kNone, false, Nothing},
                    KeyCase{HostBox, false, Escape, kNone, false, ClickClose},
                    KeyCase{Close, false, Enter, kNone, false, ClickClose},
                    KeyCase{HostBox, true, Enter, kNone, false, CloseList},
                    // With a modifier held, neither key does anything, the open list included.
                    KeyCase{HostBox, false, Enter, kShift, true, Nothing},
                    KeyCase{Status, false, Enter, kControl, true, Nothing},
                    KeyCase{Close, false, Escape, kShift, true, Nothing},
                    KeyCase{Window, false, Enter, kAlt, true, Nothing},
                    KeyCase{Window, false, Escape, kMeta, true, Nothing},
                    KeyCase{HostBox, true, Escape, kControl, true, Nothing}),
    [](const testing::TestParamInfo<KeyCase>& info) { return caseName(info.param); });

// A row for the border: no list state and no modifiers, because defaultButtonFor depends on focus
// and Status alone.
struct DefaultCase {
    FocusTarget focus;
    bool statusEnabled;
    DefaultButton button;
};

std::string caseName(const DefaultCase& c)
{
    return std::string(focusName(c.focus)) + (c.statusEnabled ? "" : "_StatusDisabled");
}

// Names the case in test output.
void PrintTo(const DefaultCase& c, std::ostream* out)
{
    *out << caseName(c);
}

class DefaultButtonTable : public testing::TestWithParam<DefaultCase> { };

TEST_P(DefaultButtonTable, IsTheButtonEnterWouldClick)
{
    const DefaultCase& c = GetParam();
    EXPECT_EQ(defaultButtonFor(c.focus, c.statusEnabled), c.button);
    // The border and the table agree on every focus.
    const KeyAction enter = enterOrEscapeAction(c.focus, false, Enter, kNone, c.statusEnabled);
    // Each comparison holds in both directions, so None also demands that Enter clicks neither
    // button. For Close with Status disabled, Enter gives ClickClose: the first line compares
    // false with false, the second true with true.
    EXPECT_EQ(c.button == DefaultButton::Status, enter == ClickStatus);
    EXPECT_EQ(c.button == DefaultButton::Close, enter == ClickClose);
}

// Disabling Status turns the answer for HostBox and Window from Status to None, while Close keeps
// its border.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultButtonTable,
                         testing::Values(DefaultCase{Log, true, DefaultButton::None},
                                         DefaultCase{Status, true, DefaultButton::Status},
                                         DefaultCase{Close, true, DefaultButton::Close},
                                         DefaultCase{HostBox, true, DefaultButton::Status},
                                         DefaultCase{Window, true, DefaultButton::Status},
                                         DefaultCase{Window, false, DefaultButton::None},
                                         DefaultCase{HostBox, false, DefaultButton::None},
                                         DefaultCase{Close, false, DefaultButton::Close}),
                         [](const testing::TestParamInfo<DefaultCase>& info) {
                             // Without this function GoogleTest would number the cases instead of
                             // naming them.
                             return caseName(info.param);
                         });

// Together the two checks cover the five focus targets that focusName knows.
TEST(DisablingStatus, MovesTheFocusOnlyWhenStatusHasIt)
{
    EXPECT_TRUE(disablingStatusMovesFocus(Status));
    for (FocusTarget other : {Log, Close, HostBox, Window})
        EXPECT_FALSE(disablingStatusMovesFocus(other));
}

TEST(ModifiersTypeText, ControlOrAltAloneDoNotTypeAltGrDoes)
{
    EXPECT_TRUE(modifiersTypeText(kNone));
    EXPECT_TRUE(modifiersTypeText(kShift));
    // This line rules out a simple test that rejects any Control or Alt: AltGr has both set, yet
    // types characters on many keyboard layouts.
    EXPECT_TRUE(modifiersTypeText(kAltGr));
    EXPECT_FALSE(modifiersTypeText(kControl));
    EXPECT_FALSE(modifiersTypeText(kAlt));
    EXPECT_FALSE(modifiersTypeText(kMeta));
}

} // namespace
} // namespace quellary
