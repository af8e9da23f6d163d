#pragma once

#include "app/status/language/texts.h"
#include "app/status/status_view.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quellary::status {

// A response-time chart as an inline SVG element (no XML declaration), for times from..to (Unix
// seconds): a line through the points that fall in it, broken where checks are missing for more
// than a forty-eighth of the span (half an hour of a day), over a scale in milliseconds that starts at 0, with the hours
// or days along the bottom. Colours come from the stylesheet's classes, so the chart follows the
// light or dark scheme. title is its accessible name. Without points in the span, an empty box of
// the same size, without scale or labels, framed with "No responses in this period" over it as
// the page's text. Its words and numbers in the language of texts.
std::string responseChartSvg(std::span<const ResponsePoint> points, std::int64_t from, std::int64_t to,
                             std::string_view title, const Texts& texts = {});

// The same with a line for each location, each in a colour of its own, named above the plot
// (when there are several) in that colour.
std::string responseLinesChartSvg(std::span<const LocationResponses> lines, std::int64_t from, std::int64_t to,
                                  std::string_view title, const Texts& texts = {});

} // namespace quellary::status
