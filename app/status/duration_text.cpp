/*
 * Splits a text such as "1.5s" into a number and a unit, and multiplies them into whole
 * milliseconds, here 1.5 * 1000 = 1500.
 */
#include "app/status/duration_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace quellary::status {

std::optional<std::chrono::milliseconds> parseDuration(std::string_view text)
{
    std::size_t unitAt = 0;
    while (unitAt < text.size() && ((text[unitAt] >= '0' && text[unitAt] <= '9') || text[unitAt] == '.'))
        ++unitAt;
    if (unitAt == 0 || unitAt == text.size())
        return std::nullopt;
    const std::string number(text.substr(0, unitAt));
    // from_chars would take ".5" and "5.", so both are refused here.
    if (number.front() == '.' || number.back() == '.')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The end test catches "1.2.3s": from_chars stops at the second dot and leaves ".3" unread.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    const std::string_view unit = text.substr(unitAt);
    double unitMs = 0;
    if (unit == "ms")
        unitMs = 1;
    else if (unit == "s")
        unitMs = 1000;
    else if (unit == "m")
        unitMs = 60'000;
    else if (unit == "h")
        unitMs = 3'600'000;
    else if (unit == "d")
        unitMs = 86'400'000;
    else
        return std::nullopt;
    const double ms = value * unitMs;
    // Must precede llround, whose result is unspecified for a value that long long cannot hold.
    if (!std::isfinite(ms) || ms > 1e15)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(std::llround(ms)));
}

} // namespace quellary::status
