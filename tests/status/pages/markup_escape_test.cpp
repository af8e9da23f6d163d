// The escaping that every text of the pages, badges and API documents goes through.

#include "app/status/pages/markup_escape.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quellary::status {
namespace {

// Runs tables of input and expected output through the three escapers, for HTML, JSON strings and
// URL path segments. HTML and URL results are compared as written, while JSON results are parsed
// first and compared as text. The inputs mix markup, quotes, control characters and broken UTF-8,
// as the escapers must cope with whatever a text holds.
struct EscapeCase {
    std::string input;
    // Holds HTML in the first test only: in the JSON test it is the text after parsing, and in the
    // URL test the percent-encoded segment.
    std::string html;
};

TEST(MarkupEscape, HtmlLeavesNoMarkupAndOnlyValidUtf8)
{
    // Each bad byte gets its own U+FFFD, so the overlong pair C0 BC gives two. Text that looks
    // escaped already is escaped again, and a tab is kept while NUL and bell are replaced.
    const EscapeCase cases[] = {
        {"plain Giran x2", "plain Giran x2"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"double\" & 'single'", "&quot;double&quot; &amp; &#39;single&#39;"},
        {"&amp; stays text", "&amp;amp; stays text"},
        {"x\" onmouseover=\"alert(1)", "x&quot; onmouseover=&quot;alert(1)"},
        {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},               // valid UTF-8 kept
        {"Latin-1 \xE9t\xE9", "Latin-1 \xEF\xBF\xBDt\xEF\xBF\xBD"},             // bad bytes: U+FFFD
        {"\xC0\xBC" "script", "\xEF\xBF\xBD\xEF\xBF\xBDscript"},                  // overlong "<"
        {std::string("nul\0bell\x07", 9) + "tab\tend", "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBDtab\tend"},
        {"", ""},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(escapeHtml(c.input), c.html) << c.input;
}

TEST(MarkupEscape, JsonStringsParseBackToTheTextOrItsRepair)
{
    const EscapeCase cases[] = {
        {"plain", "plain"},
        {"<script>\"x\" & 'y'</script>", "<script>\"x\" & 'y'</script>"},
        {"back\\slash\nnew line\ttab\r", "back\\slash\nnew line\ttab\r"},
        {std::string("nul\0x\x1F\x7F", 6), std::string("nul\0x\x1F\x7F", 6)},
        {"Latin-1 \xE9t\xE9", "Latin-1 \xEF\xBF\xBDt\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80 emoji", "\xF0\x9F\x98\x80 emoji"},
    };
    for (const EscapeCase& c : cases) {
        const std::string json = jsonString(c.input);
        EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), c.html) << json;
        EXPECT_EQ(json.find_first_of("<>&"), std::string::npos) << json;
    }
}

TEST(MarkupEscape, UrlPathSegmentsKeepUnreservedOnly)
{
    // Bytes are encoded as they are, without the UTF-8 repair of the other two: \xE9 becomes %E9.
    const EscapeCase cases[] = {
        {"giran-x2", "giran-x2"},
        {"a/b?c#d", "a%2Fb%3Fc%23d"},
        {"<\">", "%3C%22%3E"},
        {"\xE9 ~._", "%E9%20~._"},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(urlPathSegment(c.input), c.html) << c.input;
}

} // namespace
} // namespace quellary::status
