// quellary without a display: it says so in one line, names the companion and exits with 1
// instead of Qt's abort. The rule that finds a missing display, and the program itself.

#include "app/window/qt/display_check.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quellary {
namespace {

using testkit::linesOf;
using testkit::runShellCommand;
using testkit::ScratchFolder;
using testkit::shellQuoted;

// Both the table cases and the run of the real program compare against this whole text, so a
// change in the program's wording has to be made here too.
const std::string kMissing = "quellary: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY "
                             "names one; without one, use "
                             "quellary-check HOST";

// One row of the table: a variable absent from environment counts as unset, arguments leaves out
// the program name, and missing tells whether kMissing or no message is expected.
struct DisplayCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;
    bool missing;
};

// Names the case in test output.
void PrintTo(const DisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class MissingDisplayTable : public testing::TestWithParam<DisplayCase> { };

TEST_P(MissingDisplayTable, FindsAMissingDisplayOnlyWhereQtWouldNeedOne)
{
    const DisplayCase& c = GetParam();
    // Stands in for the real environment, so the cases don't depend on the machine's own display.
    // An unset variable reads as an empty string, which makes NothingSet and EmptyDisplay look
    // alike to the rule.
    const auto environment = [&c](const char* name) {
        const auto value = c.environment.find(name);
        return value == c.environment.end() ? std::string() : value->second;
    };
    // The program name takes the first place, as in argv, so a case's own arguments start at index
    // 1.
    std::vector<std::string> arguments{"quellary"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const std::optional<std::string> message = missingDisplayMessage(environment, arguments);
    // Where no display is missing, the result must be nullopt; an empty message would fail.
    EXPECT_EQ(message, c.missing ? std::optional<std::string>(kMissing) : std::nullopt);
}

// In a list split by semicolons, one platform that needs no display is enough: "xcb;offscreen"
// passes, "wayland-egl;xcb" does not. A platform argument outranks QT_QPA_PLATFORM. The last
// lambda puts each name into the test's name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingDisplayTable,
    testing::Values(DisplayCase{"NothingSet", {}, {}, true},
                    DisplayCase{"EmptyDisplay", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, true},
                    DisplayCase{"XDisplay", {{"DISPLAY", ":0"}}, {}, false},
                    DisplayCase{"WaylandDisplay", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
                    DisplayCase{"XcbAskedFor", {{"QT_QPA_PLATFORM", "xcb"}}, {}, true},
                    DisplayCase{"WaylandThenXcb", {{"QT_QPA_PLATFORM", "wayland-egl;xcb"}}, {}, true},
                    DisplayCase{"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
                    DisplayCase{"VncWithOptions", {{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, {}, false},
                    DisplayCase{"XcbElseOffscreen", {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, false},
                    DisplayCase{"PlatformArgument", {}, {"-platform", "offscreen"}, false},
                    DisplayCase{"PlatformArgumentOverEnvironment",
                                {{"QT_QPA_PLATFORM", "offscreen"}},
                                {"--platform", "xcb"},
                                true},
                    DisplayCase{"PlatformArgumentWithoutName", {}, {"-platform"}, true}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

// The program, started as from a terminal with display as its environment's display settings.
testkit::ProgramRun startWindow(const std::string& display, const ScratchFolder& scratch)
{
    // The three variables are removed first, so the caller's session can't leak in; display then
    // goes in unquoted as a NAME=value word for env, or adds nothing when empty.
    return runShellCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display + " " +
                               shellQuoted(QUELLARY_WINDOW_PROGRAM),
                           scratch.path());
}

TEST(WindowWithoutDisplay, SaysSoInOneLineAndExitsWithOne)
{
    ScratchFolder scratch;
    const testkit::ProgramRun run = startWindow("", scratch);
    // A shell reports death by a signal as 128 plus its number, and SIGABRT is 6.
    EXPECT_EQ(run.exitCode, 1) << "an abort would be 134";
    EXPECT_EQ(linesOf(run.err), std::vector<std::string>{kMissing});
    EXPECT_EQ(run.out, "");
}

TEST(WindowWithoutDisplay, ADisplayThatCannotBeReachedEndsWithoutAbortToo)
{
    ScratchFolder scratch;
    // No display can have this name, so nothing is reached and no server is needed.
    const testkit::ProgramRun run = startWindow("DISPLAY=no-such-display", scratch);
    EXPECT_EQ(run.exitCode, 1) << "an abort would be 134";
    const std::vector<std::string> lines = linesOf(run.err);
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared, which leaves room for Qt's own messages before it.
    EXPECT_EQ(lines.back(),
              "quellary: the window could not open on the display; without one, use quellary-check HOST");
}

} // namespace
} // namespace quellary
