#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellary {

// A threshold range of the monitoring plugins' conventions, [@][start:][end]: start 0 when left
// out, end infinity when left out, "~" for a start of negative infinity. A value outside the range
// (endpoints included) breaches it; with "@", a value inside it does.
struct NagiosRange {
    double start = 0;
    double end = 0;
    bool alertInside = false;
    std::string text; // as given, for the performance data

    bool breachedBy(double value) const;
};

// The range text describes, or nothing when it is not one: empty, no end without a start, a ':'
// without a start, a start above the end, or a number that is not plain decimal (no exponent, no infinity, no
// NaN).
std::optional<NagiosRange> parseNagiosRange(std::string_view text);

} // namespace quellary
