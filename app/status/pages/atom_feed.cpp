/*
 * Renders the Atom feed of the whole site or of one server. Incidents, notices and maintenance are
 * first gathered as light entries holding only a time, the parts of an id and a closure; these are
 * sorted, cut to kFeedEntries, and only the ones kept get their id and words. The closures refer
 * to the overview, history, extras and texts, so they must run before renderAtomFeed returns. Ids
 * come from the site's identity and facts that do not depend on the language, which lets a feed
 * reader recognise an entry from one fetch to the next.
 */
#include "app/status/pages/atom_feed.h"

#include "app/status/pages/announcements.h"
#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_name.h"
#include "app/status/pages/page_format.h"

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

namespace quellary::status {
namespace {

// Every id is a UUID named in this namespace (made once for this program).
constexpr boost::uuids::uuid kIdNamespace{
    {0x5b, 0x0e, 0x7c, 0x43, 0x2f, 0x9d, 0x4b, 0x61, 0x8a, 0x3e, 0x10, 0xc7, 0x62, 0xd4, 0x95, 0xf1}};

// "urn:uuid:…" named by the feed's identity and the parts of what an entry tells.
std::string idOf(const std::string& identity, const std::vector<std::string>& parts)
{
    // The separator keeps neighbouring parts apart: without it {"ab", "c"} and {"a", "bc"} would
    // name the same id. The UUID is a hash of this name, so changing the namespace, the separator
    // or the order of parts gives every entry a new id, and feed readers would show old entries as
    // new.
    std::string name = identity;
    for (const std::string& part : parts) {
        name += '\x1f';
        name += part;
    }
    boost::uuids::name_generator_sha1 generate(kIdNamespace);
    return "urn:uuid:" + boost::uuids::to_string(generate(name));
}

// At most most bytes of text's first line, cut at a character's start, with "…" when cut.
std::string shortLine(std::string_view text, std::size_t most)
{
    const std::size_t lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    bool cut = lineEnd != std::string_view::npos;
    if (line.size() > most) {
        // line[end] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx)
        // the cut would split a character, so it moves back. With most at 120 and a two-byte
        // character at bytes 119 and 120, end goes to 119 and the whole character is dropped. The
        // "…" comes on top of most.
        std::size_t end = most;
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            --end;
        line = line.substr(0, end);
        cut = true;
    }
    return std::string(line) + (cut ? "…" : "");
}

// An entry: what it tells (the parts its id is named by) and when, and how to say it. Thousands are
// gathered, and only the newest are said, so the words and the id wait until then.
struct Entry {
    std::int64_t updated = 0;
    std::vector<std::string> parts;
    // Run once, and only for entries that are kept. It may hold references, so what it refers to
    // has to live until then.
    std::function<void(Entry&)> describe; // fills in title, link and content
    std::string id;
    std::string title;
    std::string link;
    std::string content;
};

Entry entryOf(std::int64_t updated, std::vector<std::string> parts, std::function<void(Entry&)> describe)
{
    Entry entry;
    entry.updated = updated;
    entry.parts = std::move(parts);
    entry.describe = std::move(describe);
    return entry;
}

const ServerSummary* serverOf(const StatusOverview& overview, std::string_view slug)
{
    for (const ServerSummary& server : overview.servers)
        if (server.slug == slug)
            return &server;
    return nullptr;
}

std::string serverLink(std::string_view slug)
{
    return "/server/" + urlPathSegment(slug);
}

// Gives one entry for an incident's start and, once it has ended, a second for its end. An
// incident from 1000 to 4600 gives entries dated 1000 and 4600, the latter with a duration of 3600
// seconds. Both ids use the start, and neither includes the reason or state, so a later change of
// those keeps the id. The lambdas hold references to the incident and server, not copies.
void addIncidents(std::vector<Entry>& entries, const ServerSummary& server,
                  const std::vector<Incident>& incidents, const Texts& texts)
{
    const Language language = texts.language();
    for (const Incident& incident : incidents) {
        const std::string start = std::to_string(incident.start);
        entries.push_back(entryOf(incident.start, {"incident", server.slug, start}, [&incident, &server, &texts, language](Entry& began) {
                               began.title = incident.state == ServerState::Partial
                                   ? texts.tr("{1} is partly down", {server.name})
                                   : texts.tr("{1} is down", {server.name});
                               began.link = serverLink(server.slug);
                               began.content = texts.tr("Since {1}.", {timeText(incident.start, language)});
                               if (!incident.reason.empty())
                                   began.content += " " + incident.reason;
                           }));
        if (!incident.end)
            continue;
        entries.push_back(entryOf(*incident.end, {"incident-end", server.slug, start}, [&incident, &server, &texts, language](Entry& ended) {
                               ended.title = texts.tr("{1} is up again after {2}",
                                                      {server.name, durationText(*incident.end - incident.start, language)});
                               ended.link = serverLink(server.slug);
                               ended.content = texts.tr("From {1} to {2}.", {timeText(incident.start, language),
                                                                             timeText(*incident.end, language)});
                               if (!incident.reason.empty())
                                   ended.content += " " + incident.reason;
                           }));
    }
}

// Every notice for which begunAt(now) is true is told, whereas the pages ask holdsAt(now). An
// empty slug lets all servers' notices through.
void addNotices(std::vector<Entry>& entries, const PageExtras& extras,
                std::string_view slug, std::int64_t now, const Texts& texts)
{
    const Language language = texts.language();
    for (const Notice& notice : extras.notices) {
        if (!notice.begunAt(now) || (!slug.empty() && !notice.concerns(slug)))
            continue;
        std::string slugs;
        std::string names;
        // slugs and names run in parallel: names must have at least as many elements as slugs,
        // since both are read with the same index.
        for (std::size_t i = 0; i < notice.slugs.size(); ++i) {
            slugs += (i ? "," : "") + notice.slugs[i];
            names += (i ? ", " : "") + notice.names[i];
        }
        // The text, both times and the slugs make the id, so editing one of them announces the
        // notice anew, while renaming a server does not. A missing time keeps its place as an
        // empty part, so a notice with only a start cannot share an id with one that has only an
        // end.
        std::vector<std::string> parts{"notice", notice.text, notice.from ? std::to_string(*notice.from) : "",
                                       notice.until ? std::to_string(*notice.until) : "", slugs};
        // names is captured by copy because it is local to this loop; the notice itself belongs to
        // extras and outlives the closure.
        entries.push_back(entryOf(notice.announcedAt, std::move(parts), [&notice, &texts, language, names](Entry& entry) {
                               entry.title = texts.tr("Notice: {1}", {shortLine(notice.text, 120)});
                               // A notice about exactly one server links to that server's page;
                               // one about several or none links to the front page.
                               entry.link = notice.slugs.size() == 1 ? serverLink(notice.slugs.front()) : "/";
                               entry.content = notice.text;
                               if (!names.empty())
                                   entry.content += "\n" + texts.tr("About {1}.", {names});
                               if (notice.from)
                                   entry.content += "\n" + texts.tr("From {1}.", {timeText(*notice.from, language)});
                               if (notice.until)
                                   entry.content += "\n" + texts.tr("Until {1}.", {timeText(*notice.until, language)});
                           }));
    }
}

void addMaintenance(std::vector<Entry>& entries, const PageExtras& extras,
                    std::string_view slug, std::int64_t now, const Texts& texts)
{
    const Language language = texts.language();
    MaintenanceTimes times(now);
    for (const ServerWindows& server : extras.maintenance) {
        if (!slug.empty() && server.slug != slug)
            continue;
        for (const MaintenanceWindow& window : server.windows) {
            const MaintenanceTime& time = times.next(window);
            if (time.start - now > kFeedMaintenanceAhead)
                continue;
            // Dated at the moment the maintenance comes into range, not at now, so the date stays
            // the same on each fetch and is never in the future. With a range of 86400 and a start
            // at 200000, the entry is dated 113600 and first appears then. The id holds the start
            // but not the end.
            entries.push_back(entryOf(time.start - kFeedMaintenanceAhead, {"maintenance", server.slug, std::to_string(time.start)},
                               [&server, &texts, language, time](Entry& entry) {
                                   entry.title = texts.tr("{1}: maintenance on {2}",
                                                          {server.name, maintenanceWhen(time, texts)});
                                   entry.link = serverLink(server.slug);
                                   entry.content =
                                       texts.tr("{1} is expected to be away for maintenance from {2} to {3}.",
                                                {server.name, timeText(time.start, language), timeText(time.end, language)});
                               }));
        }
    }
}

// Escapes the text but not the name, which has to be a plain element name.
void appendElement(std::string& feed, std::string_view name, std::string_view text)
{
    feed += '<';
    feed += name;
    feed += '>';
    appendEscapedHtml(feed, text);
    feed += "</";
    feed += name;
    feed += ">\n";
}

// Only href is escaped; rel and type are written as given and have to be plain literals.
void appendLink(std::string& feed, std::string_view rel, std::string_view type, std::string_view href)
{
    feed += "<link rel=\"";
    feed += rel;
    feed += "\" type=\"";
    feed += type;
    feed += "\" href=\"";
    appendEscapedHtml(feed, href);
    feed += "\"/>\n";
}

} // namespace

std::string serverFeedPath(std::string_view slug)
{
    return "/server/" + urlPathSegment(slug) + "/feed.atom";
}

// The literal Z is right because utcParts gives UTC; 0 becomes "1970-01-01T00:00:00Z".
std::string rfc3339Time(std::int64_t unixSeconds)
{
    const std::tm parts = utcParts(unixSeconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string renderAtomFeed(const StatusOverview& overview, const FeedHistory& history, std::string_view slug,
                           std::int64_t now, const Texts& texts)
{
    const PageExtras& extras = overview.extras ? *overview.extras : plainPageExtras();
    // The site names the page better than its title, which is more often changed; never the
    // language's words, so that every language's feed has the same ids.
    const std::string identity = !extras.site.empty() ? extras.site : !extras.title.empty() ? extras.title : "Server status";
    const std::string title = pageTitleOf(extras, texts);
    // Null for the site's feed and also for a slug that no server has; the title and links are
    // then those of the site.
    const ServerSummary* only = slug.empty() ? nullptr : serverOf(overview, slug);

    // The keys are views into overview.servers, which must not change while the map is in use. Of
    // two servers with the same slug the first wins, as in serverOf.
    std::unordered_map<std::string_view, const ServerSummary*> bySlug;
    for (const ServerSummary& server : overview.servers)
        bySlug.emplace(server.slug, &server);
    std::vector<Entry> entries;
    // Incidents are not narrowed by slug here, unlike notices and maintenance, so a server's feed
    // needs a history that holds just that server. Incidents of a server missing from the overview
    // are passed over.
    for (const ServerIncidents& server : history.servers) {
        if (const auto found = bySlug.find(server.slug); found != bySlug.end())
            addIncidents(entries, *found->second, server.incidents, texts);
    }
    addNotices(entries, extras, slug, now, texts);
    addMaintenance(entries, extras, slug, now, texts);
    // Newest first. Entries of the same second are ordered by their parts, so that the order, and
    // which of them fall past the limit, is the same on each render.
    const auto newer = [](const Entry& a, const Entry& b) {
        return a.updated != b.updated ? a.updated > b.updated : a.parts < b.parts;
    };
    const std::size_t kept = std::min(entries.size(), kFeedEntries);
    // Orders only the entries that are kept; the rest are dropped before any words are made for
    // them.
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end(), newer);
    entries.resize(kept);
    for (Entry& entry : entries) {
        entry.id = idOf(identity, entry.parts);
        entry.describe(entry);
    }
    // The front entry is the newest after the sort. An empty feed takes the time of its
    // configuration and not now, so it does not look changed on each fetch.
    const std::int64_t updated = entries.empty() ? extras.configuredAt : entries.front().updated;

    std::string feed;
    feed.reserve(1024 + entries.size() * 600);
    feed += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:lang=\"";
    feed += texts.tag();
    feed += "\">\n";
    // The slug is part of the feed's own id, so each server's feed differs from the site's, whose
    // slug is empty.
    appendElement(feed, "id", idOf(identity, {"feed", std::string(slug)}));
    appendElement(feed, "title", only ? only->name + " · " + title : title);
    appendElement(feed, "updated", rfc3339Time(updated));
    feed += "<author><name>";
    appendEscapedHtml(feed, title);
    feed += "</name></author>\n<generator>quellary-status</generator>\n";
    appendLink(feed, "self", "application/atom+xml", texts.link(only ? serverFeedPath(slug) : std::string(kFeedPath)));
    appendLink(feed, "alternate", "text/html", texts.link(only ? serverLink(slug) : std::string("/")));
    for (const Entry& entry : entries) {
        feed += "<entry>\n";
        appendElement(feed, "id", entry.id);
        appendElement(feed, "title", entry.title);
        appendElement(feed, "updated", rfc3339Time(entry.updated));
        // An entry carries a single time, so published and updated are the same.
        appendElement(feed, "published", rfc3339Time(entry.updated));
        appendLink(feed, "alternate", "text/html", texts.link(entry.link));
        // Declared as text, so the escaped content is shown as written and not read as markup.
        feed += "<content type=\"text\">";
        appendEscapedHtml(feed, entry.content);
        feed += "</content>\n</entry>\n";
    }
    feed += "</feed>\n";
    return feed;
}

} // namespace quellary::status
