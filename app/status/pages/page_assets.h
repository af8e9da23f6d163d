#pragma once

#include <string_view>

namespace quellary::status {

// The Content-Security-Policy header value that every page is served with. The pages use no
// script at all, and their only style is the stylesheet at /style.css (no <style> blocks, no style
// attributes), so the policy allows nothing but that, the favicon and same-origin links.
std::string_view contentSecurityPolicy();

// The stylesheet the pages link, to be served at /style.css as text/css: light colours by default,
// dark ones under prefers-color-scheme: dark; laid out to fit 360 px wide screens.
std::string_view stylesheet();

// The icon, an SVG to be served at /favicon.ico as image/svg+xml (the pages link it with that
// type, and browsers ask for /favicon.ico on their own).
std::string_view faviconSvg();

} // namespace quellary::status
