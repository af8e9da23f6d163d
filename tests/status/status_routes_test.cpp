#include "app/status/status_routes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <thread>

namespace quellary::status {
namespace {

// Two servers, "aden" and "giran".
class FixedSource : public StatusSource {
public:
    // Fills the list in a fixed order that tests rely on: servers[1] is giran, and pop_back leaves
    // only aden. Names equal slugs, so a name printed by a renderer, such as a widget heading,
    // reads the same as the slug.
    FixedSource()
    {
        for (const char* slug : {"aden", "giran"}) {
            ServerSummary server;
            server.slug = slug;
            server.name = slug;
            m_overview.servers.push_back(server);
        }
        // The same 60 that most tests pass to answerRequest, so text such as "every 60" holds
        // whichever of the two values is used.
        m_overview.intervalSeconds = 60;
    }
    const StatusOverview& overview() const override { return m_overview; }
    // Linear search that returns a copy of the first match. An unknown slug gives nullopt, which
    // the routes are expected to turn into a 404.
    std::optional<ServerSummary> summary(const std::string& slug) const override
    {
        for (const ServerSummary& server : m_overview.servers)
            if (server.slug == slug)
                return server;
        return std::nullopt;
    }
    std::uint64_t changeCount() const override { return changes; }
    Language configuredLanguage() const override { return configured; }
    // Stands for the version of the data. Nothing in this class raises it, so a test that edits
    // the data has to increment it before expecting a cached page to be drawn again.
    std::uint64_t changes = 0;
    Language configured = Language::English;
    // Gives tests write access to the data that overview() returns read-only. Editing through it
    // leaves the change counter alone.
    StatusOverview& data() { return m_overview; }
    // Goes through summary(), so both lookups agree on which slugs exist. Only the summary is
    // filled in; the rest of the detail keeps its default values.
    std::optional<ServerDetail> detail(const std::string& slug) const override
    {
        const auto server = summary(slug);
        if (!server)
            return std::nullopt;
        ServerDetail detail;
        detail.summary = *server;
        return detail;
    }

private:
    StatusOverview m_overview;
};

// Renderers that say which was called, and for what; in which language when not English, and
// with which links.
std::string inLanguage(const Texts& texts)
{
    // Plain English adds nothing, which keeps most expected bodies short. English that was asked
    // for by name still shows up: "/?lang=en" gives " in en kept", while an English
    // Accept-Language header gives an empty string.
    if (texts.language() == Language::English && !texts.keptInLinks())
        return {};
    return std::string(" in ") + std::string(texts.tag()) + (texts.keptInLinks() ? " kept" : "");
}

// Builds a fresh set for each test, so a test can replace single renderers without touching the
// others. The feed, widget and overall badge renderers are not set here; tests that request those
// routes assign them first.
StatusRenderers namingRenderers()
{
    StatusRenderers r;
    // A default query prints only the server count. Otherwise the target rebuilt by overviewTarget
    // follows, so a test sees how the query was parsed and normalised, not just that it was
    // accepted.
    r.overviewPage = [](const StatusOverview& o, const OverviewQuery& q, const Texts& t) {
        return "overview of " + std::to_string(o.servers.size()) +
            (q.isDefault() ? "" : " " + overviewTarget(q, q.page)) + inLanguage(t);
    };
    // The third argument is left unnamed and out of the text, so the expected body does not vary
    // with it.
    r.serverPage = [](const ServerDetail& d, int interval, std::int64_t, const Texts& t) {
        return "page of " + d.summary.slug + " every " + std::to_string(interval) + inLanguage(t);
    };
    r.statusBadge = [](const ServerSummary& s, const Texts& t) { return "status badge of " + s.slug + inLanguage(t); };
    r.uptimeBadge = [](const ServerSummary& s, UptimePeriod p, const Texts& t) {
        return "uptime badge of " + s.slug + " for " + std::string(periodName(p)) + inLanguage(t);
    };
    r.responseBadge = [](const ServerSummary& s, const Texts& t) { return "response badge of " + s.slug + inLanguage(t); };
    // The number printed is the cache time handed to the renderer. With an interval of 60 it is
    // 60, while the Cache-Control header of the same answer says 30.
    r.shieldsJson = [](const ServerSummary& s, int cache, const Texts& t) {
        return "shields of " + s.slug + " " + std::to_string(cache) + inLanguage(t);
    };
    r.serversJson = [](const StatusOverview& o) { return "servers " + std::to_string(o.servers.size()); };
    r.daysJson = [](const ServerSummary& s, std::size_t count) { return "days of " + s.slug + " " + std::to_string(count); };
    r.metricsText = [](const StatusOverview&) { return std::string("metrics"); };
    // Fixed strings that the routes send as they are. The policy differs from the one the widget
    // test sets, so a response shows which of the two it got.
    r.contentSecurityPolicy = "default-src 'none'";
    r.stylesheet = "body{}";
    r.faviconSvg = "<svg/>";
    return r;
}

HttpRequest request(const std::string& method, const std::string& target, const std::string& acceptEncoding)
{
    HttpRequest made;
    made.method = method;
    made.target = target;
    // An empty argument means the header is absent altogether, not present with an empty value.
    if (!acceptEncoding.empty())
        made.headers.emplace_back("Accept-Encoding", acceptEncoding);
    return made;
}

// Returns the first header whose name matches exactly, including case. A missing header reads as
// an empty string, so expecting "" below is how the tests state that a header was not sent.
std::string headerOf(const HttpResponse& answer, const std::string& name)
{
    for (const auto& [key, value] : answer.headers)
        if (key == name)
            return value;
    return {};
}

// Unpacks a whole gzip body in one call. Anything that does not end as a complete stream comes
// back as "not gzip", which then fails the caller's comparison instead of passing as partial text.
std::string gunzipped(const std::string& packed)
{
    z_stream stream{};
    // In zlib, 15 is the largest window size and adding 16 makes it accept only the gzip wrapper,
    // so a bare zlib or raw deflate body would not unpack.
    inflateInit2(&stream, 15 + 16);
    // Room for 1,048,576 bytes of output, far above the few thousand used here. A longer body
    // would not reach Z_STREAM_END in the single inflate call.
    std::string out(1 << 20, '\0');
    // zlib's input pointer may be declared non-const, hence the cast; inflate reads the input and
    // does not write to it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes really produced; otherwise the zero padding would make the
    // comparison fail.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : "not gzip";
}

TEST(StatusRoutes, EachPathReachesItsRenderer)
{
    const FixedSource source;
    const StatusRenderers renderers = namingRenderers();
    struct Case {
        std::string target;
        int status;
        std::string contentType;
        std::string body;
        std::string cacheControl;
    };
    // Half of the 60 second interval passed to answerRequest below. Errors, /metrics and /healthz
    // are expected to be no-store instead, and the icon and stylesheet have longer fixed times.
    const std::string fresh = "public, max-age=30";
    // The query rows show decoding and normalising: in "q=Giran+x%32" the plus is a space and %32
    // is the digit 2, so the rebuilt target has "Giran+x2". Unknown parameters, an empty state and
    // page=1 drop out of the target. Malformed values give 400 with a message naming the
    // parameter, while unknown servers, periods and paths give 404. The days count defaults to 90
    // and accepts 1 to 90.
    const std::vector<Case> cases{
        {"/", 200, "text/html; charset=utf-8", "overview of 2", fresh},
        {"/?x=1", 200, "text/html; charset=utf-8", "overview of 2", fresh},
        {"/?state=down&q=Giran+x%32&page=3", 200, "text/html; charset=utf-8", "overview of 2 /?state=down&q=Giran+x2&page=3", fresh},
        {"/?group=Europe%20%26%20Asia&state=", 200, "text/html; charset=utf-8", "overview of 2 /?group=Europe+%26+Asia", fresh},
        {"/?page=1&state=not_done", 200, "text/html; charset=utf-8", "overview of 2 /?state=not_done", fresh},
        {"/?state=broken", 400, "text/plain; charset=utf-8",
         "state must be one of unknown, up, degraded, partial, down, maintenance, not_done.\n", "no-store"},
        {"/?page=0", 400, "text/plain; charset=utf-8", "page must be a whole number from 1.\n", "no-store"},
        {"/?page=2x", 400, "text/plain; charset=utf-8", "page must be a whole number from 1.\n", "no-store"},
        {"/?page=99999999999999999999999", 400, "text/plain; charset=utf-8", "page must be a whole number from 1.\n", "no-store"},
        {"/?q=%E9t%E9", 400, "text/plain; charset=utf-8", "q is not UTF-8 text.\n", "no-store"},
        {"/server/aden", 200, "text/html; charset=utf-8", "page of aden every 60", fresh},
        {"/server/nobody", 404, "text/plain; charset=utf-8", "Not found.\n", "no-store"},
        {"/badge/giran/status.svg", 200, "image/svg+xml", "status badge of giran", fresh},
        {"/badge/giran/response.svg", 200, "image/svg+xml", "response badge of giran", fresh},
        {"/badge/giran/uptime/24h.svg", 200, "image/svg+xml", "uptime badge of giran for 24h", fresh},
        {"/badge/giran/uptime/7d.svg", 200, "image/svg+xml", "uptime badge of giran for 7d", fresh},
        {"/badge/giran/uptime/30d.svg", 200, "image/svg+xml", "uptime badge of giran for 30d", fresh},
        {"/badge/giran/uptime/90d.svg", 200, "image/svg+xml", "uptime badge of giran for 90d", fresh},
        {"/badge/giran/uptime/1y.svg", 404, "text/plain; charset=utf-8", "Not found.\n", "no-store"},
        {"/badge/giran/uptime/24h", 404, "text/plain; charset=utf-8", "Not found.\n", "no-store"},
        {"/badge/giran/shields.json", 200, "application/json", "shields of giran 60", fresh},
        {"/badge/nobody/status.svg", 404, "text/plain; charset=utf-8", "Not found.\n", "no-store"},
        {"/api/v1/servers", 200, "application/json", "servers 2", fresh},
        {"/api/v1/servers/aden/days", 200, "application/json", "days of aden 90", fresh},
        {"/api/v1/servers/aden/days?count=30", 200, "application/json", "days of aden 30", fresh},
        {"/api/v1/servers/aden/days?x=2&count=1", 200, "application/json", "days of aden 1", fresh},
        {"/api/v1/servers/aden/days?count=0", 400, "text/plain; charset=utf-8", "count must be a whole number from 1 to 90.\n", "no-store"},
        {"/api/v1/servers/aden/days?count=91", 400, "text/plain; charset=utf-8", "count must be a whole number from 1 to 90.\n", "no-store"},
        {"/api/v1/servers/aden/days?count=3x", 400, "text/plain; charset=utf-8", "count must be a whole number from 1 to 90.\n", "no-store"},
        {"/api/v1/servers/nobody/days", 404, "text/plain; charset=utf-8", "Not found.\n", "no-store"},
        {"/api/v2/servers", 404, "text/plain; charset=utf-8", "Not found.\n", "no-store"},
        {"/metrics", 200, "text/plain; version=0.0.4; charset=utf-8", "metrics", "no-store"},
        {"/healthz", 200, "text/plain; charset=utf-8", "ok\n", "no-store"},
        {"/favicon.ico", 200, "image/svg+xml", "<svg/>", "public, max-age=86400"},
        {"/style.css", 200, "text/css; charset=utf-8", "body{}", "public, max-age=3600"},
        {"/nothing", 404, "text/plain; charset=utf-8", "Not found.\n", "no-store"},
    };
    // Each check prints the target, since a failure in the loop would not otherwise say which row
    // it belongs to.
    for (const Case& c : cases) {
        const HttpResponse answer = answerRequest(request("GET", c.target, ""), source, renderers, 60);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_EQ(answer.contentType, c.contentType) << c.target;
        EXPECT_EQ(answer.bodyText(), c.body) << c.target;
        EXPECT_EQ(headerOf(answer, "Cache-Control"), c.cacheControl) << c.target;
        // rfind with position 0 can only match at the start, so this is a prefix test. Only
        // successful HTML pages are expected to carry the page policy; badges, JSON and plain text
        // errors must have none.
        const bool page = c.status == 200 && c.contentType.rfind("text/html", 0) == 0;
        EXPECT_EQ(headerOf(answer, "Content-Security-Policy"), page ? "default-src 'none'" : "") << c.target;
    }
}

TEST(StatusRoutes, CacheFollowsTheIntervalWithinBounds)
{
    const FixedSource source;
    const StatusRenderers renderers = namingRenderers();
    // The cache time is half the interval in whole seconds, up to a ceiling: 5 gives 2, 10 gives
    // 5, and 600 gives 30 where half would be 300.
    for (const auto& [interval, cache] : std::map<int, std::string>{{5, "public, max-age=2"}, {10, "public, max-age=5"},
                                                                    {600, "public, max-age=30"}})
        EXPECT_EQ(headerOf(answerRequest(request("GET", "/badge/aden/status.svg", ""), source, renderers, interval), "Cache-Control"),
                  cache);
}

// A source that keeps history: its feeds name the servers they were asked for.
class HistorySource : public FixedSource {
public:
    // An empty slug asks for all servers, and an unknown one gives nullopt. Each server returned
    // gets exactly perServer blank incidents, so the list size reveals the limit the route asked
    // for.
    std::optional<FeedHistory> feedHistory(const std::string& slug, int perServer) const override
    {
        // The empty check has to come first: summary("") finds no server, so without it the feed
        // of all servers would be refused as unknown.
        if (!slug.empty() && !summary(slug))
            return std::nullopt;
        FeedHistory history;
        for (const ServerSummary& server : overview().servers)
            if (slug.empty() || server.slug == slug)
                history.servers.push_back({server.slug, std::vector<Incident>(static_cast<std::size_t>(perServer))});
        return history;
    }
};

TEST(StatusRoutes, FeedsAndTheLogoComeWhereTheSourceHasThem)
{
    HistorySource source;
    StatusRenderers renderers = namingRenderers();
    // Prints the slug and the incident count per server. The time argument is ignored, so the
    // result does not depend on the clock.
    renderers.atomFeed = [](const StatusOverview&, const FeedHistory& history, std::string_view slug, std::int64_t,
                            const Texts&) {
        std::string said = "feed of " + (slug.empty() ? std::string("all") : std::string(slug)) + ":";
        for (const ServerIncidents& server : history.servers)
            said += " " + server.slug + "/" + std::to_string(server.incidents.size());
        return said;
    };
    // Takes the source as a parameter so that the same helper can ask both a source with history
    // and one without.
    const auto get = [&](const StatusSource& from, const std::string& target) {
        return answerRequest(request("GET", target, ""), from, renderers, 60);
    };
    // The feed of all servers asks for 5 incidents each, a single server's feed for 50; the number
    // after the slash is that limit.
    EXPECT_EQ(get(source, "/feed.atom").bodyText(), "feed of all: aden/5 giran/5");
    EXPECT_EQ(get(source, "/feed.atom").contentType, "application/atom+xml; charset=utf-8");
    EXPECT_EQ(headerOf(get(source, "/feed.atom"), "Cache-Control"), "public, max-age=30");
    EXPECT_EQ(get(source, "/server/giran/feed.atom").bodyText(), "feed of giran: giran/50");
    EXPECT_EQ(get(source, "/server/nobody/feed.atom").status, 404);
    EXPECT_EQ(get(source, "/server/giran/feed.rss").status, 404);
    // A source without history (the service's loop) has no feed.
    EXPECT_EQ(get(FixedSource(), "/feed.atom").status, 404);

    EXPECT_EQ(get(source, "/logo").status, 404); // none configured
    PageExtras extras;
    extras.logo = PageLogo{"image/svg+xml", std::make_shared<const std::string>("<svg/>")};
    // The extras are held through a pointer to const, so they are replaced as a whole rather than
    // edited in place.
    source.data().extras = std::make_shared<const PageExtras>(extras);
    const HttpResponse logo = get(source, "/logo");
    EXPECT_EQ(logo.status, 200);
    EXPECT_EQ(logo.contentType, "image/svg+xml");
    EXPECT_EQ(logo.bodyText(), "<svg/>");
    // An SVG opened directly is a document that can carry scripts. The logo therefore has its own
    // policy, where sandbox without allowances stops scripts, and nosniff holds browsers to the
    // declared type. Neither comes from the renderers set above.
    EXPECT_EQ(headerOf(logo, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(headerOf(logo, "Content-Security-Policy"), "default-src 'none'; style-src 'unsafe-inline'; sandbox; frame-ancestors 'none'");
}

// The feed of every server reads each server's incidents: with a cache, once a change of the data.
TEST(StatusRoutes, TheFeedOfEveryServerIsReadAndDrawnOncePerChange)
{
    struct CountingSource : HistorySource {
        // Mutable because feedHistory is const, yet has to count its calls.
        mutable int reads = 0;
        std::optional<FeedHistory> feedHistory(const std::string& slug, int perServer) const override
        {
            ++reads;
            return HistorySource::feedHistory(slug, perServer);
        }
    } source;
    StatusRenderers renderers = namingRenderers();
    renderers.atomFeed = [](const StatusOverview&, const FeedHistory& history, std::string_view, std::int64_t,
                            const Texts&) {
        std::string said = "feed:";
        for (const ServerIncidents& server : history.servers)
            said += " " + server.slug + "/" + std::to_string(server.incidents.size());
        return said;
    };
    // Outlives the requests of the test, which is what lets a later one reuse an earlier drawing.
    // Calls that leave out the last argument work without a cache.
    PageCache cache;
    const auto get = [&](const StatusSource& from, const std::string& target) {
        return answerRequest(request("GET", target, ""), from, renderers, 60, &cache);
    };
    const HttpResponse first = get(source, "/feed.atom");
    EXPECT_EQ(first.bodyText(), "feed: aden/5 giran/5");
    EXPECT_EQ(first.contentType, "application/atom+xml; charset=utf-8");
    EXPECT_EQ(headerOf(first, "Cache-Control"), "public, max-age=30");
    // Stops the test here if there is no shared body, since two null pointers would compare equal
    // below and hide the missing reuse.
    ASSERT_NE(first.sharedBody, nullptr);
    // Compares addresses, not text: equal text could also come from a second drawing.
    EXPECT_EQ(get(source, "/feed.atom").sharedBody.get(), first.sharedBody.get());
    EXPECT_EQ(source.reads, 1);
    source.data().servers.pop_back();
    // Raised after the edit, so the next request sees both a new count and the new data. The read
    // count then goes from 1 to 2.
    ++source.changes;
    EXPECT_EQ(get(source, "/feed.atom").bodyText(), "feed: aden/5");
    EXPECT_EQ(source.reads, 2);
    // A server's own feed is read for its request.
    EXPECT_EQ(get(source, "/server/aden/feed.atom").bodyText(), "feed: aden/50");
    // A single server's feed reads the history again although the data has not changed since the
    // last request.
    EXPECT_EQ(source.reads, 3);
    // A source without history has no feed, cache or not.
    PageCache another;
    // Uses an empty cache of its own, so the feed already stored from the other source cannot
    // answer here.
    EXPECT_EQ(answerRequest(request("GET", "/feed.atom", ""), FixedSource(), renderers, 60, &another).status, 404);
}

TEST(StatusRoutes, TheCachedOverviewIsDrawnAgainWhenANoticeEnds)
{
    FixedSource source;
    // Whole seconds since the epoch, the unit used for the notice's end. The fraction is cut off,
    // so the end set below lies at most one second ahead.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    PageExtras extras;
    Notice notice;
    notice.text = "soon over";
    notice.until = now + 1;
    extras.notices.push_back(notice);
    source.data().extras = std::make_shared<const PageExtras>(extras);
    StatusRenderers renderers = namingRenderers();
    int draws = 0;
    // The drawing number is part of the body, so comparing text is enough to tell a cached page
    // from a new one.
    renderers.overviewPage = [&](const StatusOverview&, const OverviewQuery&, const Texts&) {
        return "drawing " + std::to_string(++draws);
    };
    PageCache cache;
    const auto get = [&] { return answerRequest(request("GET", "/", ""), source, renderers, 60, &cache).bodyText(); };
    EXPECT_EQ(get(), "drawing 1");
    EXPECT_EQ(get(), "drawing 1"); // nothing changed
    // The data stays as it was; only the notice's end passes.
    while (std::chrono::system_clock::now() < std::chrono::system_clock::time_point(std::chrono::seconds(now + 1)))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The change counter never moved in this test, so the second drawing can only come from the
    // notice running out.
    EXPECT_EQ(get(), "drawing 2");
    // An ended notice causes one new drawing, not one for each later request.
    EXPECT_EQ(get(), "drawing 2");
}

TEST(StatusRoutes, OnlyTheWidgetsMayBeFramed)
{
    FixedSource source;
    // Puts only giran in a group. Its name has a space and an ampersand, so the group filter works
    // only if the query "Europe+%26+Asia" is decoded first.
    source.data().servers[1].group = "Europe & Asia";
    StatusRenderers renderers = namingRenderers();
    // Shows the heading, the servers picked and whether the widget is for a single one, which
    // tells /embed/aden apart from a filtered list that happens to hold one server.
    renderers.embedWidget = [](const StatusOverview&, const std::vector<const ServerSummary*>& servers,
                               std::string_view heading, bool one, const Texts&) {
        std::string said = std::string(one ? "widget of one: " : "widget: ") + std::string(heading) + ":";
        for (const ServerSummary* server : servers)
            said += " " + server->slug;
        return said;
    };
    renderers.overallBadge = [](const StatusOverview& o, const Texts&) {
        return "badge of " + std::to_string(o.servers.size());
    };
    renderers.embedSecurityPolicy = "frame-ancestors *";
    renderers.embedStylesheet = "li{}";
    struct Case {
        std::string target;
        int status;
        std::string body;
        std::string policy;
    };
    // The embed policy is expected on successful widgets only. Widget errors, the widget
    // stylesheet and the overall badge carry no policy, and the ordinary pages keep their own. An
    // unknown group is a 404, not an empty widget.
    const std::vector<Case> cases{
        {"/embed", 200, "widget: Server status: aden giran", "frame-ancestors *"},
        {"/embed?group=Europe+%26+Asia", 200, "widget: Europe & Asia: giran", "frame-ancestors *"},
        {"/embed?group=Nowhere", 404, "Not found.\n", ""},
        {"/embed?state=broken", 400, "state must be one of unknown, up, degraded, partial, down, maintenance, not_done.\n", ""},
        {"/embed/aden", 200, "widget of one: aden: aden", "frame-ancestors *"},
        {"/embed/nobody", 404, "Not found.\n", ""},
        {"/embed/aden/x", 404, "Not found.\n", ""},
        {"/embed.css", 200, "li{}", ""},
        {"/badge/status.svg", 200, "badge of 2", ""},
        {"/", 200, "overview of 2", "default-src 'none'"},
        {"/server/aden", 200, "page of aden every 60", "default-src 'none'"},
    };
    for (const Case& c : cases) {
        const HttpResponse answer = answerRequest(request("GET", c.target, ""), source, renderers, 60);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_EQ(answer.bodyText(), c.body) << c.target;
        EXPECT_EQ(headerOf(answer, "Content-Security-Policy"), c.policy) << c.target;
        // Framing is governed by Content-Security-Policy alone, so this header must be absent from
        // all of these answers, widgets included.
        EXPECT_EQ(headerOf(answer, "X-Frame-Options"), "") << c.target;
    }
    // The overall badge needs history while a single server's badge does not, so the "/badge/"
    // prefix is not enough to decide.
    EXPECT_TRUE(needsHistory("/embed"));
    EXPECT_TRUE(needsHistory("/embed/aden"));
    EXPECT_TRUE(needsHistory("/badge/status.svg"));
    EXPECT_TRUE(needsHistory("/feed.atom"));
    EXPECT_FALSE(needsHistory("/badge/aden/status.svg"));
}

TEST(StatusRoutes, OnlyGetAndHeadAreAnswered)
{
    const FixedSource source;
    const StatusRenderers renderers = namingRenderers();
    EXPECT_EQ(answerRequest(request("HEAD", "/", ""), source, renderers, 60).status, 200);
    // Method names are case-sensitive in HTTP, so lower-case "get" is refused like POST. The 405
    // has to list the permitted methods in Allow.
    for (const char* method : {"POST", "PUT", "DELETE", "get"}) {
        const HttpResponse answer = answerRequest(request(method, "/", ""), source, renderers, 60);
        EXPECT_EQ(answer.status, 405) << method;
        EXPECT_EQ(headerOf(answer, "Allow"), "GET, HEAD") << method;
    }
}

TEST(StatusRoutes, LargeBodiesAreGzippedWhenAsked)
{
    const FixedSource source;
    StatusRenderers renderers = namingRenderers();
    // Long enough to be worth compressing, so the outcome below depends only on the
    // Accept-Encoding header.
    const std::string big(5000, 'x');
    renderers.overviewPage = [&](const StatusOverview&, const OverviewQuery&, const Texts&) { return big; };
    struct Case {
        std::string acceptEncoding;
        bool gzipped;
    };
    // Any weight above zero accepts gzip, names ignore case, and x-gzip counts as gzip. A star
    // covers gzip unless gzip itself is named: "gzip;q=0, *" stays plain because the explicit
    // refusal wins.
    const std::vector<Case> cases{
        {"", false},           {"gzip", true},          {"deflate, gzip;q=0.5", true}, {"GZIP", true},
        {"gzip;q=0", false},   {"*", true},             {"*;q=0", false},              {"br", false},
        {"identity", false},   {"gzip;q=0, *", false},  {"x-gzip", true},
    };
    for (const Case& c : cases) {
        const HttpResponse answer = answerRequest(request("GET", "/", c.acceptEncoding), source, renderers, 60);
        // The overview is drawn in the visitor's language too.
        EXPECT_EQ(headerOf(answer, "Vary"), "Accept-Encoding, Accept-Language") << c.acceptEncoding;
        // Vary is expected on plain answers too, since a shared cache must not hand a stored body
        // to a client that accepts a different encoding.
        EXPECT_EQ(headerOf(answer, "Content-Encoding"), c.gzipped ? "gzip" : "") << c.acceptEncoding;
        EXPECT_EQ(c.gzipped ? gunzipped(std::string(answer.bodyText())) : std::string(answer.bodyText()), big) << c.acceptEncoding;
    }
    // The stylesheet is one shared body, gzipped once.
    renderers.stylesheet = std::string(3000, 'c');
    const HttpResponse css = answerRequest(request("GET", "/style.css", "gzip"), source, renderers, 60);
    EXPECT_EQ(headerOf(css, "Content-Encoding"), "gzip");
    EXPECT_EQ(gunzipped(std::string(css.bodyText())), std::string(3000, 'c'));
    // The same address on a second request shows that the packed stylesheet is kept and not
    // compressed again, even though no PageCache is passed.
    EXPECT_EQ(answerRequest(request("GET", "/style.css", "gzip"), source, renderers, 60).sharedBody.get(),
              css.sharedBody.get());
    // A client that does not accept gzip must still get the plain bytes after the packed form has
    // been made.
    const HttpResponse plainCss = answerRequest(request("GET", "/style.css", ""), source, renderers, 60);
    EXPECT_EQ(headerOf(plainCss, "Content-Encoding"), "");
    EXPECT_EQ(plainCss.bodyText(), std::string(3000, 'c'));
    // Small bodies are not worth it.
    EXPECT_EQ(headerOf(answerRequest(request("GET", "/badge/aden/status.svg", "gzip"), source, renderers, 60), "Content-Encoding"),
              "");
}

TEST(StatusRoutes, TheCachedOverviewIsDrawnAgainOnlyAfterAChange)
{
    FixedSource source;
    StatusRenderers renderers = namingRenderers();
    int drawn = 0;
    // The 600 characters make the page long enough to be gzipped, and the server count at its end
    // shows which state of the data was drawn.
    renderers.overviewPage = [&](const StatusOverview& o, const OverviewQuery&, const Texts&) {
        ++drawn;
        return std::string(600, 'x') + std::to_string(o.servers.size());
    };
    PageCache cache;
    const auto get = [&](const std::string& acceptEncoding) {
        return answerRequest(request("GET", "/", acceptEncoding), source, renderers, 60, &cache);
    };
    const HttpResponse first = get("");
    EXPECT_EQ(first.bodyText(), std::string(600, 'x') + "2");
    // Every connection sends the one drawn page, not a copy of its own.
    ASSERT_NE(first.sharedBody, nullptr);
    EXPECT_EQ(get("").sharedBody.get(), first.sharedBody.get());
    // The packed form is made from the page already drawn: its text matches and the drawing count
    // stays at 1. It is then shared between requests as well.
    const HttpResponse packed = get("gzip");
    EXPECT_EQ(headerOf(packed, "Content-Encoding"), "gzip");
    EXPECT_EQ(gunzipped(std::string(packed.bodyText())), first.bodyText());
    EXPECT_EQ(get("gzip").sharedBody.get(), packed.sharedBody.get());
    EXPECT_EQ(drawn, 1);
    source.data().servers.pop_back();
    ++source.changes;
    // After the change the gzip request comes first and the plain one second. Both show one
    // server, and together they cost one drawing, so neither form is left over from the old data.
    EXPECT_EQ(gunzipped(std::string(get("gzip").bodyText())), std::string(600, 'x') + "1");
    EXPECT_EQ(get("").bodyText(), std::string(600, 'x') + "1");
    EXPECT_EQ(drawn, 2);
    // Filters are drawn for the request, not taken from the cache.
    EXPECT_EQ(answerRequest(request("GET", "/?state=down", ""), source, renderers, 60, &cache).sharedBody, nullptr);
    EXPECT_EQ(drawn, 3);
    // The filtered request neither replaced nor dropped the stored page: the plain overview is
    // still shared and the count stays at 3.
    EXPECT_NE(get("").sharedBody, nullptr);
    EXPECT_EQ(drawn, 3);
    // The policy header has to come with a page taken from the cache, not only with a freshly
    // drawn one.
    EXPECT_EQ(headerOf(get(""), "Content-Security-Policy"), "default-src 'none'");
}

TEST(StatusRoutes, MetricsAndTheServersListAreDrawnOncePerChangeAndShared)
{
    struct Case {
        std::string target;
        std::string contentType;
        std::string cacheControl;
    };
    // Only the servers list may be kept by clients. The no-store on /metrics concerns the reader's
    // side; the server still shares one drawing between requests.
    const Case cases[] = {
        {"/metrics", "text/plain; version=0.0.4; charset=utf-8", "no-store"},
        {"/api/v1/servers", "application/json", "public, max-age=30"},
    };
    for (const Case& c : cases) {
        // Adds the target to failures inside the loop, as the checks below do not print it
        // themselves.
        SCOPED_TRACE(c.target);
        FixedSource source;
        StatusRenderers renderers = namingRenderers();
        int drawn = 0;
        // Each server makes the document 300 bytes longer: two are worth gzipping, one is not.
        const auto draw = [&](const StatusOverview& o) {
            ++drawn;
            // For /metrics that is 8 + 600 = 608 bytes with two servers and 8 + 300 = 308 with
            // one, which puts the two states on either side of the size where gzip starts.
            return c.target + std::string(o.servers.size() * 300, 'm');
        };
        // Both fields get the same function. A request uses just the one its path leads to, so the
        // count still means drawings of this document.
        renderers.metricsText = draw;
        renderers.serversJson = draw;
        PageCache cache;
        const auto get = [&](const std::string& acceptEncoding) {
            return answerRequest(request("GET", c.target, acceptEncoding), source, renderers, 60, &cache);
        };
        const HttpResponse first = get("");
        EXPECT_EQ(first.status, 200);
        EXPECT_EQ(first.contentType, c.contentType);
        EXPECT_EQ(headerOf(first, "Cache-Control"), c.cacheControl);
        EXPECT_EQ(first.bodyText(), c.target + std::string(600, 'm'));
        // The same as drawn without a cache.
        EXPECT_EQ(answerRequest(request("GET", c.target, ""), source, renderers, 60).bodyText(), first.bodyText());
        ASSERT_NE(first.sharedBody, nullptr);
        EXPECT_EQ(get("").sharedBody.get(), first.sharedBody.get());
        const HttpResponse packed = get("gzip");
        EXPECT_EQ(headerOf(packed, "Content-Encoding"), "gzip");
        EXPECT_EQ(gunzipped(std::string(packed.bodyText())), first.bodyText());
        EXPECT_EQ(get("gzip").sharedBody.get(), packed.sharedBody.get());
        EXPECT_EQ(drawn, 2); // one for the cache, one without it
        source.data().servers.pop_back();
        ++source.changes;
        const HttpResponse small = get("gzip");
        EXPECT_EQ(headerOf(small, "Content-Encoding"), ""); // too small to be worth it
        EXPECT_EQ(small.bodyText(), c.target + std::string(300, 'm'));
        // When the document is too small to pack, clients that accept gzip and clients that do not
        // get the very same body.
        EXPECT_EQ(get("").sharedBody.get(), small.sharedBody.get());
        EXPECT_EQ(drawn, 3);
    }
}

// What the loop answers from memory must never be a route that shows history, or it would show none.
TEST(StatusRoutes, RoutesThatShowHistoryGoToThePagesThread)
{
    // Pages, lists and metrics need history, and so does a path with a trailing or doubled slash.
    // Single server badges, fixed files, the health check and unknown paths do not.
    const struct {
        const char* path;
        bool history;
    } cases[] = {
        {"/", true},
        {"/metrics", true},
        {"/server/aden", true},
        {"/server/aden/", true},
        {"/api/v1/servers", true},
        {"/api/v1/servers/aden/days", true},
        {"//metrics", true},
        {"/healthz", false},
        {"/style.css", false},
        {"/favicon.ico", false},
        {"/badge/aden/status.svg", false},
        {"/badge/aden/uptime/24h.svg", false},
        {"/nothing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(needsHistory(c.path), c.history) << c.path;
}

// Builds a GET without Accept-Encoding, so bodies come back plain and can be compared directly. An
// empty language leaves the header out, which is how the configured language is reached.
HttpRequest requestIn(const std::string& target, const std::string& acceptLanguage)
{
    HttpRequest made = request("GET", target, "");
    if (!acceptLanguage.empty())
        made.headers.emplace_back("Accept-Language", acceptLanguage);
    return made;
}

TEST(StatusRoutes, PagesBadgesAndErrorsInTheLanguageAskedFor)
{
    FixedSource source;
    // Neither English nor a language used by the other rows' expectations, so "es" in a result can
    // only mean the fallback was taken.
    source.configured = Language::Spanish;
    const StatusRenderers renderers = namingRenderers();
    struct Case {
        std::string target, acceptLanguage, body, contentLanguage;
    };
    // A known lang parameter wins over Accept-Language, which wins over the configured language.
    // An unknown one, as in "lang=xx", is ignored and the header decides. "de, en;q=0.5" gives
    // English as the first language on offer, and "pt" is answered with pt-BR. Only a language
    // from the query is kept in links. Not-found messages are translated too.
    const Case cases[] = {
        {"/", "", "overview of 2 in es", "es"},
        {"/", "ru-RU,ru;q=0.9,en;q=0.8", "overview of 2 in ru", "ru"},
        {"/", "de, en;q=0.5", "overview of 2", "en"},
        {"/?lang=pt-BR", "ru", "overview of 2 in pt-BR kept", "pt-BR"},
        {"/?lang=pt%2Dbr", "", "overview of 2 in pt-BR kept", "pt-BR"},
        {"/?lang=en", "ru", "overview of 2 in en kept", "en"},
        {"/?lang=xx", "ru", "overview of 2 in ru", "ru"},
        {"/?state=down&lang=ru", "", "overview of 2 /?state=down in ru kept", "ru"},
        {"/server/aden?lang=ru", "es", "page of aden every 60 in ru kept", "ru"},
        {"/badge/aden/status.svg", "pt", "status badge of aden in pt-BR", "pt-BR"},
        {"/badge/aden/uptime/30d.svg?lang=ru", "", "uptime badge of aden for 30d in ru kept", "ru"},
        {"/badge/aden/shields.json", "ru", "shields of aden 60 in ru", "ru"},
        {"/nowhere", "ru", "Не найдено.\n", "ru"},
        {"/server/nobody?lang=pt-BR", "", "Não encontrado.\n", "pt-BR"},
    };
    for (const Case& c : cases) {
        const HttpResponse answer = answerRequest(requestIn(c.target, c.acceptLanguage), source, renderers, 60);
        EXPECT_EQ(answer.bodyText(), c.body) << c.target << " " << c.acceptLanguage;
        EXPECT_EQ(headerOf(answer, "Content-Language"), c.contentLanguage) << c.target;
        if (answer.status == 200) {
            EXPECT_EQ(headerOf(answer, "Vary"), "Accept-Encoding, Accept-Language") << c.target;
        }
    }
    // What programs read is the same in every language.
    for (const std::string target : {"/api/v1/servers", "/metrics", "/healthz", "/style.css"}) {
        // Russian is asked for, yet no language is declared and Vary names only the encoding, so
        // shared caches need not store a copy per language.
        const HttpResponse answer = answerRequest(requestIn(target, "ru"), source, renderers, 60);
        EXPECT_EQ(headerOf(answer, "Content-Language"), "") << target;
        EXPECT_EQ(headerOf(answer, "Vary"), "Accept-Encoding") << target;
    }
}

TEST(StatusRoutes, TheCachedOverviewIsOnePerLanguageAndLinks)
{
    FixedSource source;
    StatusRenderers renderers = namingRenderers();
    int drawn = 0;
    // The body names the language and whether links keep it, the two things that must separate one
    // cached page from another.
    renderers.overviewPage = [&](const StatusOverview&, const OverviewQuery&, const Texts& texts) {
        ++drawn;
        return std::string(texts.tag()) + (texts.keptInLinks() ? " kept" : "");
    };
    PageCache cache;
    const auto get = [&](const std::string& target, const std::string& acceptLanguage) {
        return std::string(answerRequest(requestIn(target, acceptLanguage), source, renderers, 60, &cache).bodyText());
    };
    // The first round fills the cache with five pages, and the second must get the same answers
    // without drawing. "ru" from the header and "ru" from the query count as two pages because
    // their links differ.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(get("/", ""), "en");
        EXPECT_EQ(get("/", "ru"), "ru");
        EXPECT_EQ(get("/?lang=ru", ""), "ru kept");
        EXPECT_EQ(get("/", "es"), "es");
        EXPECT_EQ(get("/", "pt-BR"), "pt-BR");
    }
    EXPECT_EQ(drawn, 5);
    // A reload that names another language changes the data too, as the service's do: the page
    // is drawn again, for both who ask for it and who ask for none.
    source.configured = Language::Russian;
    ++source.changes;
    EXPECT_EQ(get("/", ""), "ru");
    EXPECT_EQ(get("/", "ru"), "ru");
    // One drawing more, not two: falling back to Russian and asking for it in the header lead to
    // the same cached page. What counts is the language arrived at, not the header's text.
    EXPECT_EQ(drawn, 6);
}

} // namespace
} // namespace quellary::status
