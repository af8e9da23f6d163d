#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace quellary {

// One label of a sample. value is written through escapedLabelValue unless escaped says it
// already was (a label that many samples share, escaped once).
struct ExpositionLabel {
    std::string_view name;
    std::string_view value;
    bool escaped = false;
};

// Writes the Prometheus text exposition format 0.0.4 line by line: a family's HELP and TYPE lines,
// then its samples. The caller writes each family once, with all its samples after it.
class ExpositionWriter {
public:
    explicit ExpositionWriter(std::ostream& out);

    // "# HELP name help" and "# TYPE name type"; type is "gauge" or "counter".
    void family(std::string_view name, std::string_view help, std::string_view type = "gauge");

    // "name{label="value",…} value", without braces when there are no labels.
    void sample(std::string_view name, std::span<const ExpositionLabel> labels, double value);

private:
    std::ostream& m_out;
};

// value as a sample value: the shortest plain decimal that reads back as value ("0.0008", not
// "8e-04"), with an exponent only where that would not fit.
std::string sampleValue(double value);

} // namespace quellary
