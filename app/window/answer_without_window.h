#pragma once

#include "app/version.h"
#include "serverlist/path_text.h"
#include "serverlist/settings_path.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace quellary {

// What the window program prints for "--version" or "--help", its only arguments, without
// opening a window or needing a display, so that scripts and package checks can ask; none for
// anything else, which goes to the window (and the toolkit's own options). The help names the
// settings file of this copy.
inline std::optional<std::string> answerWithoutWindow(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        return std::nullopt;
    if (arguments[1] == "--version")
        return std::string("quellary ") + kFileVersion + "\n";
    if (arguments[1] != "--help")
        return std::nullopt;
    std::string help = "Usage: quellary [--version | --help]\n"
                       "Opens the Quellary window, which tells whether a Lineage II server host is up.\n";
    try {
        help += "The hosts checked are kept in " + pathText(settingsFilePath()) + ".\n";
    } catch (const std::exception&) {
        // The window tells when it starts.
    }
    return help;
}

} // namespace quellary
