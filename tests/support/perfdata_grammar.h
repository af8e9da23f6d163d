#pragma once

#include <regex>
#include <string>

// The performance data grammar of the monitoring plugins' guidelines, to check output against:
//   'label'=value[UOM][;warn[;crit[;min[;max]]]]
// items separated by one blank; a label of printable characters but '=' and '\'', quoted when it
// holds a blank, with at least one that is not a blank; values plain decimals (no exponent);
// warn and crit range expressions [@][start:][end], never empty.
namespace quellary::testkit {

inline bool isPerformanceData(const std::string& text)
{
    static const std::string number = R"(-?[0-9]+(?:\.[0-9]+)?)";
    static const std::string range = "@?(?:(?:~|" + number + "):(?:" + number + ")?|" + number + ")";
    static const std::string label =
        R"((?:'[^'=\x00-\x1f\x7f]*[^' =\x00-\x1f\x7f][^'=\x00-\x1f\x7f]*'|[^' =\x00-\x1f\x7f]+))";
    static const std::string unit = "(?:s|ms|us|%|B|KB|MB|TB|c)?";
    static const std::string item = label + "=" + number + unit + "(?:;(?:" + range + ")?(?:;(?:" + range +
        ")?(?:;(?:" + number + ")?(?:;(?:" + number + ")?)?)?)?)?";
    static const std::regex grammar(item + "(?: " + item + ")*");
    return std::regex_match(text, grammar);
}

} // namespace quellary::testkit
