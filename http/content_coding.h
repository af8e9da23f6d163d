#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellary {

// Whether an Accept-Encoding header value accepts gzip (named, or "*", with a q above 0).
bool acceptsGzip(std::string_view acceptEncoding);

// body compressed as a gzip stream (zlib); nothing when zlib fails.
std::optional<std::string> gzipped(std::string_view body);

} // namespace quellary
