#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quellary::testkit {

// An HTTP answer as a test reads it; status 0 when none came.
struct Fetched {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    std::string header(const std::string& lowerCaseName) const
    {
        const auto found = headers.find(lowerCaseName);
        return found == headers.end() ? std::string() : found->second;
    }
};

// GET target from address:port on a connection of its own, with extra headers, waiting up to
// 10 s for the whole answer.
Fetched fetch(const std::string& address, int port, const std::string& target,
              const std::vector<std::pair<std::string, std::string>>& headers = {});

} // namespace quellary::testkit
