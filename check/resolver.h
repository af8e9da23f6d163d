#pragma once

#include "check/host_address.h"

#include <memory>
#include <string>
#include <boost/system/error_code.hpp>
#include <vector>

namespace quellary {

// Turns a host name into IPv4 addresses. Blocking; the TCP client calls it off the waiting
// thread. On failure it returns no address and sets error (Asio's netdb errors, or the system's).
class Resolver {
public:
    virtual ~Resolver() = default;
    virtual std::vector<Ipv4Address> resolve(const std::string& hostName, boost::system::error_code& error) = 0;
};

// The system's resolver, IPv4 only.
std::shared_ptr<Resolver> systemResolver();

} // namespace quellary
