#pragma once

#include <string>

namespace quellary::testkit {

// What xmllint (Debian libxml2-utils) says is wrong with document as XML: empty when it is
// well-formed. Without xmllint, the text "no xmllint".
std::string xmlProblems(const std::string& document);

} // namespace quellary::testkit
