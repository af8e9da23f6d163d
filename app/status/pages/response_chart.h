#pragma once

#include "app/status/language/texts.h"
#include "app/status/status_view.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quellary::status {

// A response-time chart as inline SVG elements (no XML declaration), for times from..to (Unix
// seconds): a line through the points that fall in it, broken where checks are missing for more
// than a forty-eighth of the span (half an hour of a day), over a scale in milliseconds that starts
// at 0, with the hours or days along the bottom. Drawn twice in a frame, wide for a desktop and
// narrow, with fewer and larger labels, for a phone; the stylesheet shows one. Colours come from
// the stylesheet's classes, so the chart follows the light or dark scheme. title is the accessible
// name of each drawing. Without points in the span, the empty boxes of the same sizes, without
// scale or labels, with "No responses in this period" over them as the page's text. Its words and
// numbers in the language of texts.
std::string responseChartSvg(std::span<const ResponsePoint> points, std::int64_t from, std::int64_t to,
                             std::string_view title, const Texts& texts = {});

// The same with a line for each location, each in a colour of its own, named above the plot
// (when there are several) in that colour, as the page's text, which keeps its size on a phone.
std::string responseLinesChartSvg(std::span<const LocationResponses> lines, std::int64_t from, std::int64_t to,
                                  std::string_view title, const Texts& texts = {});

} // namespace quellary::status
