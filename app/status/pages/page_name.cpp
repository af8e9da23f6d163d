/*
 * Writes the name block of a page: the title as a heading that links to the overview, with an
 * optional logo, then an optional link to the server's site.
 */
#include "app/status/pages/page_name.h"

#include "app/status/pages/markup_escape.h"

namespace quellary::status {

std::string siteShown(const std::string& site)
{
    std::string shown = site;
    const std::size_t scheme = shown.find("://");
    if (scheme != std::string::npos)
        shown.erase(0, scheme + 3);
    // Only a slash that is both the last character and the only slash goes: host/ becomes host,
    // while host/status/ keeps both of its own. A lone / stays, so the text is not emptied.
    if (shown.size() > 1 && shown.back() == '/' && shown.find('/') == shown.size() - 1)
        shown.pop_back();
    return shown;
}

std::string pageTitleOf(const PageExtras& extras, const Texts& texts)
{
    return extras.title.empty() ? std::string(texts.tr("Server status")) : extras.title;
}

void appendPageName(std::string& page, const PageExtras& extras, const Texts& texts)
{
    page += "<h1><a href=\"";
    appendEscapedHtml(page, texts.link("/"));
    page += "\">";
    if (extras.logo) {
        page += "<img class=\"logo\" src=\"";
        page += kLogoPath;
        page += "\" alt=\"\" width=\"32\" height=\"32\">";
    }
    appendEscapedHtml(page, pageTitleOf(extras, texts));
    page += "</a></h1>";
    if (!extras.site.empty()) {
        page += "<a class=\"site\" href=\"";
        appendEscapedHtml(page, extras.site);
        page += "\" rel=\"noopener\" title=\"";
        page += texts.tr("The server's site");
        page += "\">";
        appendEscapedHtml(page, siteShown(extras.site));
        page += " ↗</a>";
    }
}

} // namespace quellary::status
