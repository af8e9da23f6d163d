// The escaping that every text of the pages, badges and API documents goes through.

#include "app/status/pages/markup_escape.h"

#include <gtest/gtest.h>

namespace quellary::status {
namespace {

// Runs two escapers, escapeHtml for page text and urlPathSegment for links, over tables of inputs
// and exact expected bytes. Both tests share this case type, so in the URL test the html field
// holds the percent-encoded result. The inputs cover markup, broken UTF-8 and control characters.
struct EscapeCase {
    std::string input;
    std::string html;
};

TEST(MarkupEscape, HtmlLeavesNoMarkupAndOnlyValidUtf8)
{
    // The explicit length 9 keeps the NUL inside the string, where a plain literal would end at
    // "nul". The literal is split before "bell" because b and e are hex digits and would be read
    // as part of the escape.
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
        {"next\xC2\x85line", "next\xEF\xBF\xBDline"},                          // C1 controls
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD\xC2\xA0"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // non-characters
        {"\xEF\xB7\x90\xEF\xB7\xAF\xEF\xB7\xB0", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xB7\xB0"},
        {"\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF\xF0\x9F\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\xBF\xBD"},
        {"\xE2\x80\xA8 kept", "\xE2\x80\xA8 kept"},
        {"", ""},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(escapeHtml(c.input), c.html) << c.input;
}

TEST(MarkupEscape, UrlPathSegmentsKeepUnreservedOnly)
{
    // A lone \xE9 is encoded as the byte it is, %E9, not replaced by U+FFFD as in HTML. A space
    // becomes %20, not a plus sign.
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
