#pragma once

#include "check/resolver.h"

#include <asio/error.hpp>

#include <map>
#include <string>
#include <vector>

namespace quellary::testkit {

// A resolver that knows a few names and remembers what it was asked.
class FakeResolver : public Resolver {
public:
    std::map<std::string, std::vector<Ipv4Address>> names;
    std::error_code failure = asio::error::host_not_found;
    std::vector<std::string> asked;

    std::vector<Ipv4Address> resolve(const std::string& hostName, std::error_code& error) override
    {
        asked.push_back(hostName);
        const auto found = names.find(hostName);
        if (found == names.end()) {
            error = failure;
            return {};
        }
        error.clear();
        return found->second;
    }
};

} // namespace quellary::testkit
