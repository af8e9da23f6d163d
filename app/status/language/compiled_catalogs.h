#pragma once

#include <string_view>

namespace quellary::status {

// The .mo bytes of the catalog compiled from catalogs/<name>.po ("ru", "pt_BR", "es"); empty for
// a name no catalog has. Written at build (embed_catalogs.cmake).
std::string_view compiledCatalog(std::string_view name);

} // namespace quellary::status
