#pragma once

#include <string>

namespace quellary::testkit {

// Whether xmllint (Debian libxml2-utils) was found when the tests were configured.
bool haveXmllint();

// What xmllint says is wrong with document as XML: empty when it is well-formed. Without
// xmllint, the text "no xmllint" (so a check without the tool fails rather than passes).
std::string xmlProblems(const std::string& document);

} // namespace quellary::testkit
