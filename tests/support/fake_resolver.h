#pragma once

#include "check/resolver.h"

#include <boost/asio/error.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quellary::testkit {

// A resolver that knows a few names and remembers what it was asked. Lookups may run on several
// threads at once; read asked once they have ended.
class FakeResolver : public Resolver {
public:
    std::map<std::string, std::vector<Ipv4Address>> names;
    boost::system::error_code failure = boost::asio::error::host_not_found;
    std::vector<std::string> asked;

    std::vector<Ipv4Address> resolve(const std::string& hostName, boost::system::error_code& error) override
    {
        {
            std::lock_guard lock(m_askedMutex);
            asked.push_back(hostName);
        }
        const auto found = names.find(hostName);
        if (found == names.end()) {
            error = failure;
            return {};
        }
        error.clear();
        return found->second;
    }

private:
    std::mutex m_askedMutex;
};

} // namespace quellary::testkit
