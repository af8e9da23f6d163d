/*
 * Formats metric families and samples as text on a stream that the caller owns and must keep
 * alive. It remembers nothing between calls, so lines appear in the order of the calls.
 */
#include "report/exposition_writer.h"

#include "report/prometheus_exposition.h"

#include <array>
#include <charconv>

namespace quellary {

std::string sampleValue(double value)
{
    // The largest double takes 309 digits in fixed form, which fits.
    std::array<char, 400> digits{};
    auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    if (error != std::errc())
        end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return std::string(digits.data(), end);
}

ExpositionWriter::ExpositionWriter(std::ostream& out)
    : m_out(out)
{
}

void ExpositionWriter::family(std::string_view name, std::string_view help, std::string_view type)
{
    m_out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

void ExpositionWriter::sample(std::string_view name, std::span<const ExpositionLabel> labels, double value)
{
    m_out << name;
    bool first = true;
    for (const ExpositionLabel& label : labels) {
        m_out << (first ? '{' : ',') << label.name << "=\"";
        if (label.escaped)
            m_out << label.value;
        else
            m_out << escapedLabelValue(label.value);
        m_out << '"';
        first = false;
    }
    // first is still true when there were no labels, and then no brace was opened. One label gives
    // name{server="login"} 1.
    if (!first)
        m_out << '}';
    m_out << ' ' << sampleValue(value) << '\n';
}

} // namespace quellary
