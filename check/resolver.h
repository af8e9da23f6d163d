#pragma once

#include "check/host_address.h"

#include <memory>
#include <string>
#include <boost/system/error_code.hpp>
#include <vector>

namespace quellary {

// Turns a host name into IPv4 addresses, for a caller that brings its own (tests do). Blocking:
// it runs on one of a few lookup threads. On failure it returns no address and sets error (Asio's
// netdb errors, or the system's). Without one, the checks use the system's lookups (on Linux
// c-ares, on the checks' own loop).
class Resolver {
public:
    virtual ~Resolver() = default;
    virtual std::vector<Ipv4Address> resolve(const std::string& hostName, boost::system::error_code& error) = 0;
};

// The system's resolver (getaddrinfo), IPv4 only, as a blocking Resolver.
std::shared_ptr<Resolver> systemResolver();

} // namespace quellary
