#pragma once

#include "app/status/page_extras.h"

#include <optional>
#include <string>
#include <string_view>

namespace quellary::status {

// The image type that bytes begin as: "image/png", "image/webp" or "image/svg+xml" (an <svg>
// root, after an XML declaration, comments and a DOCTYPE); empty for anything else.
std::string_view sniffedImageType(std::string_view bytes);

// Reads the logo at path: a regular file of at most kMostLogoBytes that sniffs as PNG, WebP or
// SVG. Gives nothing and sets error otherwise; never waits on a FIFO or a device.
std::optional<PageLogo> readPageLogo(const std::string& path, std::string& error);

} // namespace quellary::status
