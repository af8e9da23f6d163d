/*
 * Answers the HTTP requests of the status pages. answerRequest picks the language, refuses methods
 * other than GET and HEAD, and hands the path's segments to route, which finds the document and
 * has a renderer draw it, directly or through the PageCache. PageCache keeps finished bodies
 * behind one mutex and redraws one when the number describing its data's moment changes.
 * Afterwards answerRequest adds the headers that depend on the finished answer, and packs bodies
 * that are not shared. A route therefore has to set Content-Language and Content-Encoding itself
 * wherever they already apply.
 */
#include "app/status/status_routes.h"

#include "app/status/slug.h"
#include "http/content_coding.h"
#include "text/percent_decoding.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <variant>

namespace quellary::status {

namespace {

// Bodies shorter than this many bytes go out plain, since gzip's own header and trailer eat up
// much of the gain on short text. The cached overview does not use this limit: it passes 0.
constexpr std::size_t kGzipFrom = 512;
// The incidents of each server that the feed of every server is drawn from.
constexpr int kFeedIncidentsAServer = 5;

// How long a shared cache may keep what the checks change: half an interval, 1 s to 30 s.
std::string freshFor(int intervalSeconds)
{
    // An interval of 20 gives 10; 1 gives 0 by whole division and is raised to 1; 300 gives 150
    // and is cut to 30.
    return "public, max-age=" + std::to_string(std::clamp(intervalSeconds / 2, 1, 30));
}

// Used for errors and for healthz. no-store keeps a cache from repeating a passing 404 or an old
// "ok".
HttpResponse plain(int status, std::string text)
{
    HttpResponse answer;
    answer.status = status;
    answer.contentType = "text/plain; charset=utf-8";
    answer.headers.emplace_back("Cache-Control", "no-store");
    answer.body = std::move(text);
    return answer;
}

// The status stays at HttpResponse's default. Callers with a shared body pass an empty string and
// set sharedBody afterwards.
HttpResponse document(std::string contentType, std::string cacheControl, std::string body)
{
    HttpResponse answer;
    answer.contentType = std::move(contentType);
    answer.headers.emplace_back("Cache-Control", std::move(cacheControl));
    answer.body = std::move(body);
    return answer;
}

// The path split at "/", without the query; empty pieces dropped.
std::vector<std::string_view> segmentsOf(std::string_view path)
{
    // The pieces are views into path, so its characters must outlive them. "/server//a/" gives
    // "server" and "a": doubled and trailing slashes make no difference to the routing.
    std::vector<std::string_view> segments;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        if (!piece.empty())
            segments.push_back(piece);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

// The value of name in a query ("count=30&x=1"); none when absent.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name)
{
    // The first pair with the name wins. "count" and "count=" both give an empty value, which
    // differs from none. The value is returned as it was sent, still percent-encoded, so a caller
    // that needs the decoded text must decode it.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<UptimePeriod> periodOf(std::string_view name)
{
    for (const UptimePeriod period : kUptimePeriods)
        if (periodName(period) == name)
            return period;
    return std::nullopt;
}

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// fixed as a shared body, gzipped when the client accepts it.
HttpResponse fixedDocument(std::string contentType, std::string cacheControl, const FixedDocument& fixed, bool gzip)
{
    // The body is shared rather than copied for each request. gzipped() is null when packing was
    // not worthwhile, and then even a client that accepts gzip gets the plain text.
    HttpResponse answer = document(std::move(contentType), std::move(cacheControl), std::string());
    if (gzip && fixed.gzipped()) {
        answer.sharedBody = fixed.gzipped();
        answer.headers.emplace_back("Content-Encoding", "gzip");
    } else {
        answer.sharedBody = fixed.plain();
    }
    return answer;
}

HttpResponse cachedDocument(std::string contentType, std::string cacheControl, PageCache::Page page)
{
    // The encoding header follows what the page holds, not what the client accepts: the cache may
    // hand back a plain body although gzip was accepted, and a wrong header would make it
    // unreadable.
    HttpResponse answer = document(std::move(contentType), std::move(cacheControl), std::string());
    answer.sharedBody = std::move(page.body);
    if (page.gzipped)
        answer.headers.emplace_back("Content-Encoding", "gzip");
    return answer;
}

// answer in the language of texts, as its Content-Language says.
HttpResponse inLanguage(HttpResponse answer, const Texts& texts)
{
    answer.headers.emplace_back("Content-Language", std::string(texts.tag()));
    return answer;
}

// The feed of every server (slug empty) or of slug's; 404 where the source keeps no history.
HttpResponse feed(const StatusSource& source, const StatusRenderers& renderers, const std::string& slug,
                  const std::string& fresh, const Texts& texts)
{
    // A missing atomFeed renderer and a source without history end in the same 404. The number is
    // the limit on incidents: 5 for each server in the joint feed, 50 for a single server's.
    const auto history =
        renderers.atomFeed ? source.feedHistory(slug, slug.empty() ? kFeedIncidentsAServer : 50) : std::nullopt;
    if (!history)
        return inLanguage(plain(404, std::string(texts.tr("Not found.")) + "\n"), texts);
    return inLanguage(document("application/atom+xml; charset=utf-8", fresh,
                               renderers.atomFeed(source.overview(), *history, slug, unixNow(), texts)),
                      texts);
}

// Goes by the number of segments and then by their names; whatever matches nothing ends in the
// 404. cache may be null, and then documents are drawn for the request. embedWidget, overallBadge
// and atomFeed may be unset, so they are tested before they are called; a new optional renderer
// needs the same test.
HttpResponse route(const std::vector<std::string_view>& path, std::string_view query, const StatusSource& source,
                 const StatusRenderers& renderers, int intervalSeconds, PageCache* cache, bool gzip, const Texts& texts)
{
    const std::string fresh = freshFor(intervalSeconds);
    const std::string_view html = "text/html; charset=utf-8";
    const std::string_view json = "application/json";
    const std::string_view svg = "image/svg+xml";
    const auto notFound = [&] { return inLanguage(plain(404, std::string(texts.tr("Not found.")) + "\n"), texts); };
    // Widgets carry embedSecurityPolicy where the full pages carry contentSecurityPolicy, so an
    // embed route should answer through this helper.
    const auto embedded = [&](std::string body) {
        HttpResponse answer = document(std::string(html), fresh, std::move(body));
        answer.headers.emplace_back("Content-Security-Policy", renderers.embedSecurityPolicy);
        return inLanguage(std::move(answer), texts);
    };

    if (path.empty()) {
        // The variant holds either the filters or a message about a bad query, which goes back as
        // a 400.
        const auto filters = readOverviewQuery(query, texts);
        if (const auto* error = std::get_if<std::string>(&filters))
            return inLanguage(plain(400, *error + "\n"), texts);
        const OverviewQuery& shown = std::get<OverviewQuery>(filters);
        HttpResponse answer;
        // The cache draws with an empty OverviewQuery and keeps no filters in its key. Serving a
        // filtered request from it would show the unfiltered page, so those are drawn anew each
        // time.
        if (cache && shown.isDefault()) {
            answer = cachedDocument(std::string(html), fresh, cache->overview(source, renderers, texts, gzip));
        } else {
            answer = document(std::string(html), fresh, renderers.overviewPage(source.overview(), shown, texts));
        }
        answer.headers.emplace_back("Content-Security-Policy", renderers.contentSecurityPolicy);
        return inLanguage(std::move(answer), texts);
    }
    if (path.size() == 1) {
        // The fixed files skip inLanguage, as their bytes are the same in each language; without
        // Content-Language their Vary header names the encoding alone.
        if (path[0] == "style.css")
            return fixedDocument("text/css; charset=utf-8", "public, max-age=3600", renderers.stylesheet, gzip);
        if (path[0] == "favicon.ico")
            return fixedDocument(std::string(svg), "public, max-age=86400", renderers.faviconSvg, gzip);
        // Answers without asking the source, so it reports on the process and not on the checks.
        if (path[0] == "healthz")
            return plain(200, "ok\n");
        if (path[0] == "logo") {
            const StatusOverview& overview = source.overview();
            if (!overview.extras || !overview.extras->logo)
                return notFound();
            const PageLogo& logo = *overview.extras->logo;
            HttpResponse answer = document(logo.type, "public, max-age=300", std::string());
            // The image bytes are shared with the overview's extras, not copied, and a shared body
            // is also left unpacked by answerRequest.
            answer.sharedBody = logo.bytes;
            answer.headers.emplace_back("Content-Security-Policy", renderers.imageSecurityPolicy);
            return answer;
        }
        if (path[0] == "feed.atom") {
            // PageCache::feed calls atomFeed without testing it, so the test has to come before
            // it. Without the renderer, feed() gives the 404.
            if (!cache || !renderers.atomFeed)
                return feed(source, renderers, {}, fresh, texts);
            if (const auto drawn = cache->feed(source, renderers, texts, gzip))
                return inLanguage(cachedDocument("application/atom+xml; charset=utf-8", fresh, *drawn), texts);
            return inLanguage(plain(404, std::string(texts.tr("Not found.")) + "\n"), texts);
        }
        if (path[0] == "embed.css")
            return fixedDocument("text/css; charset=utf-8", "public, max-age=3600", renderers.embedStylesheet, gzip);
        if (path[0] == "embed" && renderers.embedWidget) {
            const auto filters = readOverviewQuery(query, texts);
            if (const auto* error = std::get_if<std::string>(&filters))
                return inLanguage(plain(400, *error + "\n"), texts);
            const std::string& group = std::get<OverviewQuery>(filters).group;
            const StatusOverview& overview = source.overview();
            // These point into the overview's own servers, so they hold just as long as that
            // overview does; the widget is drawn before returning.
            std::vector<const ServerSummary*> servers;
            for (const ServerSummary& server : overview.servers)
                if (group.empty() || server.group == group)
                    servers.push_back(&server);
            // A group that matches no server is a 404, but with no group asked for an empty list
            // is still drawn.
            if (servers.empty() && !group.empty())
                return notFound();
            const PageExtras& extras = overview.extras ? *overview.extras : plainPageExtras();
            // The group's name comes first, then the configured title, then the translated
            // default.
            const std::string heading = !group.empty() ? group
                : extras.title.empty()                 ? std::string(texts.tr("Server status"))
                                                       : extras.title;
            return embedded(renderers.embedWidget(overview, servers, heading, false, texts));
        }
        // no-store makes each scrape reach the service. The text is the same in each language, so
        // no Texts are passed and no Content-Language is set.
        if (path[0] == "metrics") {
            std::string metrics = "text/plain; version=0.0.4; charset=utf-8";
            if (cache)
                return cachedDocument(std::move(metrics), "no-store", cache->metrics(source, renderers, gzip));
            return document(std::move(metrics), "no-store", renderers.metricsText(source.overview()));
        }
        return notFound();
    }
    if (path[0] == "embed" && path.size() == 2 && renderers.embedWidget) {
        const auto server = source.summary(slugInPath(path[1]));
        if (!server)
            return notFound();
        // The list holds a pointer to the local server, which lives until the widget has been
        // drawn.
        return embedded(renderers.embedWidget(source.overview(), {&*server}, server->name, true, texts));
    }
    // Two segments mean the badge of all servers; "badge/NAME/status.svg" has three and is handled
    // further down, so the two cannot be confused.
    if (path[0] == "badge" && path.size() == 2 && path[1] == "status.svg" && renderers.overallBadge)
        return inLanguage(document(std::string(svg), fresh, renderers.overallBadge(source.overview(), texts)), texts);
    if (path[0] == "server" && path.size() == 3 && path[2] == "feed.atom")
        return feed(source, renderers, slugInPath(path[1]), fresh, texts);
    if (path[0] == "server" && path.size() == 2) {
        const auto detail = source.detail(slugInPath(path[1]));
        if (!detail)
            return notFound();
        // Drawn for each request: PageCache has no slot for single servers, and the page takes the
        // current time.
        HttpResponse answer =
            document(std::string(html), fresh, renderers.serverPage(*detail, intervalSeconds, unixNow(), texts));
        answer.headers.emplace_back("Content-Security-Policy", renderers.contentSecurityPolicy);
        return inLanguage(std::move(answer), texts);
    }
    if (path[0] == "badge" && (path.size() == 3 || path.size() == 4)) {
        const auto server = source.summary(slugInPath(path[1]));
        if (!server)
            return notFound();
        const auto badge = [&](std::string_view type, std::string body) {
            return inLanguage(document(std::string(type), fresh, std::move(body)), texts);
        };
        if (path.size() == 3 && path[2] == "status.svg")
            return badge(svg, renderers.statusBadge(*server, texts));
        if (path.size() == 3 && path[2] == "response.svg")
            return badge(svg, renderers.responseBadge(*server, texts));
        if (path.size() == 3 && path[2] == "shields.json")
            return badge(json, renderers.shieldsJson(*server, intervalSeconds, texts));
        // The length test keeps the subtraction from wrapping below zero and refuses a bare
        // ".svg". A piece of 7 characters leaves its first 3 as the period's name; a name that
        // periodOf does not know falls through to the 404.
        if (path.size() == 4 && path[2] == "uptime" && path[3].size() > 4 &&
            path[3].substr(path[3].size() - 4) == ".svg") {
            if (const auto period = periodOf(path[3].substr(0, path[3].size() - 4)))
                return badge(svg, renderers.uptimeBadge(*server, *period, texts));
        }
        return notFound();
    }
    if (path[0] == "api" && path.size() >= 3 && path[1] == "v1" && path[2] == "servers") {
        if (path.size() == 3) {
            if (cache)
                return cachedDocument(std::string(json), fresh, cache->servers(source, renderers, gzip));
            return document(std::string(json), fresh, renderers.serversJson(source.overview()));
        }
        if (path.size() == 5 && path[4] == "days") {
            const auto server = source.summary(slugInPath(path[3]));
            if (!server)
                return notFound();
            // Stays 90 when the query has no count. from_chars must use up the whole text: "30"
            // passes, "30x" stops at the x, an empty value or "+5" is no number, and one too large
            // for int is an error. Each of these gets the 400, as do 0 and 91. The range check
            // also makes the cast to size_t below lossless.
            int count = 90;
            if (const auto text = queryValue(query, "count")) {
                const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
                if (error != std::errc() || end != text->data() + text->size() || count < 1 || count > 90)
                    return inLanguage(plain(400, std::string(texts.tr("count must be a whole number from 1 to 90.")) + "\n"),
                                      texts);
            }
            return document(std::string(json), fresh, renderers.daysJson(*server, static_cast<std::size_t>(count)));
        }
    }
    return notFound();
}

} // namespace

// Judges by the path's shape alone and looks up no server, so "/server/x" counts even when x is
// unknown. It has to be kept in step with route by hand: a new document drawn from history needs
// its entry here. A server's own badges, with three or four segments, return false, as do the
// fixed files and healthz.
bool needsHistory(std::string_view path)
{
    const auto segments = segmentsOf(path);
    if (segments.empty())
        return true; // the overview
    if (segments.size() == 1)
        return segments[0] == "metrics" || segments[0] == "feed.atom" || segments[0] == "logo" ||
               segments[0] == "embed";
    return segments[0] == "server" || segments[0] == "api" || segments[0] == "embed" ||
           (segments[0] == "badge" && segments.size() == 2);
}

// Packs once, at construction, so that requests merely pick a body. The packed copy is kept only
// when it is smaller; otherwise m_gzipped stays null, which fixedDocument takes as a sign to send
// the plain text.
FixedDocument::FixedDocument(std::string text)
    : m_plain(std::make_shared<const std::string>(std::move(text)))
{
    if (m_plain->size() < kGzipFrom)
        return;
    // The namespace is spelled out because the member gzipped() hides the free function of that
    // name in here.
    if (auto packed = quellary::gzipped(*m_plain); packed && packed->size() < m_plain->size())
        m_gzipped = std::make_shared<const std::string>(std::move(*packed));
}

// Redraws when changes differs from the number of the last drawing, or when nothing has been drawn
// yet. It takes no lock itself; the PageCache methods hold theirs around the call. Answers still
// being sent share the old body, so replacing it here does not cut them off.
DrawnDocument::Body DrawnDocument::get(std::uint64_t changes, const std::function<std::string()>& draw,
                                       bool acceptsGzip, std::size_t gzipFrom)
{
    if (m_drawnAt != changes || !m_plain) {
        // The old bodies go first, so that a new one is not drawn while they are still held here.
        m_plain.reset();
        // The packed body belongs to the old text; left in place, it would be served beside the
        // new plain one.
        m_gzipped.reset();
        m_plain = std::make_shared<const std::string>(draw());
        // Noted after draw() has returned. Should draw() throw, m_plain is still null and the next
        // call draws again.
        m_drawnAt = changes;
    }
    const bool packs = acceptsGzip && m_plain->size() >= gzipFrom;
    // Packed when the first client that accepts gzip asks, then kept until the next drawing. If
    // packing fails, the plain body goes out and a later call tries again.
    if (packs && !m_gzipped) {
        if (auto packed = gzipped(*m_plain))
            m_gzipped = std::make_shared<const std::string>(std::move(*packed));
    }
    if (packs && m_gzipped)
        return {m_gzipped, true};
    return {m_plain, false};
}

namespace {

// The moment a document that shows the notices and the maintenance to come was drawn at: the
// data's change, the minute (as maintenance comes nearer), and the notices begun or ended.
std::uint64_t noticesMoment(const StatusSource& source)
{
    const std::int64_t now = unixNow();
    // Counts each start and end that has passed. A notice from 100 until 200 adds 0 at 50, 1 at
    // 150 and 2 at 200, so the number changes the second a notice begins or ends, even within a
    // minute.
    std::uint64_t boundariesPassed = 0;
    if (const auto& extras = source.overview().extras) {
        for (const Notice& notice : extras->notices)
            boundariesPassed += (notice.from && *notice.from <= now) + (notice.until && *notice.until <= now);
    }
    // The low ten bits hold the boundaries and the bits above them the minute: at 130 seconds with
    // 3 boundaries passed it is 2 * 1024 + 3 = 2051. The count stays clear of the minute up to
    // 1023.
    const std::uint64_t moment = (static_cast<std::uint64_t>(now / 60) << 10) + boundariesPassed;
    // The change count takes the upper half and the moment the lower, so a step in either gives a
    // new number. The mask keeps the moment from spilling into the change count. The result is
    // compared for equality, so it need not grow with time.
    return (source.changeCount() << 32) | (moment & 0xFFFFFFFF);
}

} // namespace

PageCache::Page PageCache::overview(const StatusSource& source, const StatusRenderers& renderers, const Texts& texts,
                                    bool acceptsGzip)
{
    // Held while drawing, so requests that arrive together wait for one drawing and share it
    // instead of each making their own. The cache's other documents use the same mutex and wait
    // too.
    const std::lock_guard lock(m_mutex);
    // One slot for each language and each value of keptInLinks, so a page drawn for one pair is
    // not handed to a reader of another.
    DrawnDocument& drawn = m_overview[static_cast<std::size_t>(texts.language())][texts.keptInLinks() ? 1 : 0];
    return drawn.get(
        noticesMoment(source), [&] { return renderers.overviewPage(source.overview(), OverviewQuery{}, texts); },
        acceptsGzip, 0);
}

std::optional<PageCache::Page> PageCache::feed(const StatusSource& source, const StatusRenderers& renderers,
                                               const Texts& texts, bool acceptsGzip)
{
    const std::lock_guard lock(m_mutex);
    DrawnDocument& drawn = m_feed[static_cast<std::size_t>(texts.language())][texts.keptInLinks() ? 1 : 0];
    // Taken once and used for both the test and get(). Were it worked out again, the minute could
    // turn in between, and get() would draw from a history that was never fetched.
    const std::uint64_t moment = noticesMoment(source);
    std::optional<FeedHistory> history;
    // The history is read just when a new drawing is due. When the source has none, the slot is
    // left as it was and the caller answers 404.
    if (!drawn.drawnAt(moment)) {
        history = source.feedHistory({}, kFeedIncidentsAServer);
        if (!history)
            return std::nullopt;
    }
    return drawn.get(
        moment, [&] { return renderers.atomFeed(source.overview(), *history, {}, unixNow(), texts); }, acceptsGzip,
        kGzipFrom);
}

PageCache::Page PageCache::metrics(const StatusSource& source, const StatusRenderers& renderers, bool acceptsGzip)
{
    const std::lock_guard lock(m_mutex);
    // Keyed by the change count alone, so the text must not depend on the clock: it would stay as
    // drawn until the data next changes. One slot serves all languages.
    return m_metrics.get(
        source.changeCount(), [&] { return renderers.metricsText(source.overview()); }, acceptsGzip, kGzipFrom);
}

PageCache::Page PageCache::servers(const StatusSource& source, const StatusRenderers& renderers, bool acceptsGzip)
{
    const std::lock_guard lock(m_mutex);
    // The same holds for this JSON: a renderer that used the time or the language would need a
    // wider key, as the overview has.
    return m_servers.get(
        source.changeCount(), [&] { return renderers.serversJson(source.overview()); }, acceptsGzip, kGzipFrom);
}

HttpResponse answerRequest(const HttpRequest& request, const StatusSource& source, const StatusRenderers& renderers,
                           int intervalSeconds, PageCache* cache)
{
    const std::string_view query = request.query();
    const auto langValue = queryValue(query, "lang");
    // Decoded here because queryValue returns the raw text. No lang at all stays nullopt, so that
    // chooseLanguage can tell it from an empty one.
    const std::optional<std::string> asked = langValue ? std::optional(formDecoded(*langValue)) : std::nullopt;
    const auto acceptLanguage = request.header("Accept-Language");
    const LanguageChoice choice =
        chooseLanguage(asked, acceptLanguage ? std::optional<std::string_view>(*acceptLanguage) : std::nullopt,
                       source.configuredLanguage());
    const Texts texts(choice.language, choice.fromQuery, source.configuredLanguage());
    // Comes after the choice of language so that the refusal can be translated. HTTP requires
    // Allow with a 405. HEAD takes the same way as GET and so gets the same headers.
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse answer =
            inLanguage(plain(405, std::string(texts.tr("Only GET and HEAD are answered here.")) + "\n"), texts);
        answer.headers.emplace_back("Allow", "GET, HEAD");
        return answer;
    }
    const bool gzip = acceptsGzip(request.header("Accept-Encoding").value_or(std::string()));
    HttpResponse answer = route(segmentsOf(request.path()), query, source, renderers, intervalSeconds, cache, gzip, texts);
    // Keeps browsers from guessing another type than the declared one.
    answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Content-Language marks an answer whose text depends on the reader's language. A translated
    // route that skips inLanguage would lack Accept-Language in Vary, and a shared cache could
    // then hand one reader's language to another.
    const bool inALanguage = std::any_of(answer.headers.begin(), answer.headers.end(),
                                         [](const auto& header) { return header.first == "Content-Language"; });
    if (answer.status == 200) {
        answer.headers.emplace_back("Vary", inALanguage ? "Accept-Encoding, Accept-Language" : "Accept-Encoding");
        const bool packed = std::any_of(answer.headers.begin(), answer.headers.end(),
                                        [](const auto& header) { return header.first == "Content-Encoding"; });
        // Packs what was drawn for this request alone, such as a server's page or a filtered
        // overview. Shared bodies had their encoding settled earlier and must not be packed twice.
        // The header is added only once packing has worked; otherwise the body stays plain.
        if (!packed && !answer.sharedBody && answer.body.size() >= kGzipFrom && gzip) {
            if (auto packed = gzipped(answer.body)) {
                answer.body = std::move(*packed);
                answer.headers.emplace_back("Content-Encoding", "gzip");
            }
        }
    }
    return answer;
}

} // namespace quellary::status
