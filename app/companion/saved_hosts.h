#pragma once

#include <string>
#include <vector>

namespace quellary {

// The hosts to check when none are given: the server list of quellary.ini beside this program,
// each host once, in list order. problem tells, as a usage error, when the settings file cannot
// be found or its list is empty.
struct SavedHosts {
    std::vector<std::string> hosts;
    std::string problem;
};
SavedHosts savedHosts();

} // namespace quellary
