/*
 * Builds the exporter's home page as one string of HTML. The fixed text is already written as
 * markup, while the values that vary, the allow entries and the version, pass through escapeHtml
 * on their way in.
 */
#include "app/exporter/landing_page.h"

namespace quellary {

// Works in one pass over the input, so the ampersands it adds are not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Escaping a text twice would show the references themselves to the
// reader.
std::string escapeHtml(std::string_view text)
{
    std::string escaped;
    // A lower bound only: each escaped character takes four to six bytes, and the string grows as
    // needed.
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string landingPage(std::string_view version, const std::vector<std::string>& allowEntries)
{
    std::string allowed;
    // An empty list means no restriction, so the page says so instead of showing an empty list.
    if (allowEntries.empty())
        allowed = "<p>Every target is allowed.</p>\n";
    else {
        allowed = "<p>Allowed targets:</p>\n<ul>\n";
        for (const std::string& entry : allowEntries)
            allowed += "<li><code>" + escapeHtml(entry) + "</code></li>\n";
        allowed += "</ul>\n";
    }
    // The form and the metrics link use relative addresses, so they resolve against the page's own
    // address and also work below a path prefix that ends in a slash.
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head><meta charset=\"utf-8\"><title>Quellary exporter</title></head>\n"
           "<body>\n"
           "<h1>Quellary exporter</h1>\n"
           "<p>Tells Prometheus whether a Lineage II server host is up. Ask <code>/probe?target=HOST</code>: "
           "the exporter then checks the host's login server (port 2106, reading its greeting) and game "
           "server (port 7777) and answers with the results as metrics. Add "
           "<code>&amp;game_handshake=CHRONICLE</code> (such as <code>interlude</code> or "
           "<code>high-five:267</code>) to have the game probe send that chronicle's first client packet "
           "and read the answer. <code>&amp;login_port=PORT</code> and <code>&amp;game=HOST[:PORT]</code> "
           "check servers where they are: the login server on another port of the target, the game server "
           "on another host or port.</p>\n"
           "<form action=\"probe\" method=\"get\">\n"
           "<label>Host name or IPv4 address: <input type=\"text\" name=\"target\" maxlength=\"2047\" "
           "required></label>\n"
           "<input type=\"submit\" value=\"Probe\">\n"
           "</form>\n" +
        allowed +
        "<p><a href=\"metrics\">The exporter's own metrics</a></p>\n"
        "<p>Version " +
        escapeHtml(version) +
        "</p>\n"
        "</body>\n"
        "</html>\n";
}

} // namespace quellary
