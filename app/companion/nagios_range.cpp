/*
 * Parses a threshold range from text and tests values against it. parseNagiosRange strips the '@',
 * splits at the first colon and reads each side with plainNumber; breachedBy then compares with
 * both ends and lets alertInside turn the answer round.
 */
#include "app/companion/nagios_range.h"

#include <charconv>
#include <limits>

namespace quellary {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A plain decimal number: optional minus, digits, optionally a point and more digits.
std::optional<double> plainNumber(std::string_view text)
{
    std::size_t i = text.starts_with('-') ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    // The scan refuses what from_chars would accept, such as "1e3" or "inf". "5." and ".5" pass,
    // while "-" and "." fail for want of a digit.
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for a double passes the scan but is refused here.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

bool NagiosRange::breachedBy(double value) const
{
    // Both ends count as inside: with 10:20 the value 20 is no breach, with @10:20 it is.
    const bool inside = value >= start && value <= end;
    return alertInside ? inside : !inside;
}

std::optional<NagiosRange> parseNagiosRange(std::string_view text)
{
    NagiosRange range;
    range.text = std::string(text);
    if (text.starts_with('@')) {
        range.alertInside = true;
        text.remove_prefix(1);
    }
    std::string_view startText;
    // Without a colon the whole text is the end, so "10" means 0 to 10.
    std::string_view endText = text;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        startText = text.substr(0, colon);
        endText = text.substr(colon + 1);
        // "start:" goes whole or not at all.
        if (startText.empty())
            return std::nullopt;
    }
    if (endText.empty() && startText.empty())
        return std::nullopt;
    if (startText == "~") {
        range.start = -kInfinity;
    } else if (!startText.empty()) {
        const std::optional<double> start = plainNumber(startText);
        if (!start)
            return std::nullopt;
        range.start = *start;
    }
    // Only "start:" gets here with an empty end, so "10:" runs from 10 to infinity.
    if (endText.empty()) {
        range.end = kInfinity;
    } else {
        const std::optional<double> end = plainNumber(endText);
        if (!end)
            return std::nullopt;
        range.end = *end;
    }
    // This also refuses a lone negative end: "-5" would mean 0 to -5.
    if (range.start > range.end)
        return std::nullopt;
    return range;
}

} // namespace quellary
