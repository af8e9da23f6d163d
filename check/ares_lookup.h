#pragma once

// Name lookups through c-ares on the caller's event loop: no thread of their own. Not on Windows.

#include "check/host_address.h"

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <functional>
#include <string>
#include <vector>

namespace quellary {

// Looks hostName up as the system would (its hosts file first, then the name servers of its
// resolv.conf, with their time-outs and attempts), IPv4 only. The name servers' sockets are
// watched by io, so any number of lookups may be in flight on one thread. A name in the hosts
// file is answered at once, without a socket. done runs once, from io, with the addresses or
// Asio's netdb error, unless the returned function is called first: it ends the lookup, closing
// its sockets, and done never runs. Call both only from io.
std::function<void()> lookUpWithAres(boost::asio::io_context& io, const std::string& hostName,
                                     std::function<void(std::vector<Ipv4Address>, boost::system::error_code)> done);

} // namespace quellary
