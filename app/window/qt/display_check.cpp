/*
 * Decides from the environment and the arguments, before any Qt object exists, whether to refuse
 * to start for want of a display, and words the two messages for that. A named display settles it
 * at once; otherwise the list of platforms asked for is split and each name tested.
 */
#include "app/window/qt/display_check.h"

#include <algorithm>
#include <string_view>

namespace quellary {
namespace {

constexpr std::string_view kWithoutDisplay = "; without one, use quellary-check HOST";

// The platforms asked for, as Qt reads them: the argument after "-platform" (or "--platform"),
// else QT_QPA_PLATFORM; each name without its ":options".
std::vector<std::string> platformsAskedFor(const EnvironmentLookup& environment,
                                           const std::vector<std::string>& arguments)
{
    std::string platformList;
    const auto option = std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
        return a == "-platform" || a == "--platform";
    });
    // A "-platform" that comes last has no value to read, so the environment variable decides, as
    // it does without the option.
    if (option != arguments.end() && option + 1 != arguments.end())
        platformList = *(option + 1);
    else
        platformList = environment("QT_QPA_PLATFORM");

    std::vector<std::string> names;
    std::size_t start = 0;
    // "xcb:a=1;;offscreen" gives xcb and offscreen, the empty entry being dropped. The last entry
    // has no ';', so end is clamped to the size and start becomes size + 1, which ends the loop.
    // An empty list takes one pass and names nothing.
    while (start <= platformList.size()) {
        const std::size_t end = std::min(platformList.find(';', start), platformList.size());
        const std::string entry = platformList.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

bool drawsOnADisplay(const std::string& platform)
{
    return platform == "xcb" || platform.starts_with("wayland");
}

} // namespace

std::optional<std::string> missingDisplayMessage(const EnvironmentLookup& environment,
                                                 const std::vector<std::string>& arguments)
{
    if (!environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty())
        return std::nullopt;
    // One platform that needs no display is enough to go on without a message; an empty list
    // passes all_of and so gets the message.
    const std::vector<std::string> platforms = platformsAskedFor(environment, arguments);
    // None named: Qt picks X or Wayland.
    if (!std::all_of(platforms.begin(), platforms.end(), drawsOnADisplay))
        return std::nullopt;
    return "quellary: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY names one" +
        std::string(kWithoutDisplay);
}

std::string unusableDisplayMessage()
{
    return "quellary: the window could not open on the display" + std::string(kWithoutDisplay);
}

} // namespace quellary
