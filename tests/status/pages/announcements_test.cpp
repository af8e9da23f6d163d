// Notices and maintenance on the pages, and the Atom feed.

#include "app/status/pages/announcements.h"
#include "app/status/pages/atom_feed.h"
#include "app/status/pages/overview_page.h"
#include "app/status/pages/server_page.h"
#include "tests/status/pages/xml_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>

namespace quellary::status {
namespace {

// Renders the overview page, a server's page and the Atom feed for fixed moments and checks what
// they say of notices and maintenance windows. The samples build a StatusOverview whose PageExtras
// hold both; windows go through parseMaintenanceWindow, so they are written as text. The tests
// then search the rendered text for fragments or split a feed into entries with a regular
// expression. The process runs in Berlin's zone meanwhile, because the expected lines name CET and
// CEST.
constexpr std::int64_t kSaturdayNoon = 1798887600; // 2027-01-02 12:00 in Berlin (CET, +01:00)

// The zone belongs to the whole process, so the destructor sets UTC for whatever test runs next.
// googletest builds a new fixture for each test; the suites below are aliases of this class.
class InBerlin : public ::testing::Test {
protected:
    // The C library has to read TZ again through tzset; after setenv alone, functions such as
    // localtime_r may go on with the zone already loaded.
    InBerlin()
    {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    ~InBerlin() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// Text that doesn't parse fails the test with the parser's message but doesn't end it, so value_or
// supplies a default window where dereferencing an empty result would be undefined.
MaintenanceWindow window(const std::string& text)
{
    std::string error;
    const auto parsed = parseMaintenanceWindow(text, error);
    EXPECT_TRUE(parsed) << text << ": " << error;
    return parsed.value_or(MaintenanceWindow{});
}

// Hits don't overlap, since the search resumes behind each one: "aa" counts once in "aaa". part
// must not be empty, because its length is the step forward.
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

using MaintenanceLines = InBerlin;

TEST_F(MaintenanceLines, SayWhenInLocalTimeAndHowFarAhead)
{
    struct Case {
        std::string window;
        std::int64_t now;
        std::string line;
    };
    // The start belongs to the window and the end doesn't: at 12:00 sharp, 12:00-13:00 is running
    // while 11:00-12:00 is over and comes again in a week. One second ahead still reads as 1 min,
    // so it is rounded up and doesn't show 0. Friday's 23:30-00:30 is running at 00:10 on
    // Saturday, so a search that began with today's windows would miss it. An end of 24:00 stays
    // 24:00 in the line and doesn't become 00:00.
    const std::vector<Case> cases{
        {"Mon 07:00-07:30", kSaturdayNoon, "Maintenance on Monday 07:00–07:30 CET, in 2 days"},
        {"Sat 12:30-13:00", kSaturdayNoon, "Maintenance on Saturday 12:30–13:00 CET, in 30 min"},
        {"Sat 12:00-13:00", kSaturdayNoon, "Maintenance now, until 13:00 CET"}, // begins this second
        {"Sat 12:00-13:00", kSaturdayNoon - 1, "Maintenance on Saturday 12:00–13:00 CET, in 1 min"},
        {"Sat 15:00-15:10", kSaturdayNoon, "Maintenance on Saturday 15:00–15:10 CET, in 3 h"},
        {"Sat 11:50-12:10", kSaturdayNoon, "Maintenance now, until 12:10 CET"},
        {"Sat 11:00-11:30", kSaturdayNoon, "Maintenance on Saturday 11:00–11:30 CET, in 7 days"}, // next week's
        {"Sat 11:00-12:00", kSaturdayNoon, "Maintenance on Saturday 11:00–12:00 CET, in 7 days"}, // just ended
        {"Sun 13:00-14:00", kSaturdayNoon, "Maintenance on Sunday 13:00–14:00 CET, tomorrow"},
        {"Sun 09:00-10:00", kSaturdayNoon, "Maintenance on Sunday 09:00–10:00 CET, in 21 h"},
        {"daily 04:00-04:10", kSaturdayNoon, "Maintenance on Sunday 04:00–04:10 CET, in 16 h"},
        {"Fri 23:30-00:30", kSaturdayNoon - 11 * 3600 - 50 * 60, "Maintenance now, until 00:30 CET"}, // Sat 00:10
        {"Sat 23:30-00:30", kSaturdayNoon, "Maintenance on Saturday 23:30–00:30 CET, in 11 h"},
        {"Sun 22:00-24:00", kSaturdayNoon, "Maintenance on Sunday 22:00–24:00 CET, tomorrow"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maintenanceLine(nextMaintenance(window(c.window), c.now), c.now), c.line) << c.window;

    // Its times are the Unix times of those local ones.
    const MaintenanceTime monday = nextMaintenance(window("Mon 07:00-07:30"), kSaturdayNoon);
    // Two days on is Monday noon, and 5 h back from there is 07:00, which makes 43 h.
    EXPECT_EQ(monday.start, kSaturdayNoon + 2 * 86400 - 5 * 3600);
    EXPECT_EQ(monday.end - monday.start, 1800);
    const MaintenanceTime overMidnight = nextMaintenance(window("Sat 23:30-00:30"), kSaturdayNoon);
    // The end lies on the next day. Taken on Saturday itself, 00:30 would fall 23 h before the
    // start.
    EXPECT_EQ(overMidnight.end - overMidnight.start, 3600);
}

TEST_F(MaintenanceLines, KeepTheirLocalTimesAcrossAClockChange)
{
    // Berlin goes to summer time on 2027-03-28 at 02:00: Monday's window is still at 07:00, now CEST.
    const std::int64_t saturdayBefore = 1806145200; // 2027-03-27 12:00 CET
    const MaintenanceTime monday = nextMaintenance(window("Mon 07:00-07:30"), saturdayBefore);
    EXPECT_EQ(maintenanceLine(monday, saturdayBefore), "Maintenance on Monday 07:00–07:30 CEST, in 2 days");
    // The difference is 151200 s, or 42 h, although the local clock goes from Saturday 12:00 to
    // Monday 07:00, which looks like 43 h. Adding whole days of 86400 s would miss by that hour.
    EXPECT_EQ(monday.start, 1806296400); // 2027-03-29 05:00 UTC: an hour less than two days and 19 h on
}

// The notices cover the cases of time: without limits, not begun, ended an hour ago, and running
// with both ends set. Only the last has a slug; those without one concern all servers. Both
// servers have the window at 12:30, so that the overview has two to merge into one line.
PageExtras sampleExtras()
{
    PageExtras extras;
    extras.title = "Aden <&> status";
    extras.configuredAt = kSaturdayNoon - 86400;
    const auto notice = [](std::string text, std::optional<std::int64_t> from, std::optional<std::int64_t> until,
                           std::vector<std::string> slugs, std::vector<std::string> names) {
        Notice made;
        made.text = std::move(text);
        made.from = from;
        made.until = until;
        made.slugs = std::move(slugs);
        made.names = std::move(names);
        // The feed dates and sorts a notice by this time. One without a beginning falls back to
        // the moment of configuredAt, a day before noon.
        made.announcedAt = from.value_or(kSaturdayNoon - 86400);
        return made;
    };
    extras.notices = {
        notice("Wipe on <b>Friday</b> & \"more\"", std::nullopt, std::nullopt, {}, {}),
        notice("Not yet", kSaturdayNoon + 60, std::nullopt, {}, {}),
        notice("Over already", kSaturdayNoon - 7200, kSaturdayNoon - 3600, {}, {}),
        notice("Giran's login is moving", kSaturdayNoon - 60, kSaturdayNoon + 3600, {"giran"}, {"Giran"}),
    };
    extras.maintenance = {
        {"aden", "Aden", {window("Sat 12:30-13:00"), window("Wed 05:00-06:00")}},
        {"giran", "Giran", {window("Sat 12:30-13:00")}},
    };
    return extras;
}

StatusOverview sampleOverview()
{
    StatusOverview overview;
    for (const char* slug : {"aden", "giran"}) {
        ServerSummary server;
        server.slug = slug;
        // slug is a plain char pointer; the std::string makes this compare the letters and not two
        // addresses.
        server.name = slug == std::string("aden") ? "Aden" : "Giran";
        server.host = std::string(slug) + ".example";
        server.state = ServerState::Up;
        overview.servers.push_back(server);
    }
    overview.generatedAt = kSaturdayNoon;
    overview.extras = std::make_shared<const PageExtras>(sampleExtras());
    return overview;
}

using Announcements = InBerlin;

TEST_F(Announcements, TheOverviewShowsTheNoticesThatHoldAndTheMaintenanceSoon)
{
    const std::string page = renderOverview(sampleOverview());
    EXPECT_NE(page.find("<title>All servers up · Aden &lt;&amp;&gt; status</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1><a href=\"/\">Aden &lt;&amp;&gt; status</a></h1>"), std::string::npos);
    EXPECT_NE(page.find("<link rel=\"alternate\" type=\"application/atom+xml\" href=\"/feed.atom\""), std::string::npos);
    EXPECT_NE(page.find("Wipe on &lt;b&gt;Friday&lt;/b&gt; &amp; &quot;more&quot;"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("Not yet"), std::string::npos);
    EXPECT_EQ(page.find("Over already"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"about\">Giran:</span> Giran&#39;s login is moving"), std::string::npos) << page;
    // Its end in the service's zone, as the configuration gives it.
    EXPECT_NE(page.find("moving <span class=\"until\">until 2027-01-02 13:00 CET</span>"), std::string::npos) << page;
    // One line for the two servers that share a time; Wednesday's is more than 3 days away.
    EXPECT_NE(page.find("Maintenance on Saturday 12:30–13:00 CET, in 30 min: <span class=\"about\">Aden, Giran</span>"),
              std::string::npos);
    // Aden's other window begins 89 h after noon, beyond the 72 h that the overview looks ahead.
    EXPECT_EQ(page.find("Wednesday"), std::string::npos);

    // A time that many servers share names ten of them.
    PageExtras crowded;
    for (int i = 0; i < 25; ++i)
        crowded.maintenance.push_back({"s" + std::to_string(i), "S" + std::to_string(i), {window("daily 13:00-13:05")}});
    StatusOverview many = sampleOverview();
    many.extras = std::make_shared<const PageExtras>(crowded);
    EXPECT_NE(renderOverview(many).find("in 1 h: <span class=\"about\">S0, S1, S2, S3, S4, S5, S6, S7, S8, S9 and 15 more</span>"),
              std::string::npos);

    // Without notices and windows, nothing of them.
    StatusOverview plain = sampleOverview();
    plain.extras.reset();
    const std::string bare = renderOverview(plain);
    EXPECT_EQ(bare.find("id=\"notices\""), std::string::npos);
    EXPECT_NE(bare.find("<h1><a href=\"/\">Server status</a></h1>"), std::string::npos);
}

TEST_F(Announcements, AServersPageShowsItsOwnNoticesAndWindows)
{
    const StatusOverview overview = sampleOverview();
    const auto pageOf = [&](std::size_t index) {
        ServerDetail detail;
        detail.summary = overview.servers[index];
        detail.extras = overview.extras;
        return renderServerPage(detail, 60, kSaturdayNoon);
    };
    const std::string aden = pageOf(0);
    const std::string giran = pageOf(1);
    EXPECT_NE(aden.find("href=\"/server/aden/feed.atom\""), std::string::npos);
    EXPECT_NE(aden.find("Wipe on"), std::string::npos);
    EXPECT_EQ(aden.find("moving"), std::string::npos);
    // A server's own page also lists the window that the overview leaves out as too far ahead; its
    // 89 h read as 4 days.
    EXPECT_NE(aden.find("Maintenance on Wednesday 05:00–06:00 CET, in 4 days"), std::string::npos);
    EXPECT_NE(aden.find("Maintenance on Saturday 12:30–13:00 CET, in 30 min"), std::string::npos);
    EXPECT_NE(giran.find("Giran&#39;s login is moving"), std::string::npos);
    EXPECT_EQ(giran.find("<span class=\"about\">"), std::string::npos); // its own page names no server
    EXPECT_EQ(giran.find("Wednesday"), std::string::npos);
}

TEST_F(Announcements, ASiteAndALogoStandBesideTheTitle)
{
    StatusOverview overview = sampleOverview();
    PageExtras extras = sampleExtras();
    extras.site = "https://aden.example/?a=1&b=\"2\"";
    extras.logo = PageLogo{"image/png", std::make_shared<const std::string>("png")};
    overview.extras = std::make_shared<const PageExtras>(extras);
    const std::string page = renderOverview(overview);
    EXPECT_NE(page.find("<img class=\"logo\" src=\"/logo\" alt=\"\" width=\"32\" height=\"32\">Aden"), std::string::npos);
    EXPECT_NE(page.find("<a class=\"site\" href=\"https://aden.example/?a=1&amp;b=&quot;2&quot;\" rel=\"noopener\""),
              std::string::npos);
    EXPECT_NE(page.find(">aden.example/?a=1&amp;b=&quot;2&quot; ↗</a>"), std::string::npos);
}

// The entries of a feed: id and title, by their order.
struct FeedEntry {
    std::string id;
    std::string title;
    std::string updated;
};

// Matches the exact head of an entry: id, title and updated in this order, one to a line. An entry
// laid out otherwise is passed over silently, so a test of the number also uses countOf. The
// captured texts stay escaped, which is why expected titles are written with entities.
std::vector<FeedEntry> entriesOf(const std::string& feed)
{
    const std::regex entry("<entry>\n<id>([^<]*)</id>\n<title>([^<]*)</title>\n<updated>([^<]*)</updated>");
    std::vector<FeedEntry> entries;
    for (auto it = std::sregex_iterator(feed.begin(), feed.end(), entry); it != std::sregex_iterator(); ++it)
        entries.push_back({(*it)[1], (*it)[2], (*it)[3]});
    return entries;
}

std::vector<std::string> titlesOf(const std::string& feed)
{
    std::vector<std::string> titles;
    for (const FeedEntry& entry : entriesOf(feed))
        titles.push_back(entry.title);
    return titles;
}

using AtomFeed = InBerlin;

TEST_F(AtomFeed, TellsIncidentsTheirEndsNoticesAndMaintenanceNewestFirst)
{
    const StatusOverview overview = sampleOverview();
    FeedHistory history;
    // Aden's first incident is still open and gives one entry. The second lasted 90000 - 86400 =
    // 3600 s and gives two, for its start and its end. A server that the overview lacks must leave
    // no trace in the feed.
    history.servers = {
        {"aden", {Incident{kSaturdayNoon - 600, std::nullopt, ServerState::Down, "Connection refused <now>"},
                  Incident{kSaturdayNoon - 90000, kSaturdayNoon - 86400, ServerState::Partial, ""}}},
        {"giran", {}},
        {"gone", {Incident{kSaturdayNoon - 300, std::nullopt, ServerState::Down, ""}}}, // no longer configured
    };
    const std::string feed = renderAtomFeed(overview, history, {}, kSaturdayNoon);
    EXPECT_EQ(testkit::xmlProblems(feed), "");
    // Maintenance is announced 24 h before it starts, so the window at 12:30 stands at noon -
    // 84600 s, just ahead of what happened at noon - 86400 s. Aden's Wednesday window has no
    // entry, because its announcement is only due on Tuesday at 05:00.
    EXPECT_EQ(titlesOf(feed), (std::vector<std::string>{
                                  "Notice: Giran&#39;s login is moving",                 // noon - 60
                                  "Aden is down",                                        // noon - 600
                                  "Notice: Over already", // noon - 7200: ended, and kept
                                  "Aden: maintenance on Saturday 12:30–13:00 CET",      // 12:30 - 24 h
                                  "Giran: maintenance on Saturday 12:30–13:00 CET",     // at one time: by what they tell
                                  "Aden is up again after 1 h",                         // noon - 24 h
                                  "Notice: Wipe on &lt;b&gt;Friday&lt;/b&gt; &amp; &quot;more&quot;", // the file's time, the same
                                  "Aden is partly down",
                              }))
        << feed;
    EXPECT_NE(feed.find("<updated>2027-01-02T10:59:00Z</updated>\n<author>"), std::string::npos) << feed; // the newest
    EXPECT_NE(feed.find("Since 2027-01-02 10:50 UTC. Connection refused &lt;now&gt;"), std::string::npos);
    EXPECT_NE(feed.find("<link rel=\"alternate\" type=\"text/html\" href=\"/server/aden\"/>"), std::string::npos);
    EXPECT_NE(feed.find("<link rel=\"self\" type=\"application/atom+xml\" href=\"/feed.atom\"/>"), std::string::npos);
    EXPECT_EQ(feed.find("Not yet"), std::string::npos);

    // The same entries keep their ids and times later on; new ones come, the maintenance goes once it ended.
    const std::string later = renderAtomFeed(overview, history, {}, kSaturdayNoon + 3600);
    std::set<std::string> before;
    for (const FeedEntry& entry : entriesOf(feed))
        before.insert(entry.id + " " + entry.title + " " + entry.updated);
    std::vector<std::string> newTitles;
    std::size_t kept = 0;
    for (const FeedEntry& entry : entriesOf(later)) {
        if (before.count(entry.id + " " + entry.title + " " + entry.updated))
            ++kept;
        else
            newTitles.push_back(entry.title);
    }
    EXPECT_EQ(kept, 6u) << later; // all but the two maintenance entries of 12:30
    EXPECT_EQ(newTitles, (std::vector<std::string>{"Notice: Not yet"})) << later;
    EXPECT_EQ(later.find("Saturday 12:30"), std::string::npos);

    // Ids differ between entries, and are URNs.
    std::set<std::string> ids;
    for (const FeedEntry& entry : entriesOf(feed)) {
        // The 5 that opens the third group is the version of UUIDs made from a name, and the 8, 9,
        // a or b in the fourth marks the standard variant. Such an id comes out the same at each
        // rendering without being stored.
        EXPECT_TRUE(std::regex_match(entry.id, std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << entry.id;
        ids.insert(entry.id);
    }
    EXPECT_EQ(ids.size(), entriesOf(feed).size());

    // In Russian: its words, and the same ids.
    const std::string russian = renderAtomFeed(overview, history, {}, kSaturdayNoon, Texts(Language::Russian));
    EXPECT_EQ(testkit::xmlProblems(russian), "");
    EXPECT_NE(russian.find("xml:lang=\"ru\""), std::string::npos);
    EXPECT_NE(russian.find("<title>Aden недоступен</title>"), std::string::npos) << russian;
    std::set<std::string> russianIds;
    for (const FeedEntry& entry : entriesOf(russian))
        russianIds.insert(entry.id);
    // The ids therefore can't depend on the translated title; otherwise a subscriber who changes
    // the language would get the old entries again as new ones.
    EXPECT_EQ(russianIds, ids);
}

TEST_F(AtomFeed, AServersFeedHasOnlyWhatConcernsIt)
{
    const StatusOverview overview = sampleOverview();
    FeedHistory history;
    history.servers = {{"giran", {Incident{kSaturdayNoon - 600, kSaturdayNoon - 300, ServerState::Down, "x"}}}};
    const std::string feed = renderAtomFeed(overview, history, "giran", kSaturdayNoon);
    EXPECT_EQ(testkit::xmlProblems(feed), "");
    EXPECT_NE(feed.find("<title>Giran · Aden &lt;&amp;&gt; status</title>"), std::string::npos);
    EXPECT_NE(feed.find("href=\"/server/giran/feed.atom\""), std::string::npos);
    EXPECT_EQ(titlesOf(feed), (std::vector<std::string>{
                                  "Notice: Giran&#39;s login is moving",
                                  "Giran is up again after 5 min",
                                  "Giran is down",
                                  "Notice: Over already",
                                  "Giran: maintenance on Saturday 12:30–13:00 CET",
                                  "Notice: Wipe on &lt;b&gt;Friday&lt;/b&gt; &amp; &quot;more&quot;",
                              }))
        << feed;
}

TEST_F(AtomFeed, HoldsTheNewestHundredAndStaysWellFormedWithHostileTexts)
{
    StatusOverview overview = sampleOverview();
    PageExtras extras;
    // XML 1.0 forbids the character \x01 even as a reference, and \xff is not valid in UTF-8, so
    // escaping can't carry them: they have to be dropped or replaced. The \x0b and the cut-off
    // \xc3 in the server's name below are of the same two kinds.
    extras.title = "\x01<]]>&\xff";
    overview.extras = std::make_shared<const PageExtras>(extras);
    overview.servers[0].name = "A\x0b<script>]]>\xc3";
    FeedHistory history;
    ServerIncidents many{"aden", {}};
    // Incident i starts 1000 * (i + 1) s before noon and lasts 500 s, so i = 0 is the newest and
    // ends at noon - 500 s. A start and an end each make 600 candidates.
    for (int i = 0; i < 300; ++i)
        many.incidents.push_back({kSaturdayNoon - 1000 * (i + 1), kSaturdayNoon - 1000 * (i + 1) + 500,
                                  ServerState::Down, "reason \x02 <" + std::to_string(i)});
    history.servers = {many};
    const std::string feed = renderAtomFeed(overview, history, {}, kSaturdayNoon);
    EXPECT_EQ(testkit::xmlProblems(feed), "");
    // entriesOf finds only entries of the expected layout and countOf any opening tag; equal
    // numbers show that no entry slipped past the expression.
    EXPECT_EQ(entriesOf(feed).size(), kFeedEntries);
    EXPECT_EQ(countOf(feed, "<entry>"), kFeedEntries);
    EXPECT_EQ(entriesOf(feed).front().updated, "2027-01-02T10:51:40Z"); // the newest end
    EXPECT_EQ(feed.find("<script>"), std::string::npos);
}

} // namespace
} // namespace quellary::status
