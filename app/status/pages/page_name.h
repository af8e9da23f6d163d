#pragma once

#include "app/status/language/texts.h"
#include "app/status/page_extras.h"

#include <string>

namespace quellary::status {

// The path the logo is served at, with the type it sniffed as.
inline constexpr std::string_view kLogoPath = "/logo";

// The page's own title, or "Server status" in the language of texts when it has none.
std::string pageTitleOf(const PageExtras& extras, const Texts& texts);

// The page's name as its heading, a link to the overview (in the language of texts) with the
// logo before it, then the link to the server's own site when there is one; every text escaped.
void appendPageName(std::string& page, const PageExtras& extras, const Texts& texts);

// site without its scheme and a lone trailing "/": "aden.example.org" for "https://aden.example.org/".
std::string siteShown(const std::string& site);

} // namespace quellary::status
