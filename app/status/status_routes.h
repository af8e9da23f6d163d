#pragma once

#include "app/status/language/texts.h"
#include "app/status/overview_query.h"
#include "app/status/status_source.h"
#include "http/http_message.h"

#include <cstddef>
#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellary::status {

// A document that never changes while the service runs (the stylesheet, the icon): one body that
// every answer shares, and its gzipped form, made once.
class FixedDocument {
public:
    FixedDocument() = default;
    FixedDocument(std::string text);
    FixedDocument(const char* text)
        : FixedDocument(std::string(text))
    {
    }

    const std::shared_ptr<const std::string>& plain() const { return m_plain; }
    // None when gzip would not make it smaller or zlib failed.
    const std::shared_ptr<const std::string>& gzipped() const { return m_gzipped; }

private:
    std::shared_ptr<const std::string> m_plain = std::make_shared<const std::string>();
    std::shared_ptr<const std::string> m_gzipped;
};

// What draws each document from plain data; the routes only choose, fetch and frame. What people
// read is drawn in the visitor's language (texts); what programs read is not.
struct StatusRenderers {
    std::function<std::string(const StatusOverview&, const OverviewQuery&, const Texts&)> overviewPage;
    std::function<std::string(const ServerDetail&, int intervalSeconds, std::int64_t now, const Texts&)> serverPage;
    std::function<std::string(const ServerSummary&, const Texts&)> statusBadge;
    std::function<std::string(const ServerSummary&, UptimePeriod, const Texts&)> uptimeBadge;
    std::function<std::string(const ServerSummary&, const Texts&)> responseBadge;
    std::function<std::string(const ServerSummary&, int cacheSeconds, const Texts&)> shieldsJson;
    std::function<std::string(const StatusOverview&)> serversJson;
    std::function<std::string(const ServerSummary&, std::size_t count)> daysJson;
    std::function<std::string(const StatusOverview&)> metricsText;
    // The Atom feed of every server (slug empty) or of one, at now.
    std::function<std::string(const StatusOverview&, const FeedHistory&, std::string_view slug, std::int64_t now,
                              const Texts&)>
        atomFeed;
    // The widget of some servers, called heading; oneServer: the widget of that one.
    std::function<std::string(const StatusOverview&, const std::vector<const ServerSummary*>&, std::string_view heading,
                              bool oneServer, const Texts&)>
        embedWidget;
    // The badge of every server, /badge/status.svg.
    std::function<std::string(const StatusOverview&, const Texts&)> overallBadge;
    std::string contentSecurityPolicy;
    // The widget's: any site may frame it, as no other page may be.
    std::string embedSecurityPolicy;
    FixedDocument embedStylesheet;
    // What an image served on its own (the logo, an SVG perhaps) may do: nothing but show.
    std::string imageSecurityPolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox; frame-ancestors 'none'";
    FixedDocument stylesheet;
    FixedDocument faviconSvg;
};

// One document as last drawn, plain and gzipped, for as long as the data it shows stays the same.
class DrawnDocument {
public:
    struct Body {
        std::shared_ptr<const std::string> body;
        bool gzipped = false;
    };
    // The document at change count changes, drawn again only when that moved on; gzipped (once
    // per drawing) when the client accepts it and it is at least gzipFrom bytes.
    Body get(std::uint64_t changes, const std::function<std::string()>& draw, bool acceptsGzip,
             std::size_t gzipFrom);
    // Whether get would give what is drawn already, without drawing.
    bool drawnAt(std::uint64_t changes) const { return m_plain && m_drawnAt == changes; }

private:
    std::optional<std::uint64_t> m_drawnAt;
    std::shared_ptr<const std::string> m_plain;
    std::shared_ptr<const std::string> m_gzipped;
};

// The documents that show every server (the overview's first page without filters and the feed
// of every server, in each language, /metrics and /api/v1/servers), each drawn once per change of
// the data: drawing takes
// far longer than sending, with thousands of servers they are megabytes, and every connection sends
// the same shared bytes.
class PageCache {
public:
    using Page = DrawnDocument::Body;
    Page overview(const StatusSource& source, const StatusRenderers& renderers, const Texts& texts, bool acceptsGzip);
    Page metrics(const StatusSource& source, const StatusRenderers& renderers, bool acceptsGzip);
    Page servers(const StatusSource& source, const StatusRenderers& renderers, bool acceptsGzip);
    // The feed of every server: drawn from history that is read for each server, so once a change;
    // none when the source keeps no history.
    std::optional<Page> feed(const StatusSource& source, const StatusRenderers& renderers, const Texts& texts,
                             bool acceptsGzip);

private:
    std::mutex m_mutex;
    // By language, and whether its links keep it (?lang=).
    std::array<std::array<DrawnDocument, 2>, kLanguages.size()> m_overview;
    std::array<std::array<DrawnDocument, 2>, kLanguages.size()> m_feed;
    DrawnDocument m_metrics;
    DrawnDocument m_servers;
};

// Answers one request: GET or HEAD of /, /style.css, /favicon.ico, /logo (when the configuration
// gives one), /feed.atom, /embed (?group=), /embed/<slug>, /embed.css, /badge/status.svg,
// /server/<slug>, /server/<slug>/feed.atom,
// /badge/<slug>/status.svg, /badge/<slug>/uptime/<24h|7d|30d|90d>.svg, /badge/<slug>/response.svg,
// /badge/<slug>/shields.json, /api/v1/servers, /api/v1/servers/<slug>/days?count=N (1..90, 90
// when not given), /metrics and /healthz; / takes ?group=, state=, q= and page= (readOverviewQuery).
// Pages, badges and error messages are in the language chosen by ?lang=, Accept-Language and the
// source's configured language (chooseLanguage), said in Content-Language; their answers vary by
// Accept-Language. Every answer carries Cache-Control; pages carry the Content-Security-Policy; bodies of 512 bytes
// or more are gzipped when the request accepts it. An unknown path or slug is 404, another method
// 405, a bad count or filter 400. With a cache, the overview without filters, /feed.atom, /metrics
// and /api/v1/servers come from it.
HttpResponse answerRequest(const HttpRequest& request, const StatusSource& source, const StatusRenderers& renderers,
                           int intervalSeconds, PageCache* cache = nullptr);

// Whether the route of path reads history, shows the days or draws every server, and so is
// answered on the pages' thread; the rest (health, badges, assets) comes from memory on the loop.
bool needsHistory(std::string_view path);

} // namespace quellary::status
