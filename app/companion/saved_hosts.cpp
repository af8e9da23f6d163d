/*
 * Loads the saved server list and, only when it comes back empty, works out which usage error to
 * report. Of the result's two members, exactly one is filled on return.
 */
#include "app/companion/saved_hosts.h"

#include "serverlist/path_text.h"
#include "serverlist/server_list_file.h"
#include "serverlist/settings_path.h"

#include <exception>
#include <filesystem>
#include <optional>

namespace quellary {

SavedHosts savedHosts()
{
    SavedHosts saved;
    std::filesystem::path settingsFile;
    try {
        settingsFile = settingsFilePath();
    } catch (const std::exception& error) {
        saved.problem = std::string("cannot find the settings file: ") + error.what();
        return saved;
    }
    saved.hosts = loadServerList(settingsFile);
    if (!saved.hosts.empty())
        return saved;
    // Asked only after the list came back empty. The answer is appended straight after the path,
    // so it has to read as the rest of that sentence.
    if (const std::optional<std::string> problem = settingsFileProblem(settingsFile))
        saved.problem = "no HOST given and the settings file " + pathText(settingsFile) + " " + *problem;
    else
        saved.problem = "no HOST given and the server list in " + pathText(settingsFile) + " is empty";
    return saved;
}

} // namespace quellary
