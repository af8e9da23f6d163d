#pragma once

#include <string>
#include <string_view>

namespace quellary {

// A request target as the handler sees it: an absolute-form target ("http://host:80/path?q",
// as proxies send it) becomes its path and query ("/path?q", "/" when it has no path); any other
// target is kept as sent.
std::string originFormTarget(std::string_view target);

} // namespace quellary
