// The overview: its headline, its servers by group, and that no text of theirs becomes markup.

#include "app/status/pages/overview_page.h"
#include "app/status/pages/page_format.h"
#include "app/status/pages/server_page.h"

#include "tests/status/sample_status.h"

#include <gtest/gtest.h>

#include <regex>

namespace quellary::status {
namespace {

// Builds overviews in memory, renders them to HTML and searches the resulting string for the
// fragments that must or must not be there. Small cases come from overviewOf, larger ones with
// hostile names from testkit::sampleOverview. Tests then change fields of the servers before they
// call renderOverview, with an OverviewQuery for filters and paging and a Texts for the language.
// The headline is also tested alone, through overallLine. Times are counted back from this fixed
// moment, 2026-12-15 07:05 UTC, so results do not depend on the clock.
constexpr std::int64_t kNow = 1797318300;

// Counts occurrences that do not overlap, since the search goes on after the end of the last
// match. The part must not be empty: the position would then not advance and the loop would not
// end.
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Gives the servers the slugs s1, s2 and so on and the names "Server 1", "Server 2", in the order
// of the states. Later tests look for these exact texts. Group, host and the other fields keep
// their defaults, so a test sets just what it is about. Numbering starts at 1 again on each call.
StatusOverview overviewOf(const std::vector<ServerState>& states)
{
    StatusOverview overview;
    int n = 0;
    for (const ServerState state : states) {
        ServerSummary server;
        server.slug = "s" + std::to_string(++n);
        server.name = "Server " + std::to_string(n);
        server.state = state;
        overview.servers.push_back(server);
    }
    return overview;
}

TEST(OverviewPage, OverallLineCountsWhatIsNotUp)
{
    using S = ServerState;
    // Vectors, not initializer lists: a list's elements would not outlive the table's line.
    const std::tuple<std::vector<ServerState>, std::string, ServerState> cases[] = {
        {{}, "No servers", S::Unknown},
        {{S::Up}, "All servers up", S::Up},
        {{S::Up, S::Up, S::Up}, "All servers up", S::Up},
        {{S::Up, S::Degraded}, "All servers up, 1 slow", S::Degraded},
        {{S::Down, S::Up, S::Down, S::Up}, "2 of 4 down", S::Down},
        {{S::Up, S::Partial, S::Down, S::Degraded, S::Maintenance},
         "1 of 5 down, 1 partial, 1 slow, 1 in maintenance", S::Down},
        {{S::Partial, S::Up}, "1 of 2 partial", S::Partial},
        {{S::Maintenance, S::Up, S::Up}, "1 of 3 in maintenance", S::Maintenance},
        {{S::Unknown, S::Unknown}, "2 of 2 not checked yet", S::Unknown},
        {{S::Up, S::NotDone}, "1 of 2 check not done", S::NotDone},
        {{S::Down, S::NotDone, S::NotDone}, "1 of 3 down, 2 checks not done", S::Down},
    };
    // Only the first figure of a line carries the total: with five servers in five states it reads
    // "1 of 5 down, 1 partial, 1 slow". The state beside the text is the worst one present, so one
    // server down outweighs two checks not done. A slow server still counts as up, hence "All
    // servers up, 1 slow".
    for (const auto& [states, text, worst] : cases) {
        const OverallLine line = overallLine(overviewOf(states));
        EXPECT_EQ(line.text, text);
        EXPECT_EQ(line.state, worst) << text;
    }
    // Starts empty and takes one server from a fresh overview on each turn: i of 0 and 1 are down,
    // the other 38 up. All forty have the slug s1, which does not matter here because only their
    // states are counted.
    StatusOverview forty = overviewOf({});
    for (int i = 0; i < 40; ++i)
        forty.servers.push_back(overviewOf({i < 2 ? S::Down : S::Up}).servers.front());
    EXPECT_EQ(overallLine(forty).text, "2 of 40 down");
}

TEST(OverviewPage, EveryServerWithItsNinetyDaysAndNoMarkupFromItsTexts)
{
    // The expected figures below depend on what the sample holds for 40 servers, so a change to
    // the sample's mix of states must be matched here.
    const StatusOverview overview = testkit::sampleOverview(40, 1797318300);
    const std::string page = renderOverview(overview);

    EXPECT_EQ(countOf(page, "<li class=\"server\""), 40u);
    EXPECT_EQ(countOf(page, "<div class=\"days\""), 40u);
    // A day's cell begins with either its title or its class, as a day without a colour has no
    // class to write. One cell can match only one of the two patterns, so their sum counts each
    // cell once: 40 servers of 90 days make 3600.
    EXPECT_EQ(countOf(page, "<i title=\"") + countOf(page, "<i class=\""), 40u * 90u);
    EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"60\">"), std::string::npos);
    // The same summary stands in the title and in the headline, so that a browser tab shows it
    // too. Both are matched in full, which also fixes the order of the states.
    EXPECT_NE(page.find("<title>4 of 40 down, 4 partial, 4 slow, 2 in maintenance, 1 not checked yet, 1 check not done"
                        " · Server status</title>"),
              std::string::npos);
    EXPECT_NE(page.find("id=\"overall\">4 of 40 down, 4 partial, 4 slow, 2 in maintenance, 1 not checked yet, 1 check not done<"),
              std::string::npos);

    // Login and game apart, the latency and the greeting.
    EXPECT_NE(page.find("<dt>Login</dt><dd>greeting read</dd></div><div><dt>Game</dt><dd>refused</dd>"),
              std::string::npos);
    EXPECT_NE(page.find("<dt>Greeting</dt><dd>encrypted, revision 0xC621</dd>"), std::string::npos);
    // Only the start of the figure is matched, so the sample's exact latency can differ in its
    // later digits.
    EXPECT_NE(page.find("<dt>Latency</dt><dd>2."), std::string::npos); // a slow one, in seconds

    // The hostile names and hosts are there as text only.
    EXPECT_EQ(countOf(page, "<script"), 0u);
    EXPECT_EQ(countOf(page, "<img"), 0u);
    // The counts of zero above would also hold for a page that left the names out. Finding the
    // escaped text shows that the names were written.
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; &quot;Quoted&quot; &amp; &#39;single&#39;"),
              std::string::npos);
    // The name's Latin-1 bytes are not valid UTF-8, so each must arrive as U+FFFD.
    EXPECT_NE(page.find("Latin-1 \xEF\xBF\xBDt\xEF\xBF\xBD"), std::string::npos);
    // Nothing that a Content-Security-Policy without inline style and script would block.
    EXPECT_EQ(countOf(page, " style="), 0u);
    EXPECT_EQ(countOf(page, "<style"), 0u);
    // Looks for an event handler attribute, such as onerror=, in an opening tag. The [^>]* keeps
    // the match within one tag, so the same words in a name shown between tags do not fail the
    // test.
    EXPECT_EQ(std::regex_search(page, std::regex("<[a-z][^>]* on[a-z]+=")), false);
    EXPECT_EQ(countOf(page, "http://") + countOf(page, "https://"), 0u);
}

TEST(OverviewPage, EachLocationsStateAndLatencyAndWhereAnUpServerIsUnreachableFrom)
{
    StatusOverview overview;
    overview.generatedAt = kNow;
    ServerSummary server;
    server.slug = "aden";
    server.name = "Aden";
    server.state = ServerState::Up;
    // The inner braces hold the location's name, the time of its check, the state it saw and its
    // latency; the flag after them marks a location as silent. São paulo was last heard from 7200
    // s before kNow, so the page must say "silent since 2026-12-15 05:05 UTC" in place of its old
    // Up and 200 ms.
    server.locations = {{{"frankfurt", kNow - 5, ServerState::Down, std::nullopt}, false},
                        {{"moscow & <co>", kNow - 4, ServerState::Up, 0.042}, false},
                        {{"são paulo", kNow - 7200, ServerState::Up, 0.2}, true}};
    // The notice is expected from this list. Giran and Oren also have frankfurt as Down, but their
    // lists stay empty.
    server.unreachableFrom = {"frankfurt"};
    ServerSummary everywhere;
    everywhere.slug = "giran";
    everywhere.name = "Giran";
    everywhere.state = ServerState::Down;
    everywhere.locations = {{{"frankfurt", kNow - 5, ServerState::Down, std::nullopt}, false},
                            {{"moscow & <co>", kNow - 4, ServerState::Down, std::nullopt}, false}};
    ServerSummary alone;
    alone.slug = "oren";
    alone.name = "Oren";
    alone.state = ServerState::Down;
    alone.locations = {{{"frankfurt", kNow - 5, ServerState::Down, std::nullopt}, false}};
    overview.servers = {server, everywhere, alone};
    const std::string page = renderOverview(overview, {});
    // Exactly one notice, Aden's, although frankfurt sees all three servers down. The page is
    // printed on failure, because a failed search alone does not tell what was written instead.
    EXPECT_EQ(countOf(page, "<span class=\"unreachable\">unreachable from frankfurt</span>"), 1u) << page;
    EXPECT_NE(page.find("<dt>moscow &amp; &lt;co&gt;</dt><dd><span class=\"st-up\">Up</span> 42 ms</dd>"),
              std::string::npos) << page;
    EXPECT_NE(page.find("<div class=\"silent\"><dt>são paulo</dt><dd>silent since " + timeText(kNow - 7200) + "</dd>"),
              std::string::npos) << page;
    // A server down everywhere says where it is checked from, and nothing of unreachable; one
    // checked from one location alone says nothing by location.
    EXPECT_EQ(countOf(page, "<dt>frankfurt</dt><dd><span class=\"st-down\">Down</span>"), 2u) << page;
    // Aden and Giran have several locations and get the list; Oren has one and does not.
    EXPECT_EQ(countOf(page, "<dl class=\"facts locations\">"), 2u) << page;
    // Oren is the last server, so the text from its id to the end of the page holds its row and no
    // other server's. If the id were missing, substr would throw on npos and the test would fail
    // there.
    const std::string oren = page.substr(page.find("id=\"s-oren\""));
    EXPECT_EQ(oren.find("frankfurt"), std::string::npos) << oren;
}

// One location alone (the default: one instance, named after its host) has checked the server:
// its row by location and any "unreachable from" of it only repeat the state beside them.
TEST(OverviewPage, OneLocationAloneShowsNothingByLocationHereOrOnTheServersPage)
{
    // The state is the server's own and seen is what its one location reported. They differ in the
    // last two rows, where a page that printed the location would contradict the state beside it.
    // The first field names the row in a failure message.
    struct Case {
        const char* what;
        ServerState state;
        ServerState seen;
        std::optional<double> latency;
        bool unreachable; // a quorum beyond the locations leaves it up while it fails
    };
    const Case cases[] = {
        {"up", ServerState::Up, ServerState::Up, 0.00225, false},
        {"down", ServerState::Down, ServerState::Down, std::nullopt, false},
        {"up by the quorum, failing", ServerState::Up, ServerState::Down, std::nullopt, true},
        {"silent", ServerState::Unknown, ServerState::Up, 0.00225, false},
    };
    for (const Case& c : cases) {
        StatusOverview overview;
        overview.generatedAt = kNow;
        ServerSummary server;
        server.slug = "aden";
        server.name = "Aden";
        server.state = c.state;
        server.latencySeconds = c.latency;
        // The location counts as silent just in the row whose server state is Unknown, so its last
        // result, Up, is an old one there.
        server.locations = {{{"vm", kNow - 5, c.seen, c.latency}, c.state == ServerState::Unknown}};
        if (c.unreachable)
            server.unreachableFrom = {"vm"};
        overview.servers = {server};
        ServerDetail detail;
        detail.summary = server;
        // Two responses within the last minute give the server's page a line to draw. A chart that
        // named its lines would then show "vm" and a legend, which the checks below would catch.
        detail.locationResponsesDay = {{"vm", {{kNow - 60, 0.00225}, {kNow - 5, 0.00225}}}};
        // Both pages must keep to the same rule, so each row is rendered twice and checked alike.
        for (const std::string& page : {renderOverview(overview, {}), renderServerPage(detail, 60, kNow)}) {
            // The name is searched for in the whole page, not only in the places where locations
            // are listed. These two letters must therefore not turn up in any other text of the
            // pages.
            EXPECT_EQ(page.find("vm"), std::string::npos) << c.what << "\n" << page;
            EXPECT_EQ(page.find("class=\"facts locations\""), std::string::npos) << c.what;
            EXPECT_EQ(page.find("class=\"unreachable\""), std::string::npos) << c.what;
            // The closing quote is left out so that a class with a colour after it, such as
            // "legend c0", is found as well.
            EXPECT_EQ(page.find("class=\"legend"), std::string::npos) << c.what;
        }
    }
}

TEST(OverviewPage, GroupsInTheOrderTheyFirstAppearUngroupedFirst)
{
    // Server 3 stays without a group and must come first, though it is third in the list. Europe
    // is met before Asia, and Server 4 joins Server 1 under Europe although Asia's server stands
    // between them. The expected order is 3, Europe, 1, 4, Asia, 2.
    StatusOverview overview = overviewOf({ServerState::Up, ServerState::Up, ServerState::Up, ServerState::Up});
    overview.servers[0].group = "Europe";
    overview.servers[1].group = "Asia";
    overview.servers[3].group = "Europe";
    const std::string page = renderOverview(overview);
    const std::size_t server3 = page.find(">Server 3<");
    const std::size_t europe = page.find("<h2><a href=\"/?group=Europe\">Europe</a></h2>");
    const std::size_t server1 = page.find(">Server 1<");
    const std::size_t server4 = page.find(">Server 4<");
    const std::size_t asia = page.find("<h2><a href=\"/?group=Asia\">Asia</a></h2>");
    const std::size_t server2 = page.find(">Server 2<");
    // Checking only the last position is enough. A text that is not found gives npos, the largest
    // size_t, which cannot be less than the position after it, so the chain of comparisons below
    // fails for it.
    ASSERT_NE(server2, std::string::npos);
    EXPECT_LT(server3, europe);
    EXPECT_LT(europe, server1);
    EXPECT_LT(server1, server4);
    EXPECT_LT(server4, asia);
    EXPECT_LT(asia, server2);
    // Two headings for two groups: the ungrouped server gets none.
    EXPECT_EQ(countOf(page, "<h2>"), 2u);
}

// A history that could not be read is said, not shown as zeros or an empty bar.
TEST(OverviewPage, HistoryUnavailableInPlaceOfFigures)
{
    StatusOverview overview = testkit::sampleOverview(2, 1797318300);
    // The flag is set together with empty figures and days, the case in which a page could show
    // zeros or an empty bar.
    overview.servers[1].historyUnavailable = true;
    overview.servers[1].uptime = {};
    overview.servers[1].days.clear();
    const std::string page = renderOverview(overview);
    const std::size_t second = page.find("id=\"s-" + overview.servers[1].slug + "\"");
    ASSERT_NE(second, std::string::npos);
    // Cuts out the second server's row, from its id to the end of its list item. The first
    // server's row has percentages of its own, which would spoil the search for "%" below.
    const std::string row = page.substr(second, page.find("</li>", second) - second);
    EXPECT_NE(row.find("Uptime: history unavailable"), std::string::npos) << row;
    EXPECT_NE(row.find("Days: history unavailable"), std::string::npos) << row;
    EXPECT_EQ(row.find("%"), std::string::npos) << row;
    // Two in the whole page, one for the uptime and one for the days, both already found in this
    // row, so the first server has none.
    EXPECT_EQ(countOf(page, "history unavailable"), 2u);
    // The first server keeps its bar of days; one server's unreadable history does not take away
    // another's.
    EXPECT_EQ(countOf(page, "<div class=\"days\""), 1u);
}

// A big list comes a page at a time, with links to the others that keep the filters.
TEST(OverviewPage, PagesOfAHundredWithLinksThatKeepTheFilters)
{
    // 250 servers make two full pages and a last one of 50, so first, middle and last page can all
    // be tried.
    StatusOverview overview = testkit::sampleOverview(250, 1797318300);
    const auto rows = [](const std::string& page) { return countOf(page, "<li class=\"server\""); };
    // Without a query the first page is shown, which has a link to the next page and none to a
    // previous one.
    const std::string first = renderOverview(overview);
    EXPECT_EQ(rows(first), 100u);
    EXPECT_NE(first.find("Servers 1–100 of 250."), std::string::npos);
    EXPECT_NE(first.find("<a href=\"/?page=2\" rel=\"next\">"), std::string::npos);
    EXPECT_NE(first.find("<a href=\"/?page=3\">3</a>"), std::string::npos);
    EXPECT_EQ(first.find("rel=\"prev\""), std::string::npos);
    EXPECT_EQ(first.find("<script"), std::string::npos);

    OverviewQuery query;
    query.page = 3;
    const std::string third = renderOverview(overview, query);
    EXPECT_EQ(rows(third), 50u);
    EXPECT_NE(third.find("Servers 201–250 of 250."), std::string::npos);
    EXPECT_NE(third.find("<a href=\"/?page=2\" rel=\"prev\">"), std::string::npos);
    query.page = 9; // past the end: the last page
    EXPECT_EQ(rows(renderOverview(overview, query)), 50u);

    // Every server of the list is on exactly one page.
    std::size_t seen = 0;
    for (std::size_t page = 1; page <= 3; ++page) {
        query.page = page;
        const std::string text = renderOverview(overview, query);
        // The closing quote in the pattern keeps a slug from matching another that merely begins
        // with it. The pages hold 100, 100 and 50 rows, so 250 ids are to be found over the three.
        for (const ServerSummary& server : overview.servers)
            seen += countOf(text, "id=\"s-" + server.slug + "\"");
    }
    EXPECT_EQ(seen, 250u);

    // Filters: the links carry them, form-encoded, and the form shows them.
    for (std::size_t i = 0; i < overview.servers.size(); ++i)
        overview.servers[i].state = i % 2 ? ServerState::Down : ServerState::Up;
    // The loop above leaves the odd positions down, 125 of 250. Paging works on what the filter
    // leaves, so the first page still has 100 rows, and the line gives both 125 and 250.
    OverviewQuery down;
    down.state = ServerState::Down;
    const std::string downPage = renderOverview(overview, down);
    EXPECT_EQ(rows(downPage), 100u);
    EXPECT_NE(downPage.find("Servers 1–100 of 125 that match (250 in all)."), std::string::npos);
    // The ampersand between the parameters is escaped because the link stands in an HTML
    // attribute.
    EXPECT_NE(downPage.find("<a href=\"/?state=down&amp;page=2\" rel=\"next\">"), std::string::npos);
    EXPECT_NE(downPage.find("<option value=\"down\" selected>Down</option>"), std::string::npos);
    EXPECT_EQ(countOf(downPage, "<span class=\"state st-up\">"), 0u);
}

TEST(OverviewPage, FiltersByGroupStateAndAPartOfTheName)
{
    StatusOverview overview = overviewOf({ServerState::Up, ServerState::Down, ServerState::Up, ServerState::Partial});
    // A group name with & and angle brackets must match as it is in the filter, yet be escaped in
    // the form's option.
    overview.servers[0].group = "Europe & <Asia>";
    overview.servers[1].group = "Europe & <Asia>";
    overview.servers[2].host = "giran.example.net";
    // Returns the slugs that the page shows, in the overview's order and each followed by a space.
    // One string thus tells which servers are there and which are missing: "s1 s2 " means that s3
    // and s4 were filtered out.
    const auto shown = [&](const OverviewQuery& query) {
        const std::string page = renderOverview(overview, query);
        std::string slugs;
        for (const ServerSummary& server : overview.servers)
            if (page.find("id=\"s-" + server.slug + "\"") != std::string::npos)
                slugs += server.slug + " ";
        return slugs;
    };
    OverviewQuery query;
    query.group = "Europe & <Asia>";
    EXPECT_EQ(shown(query), "s1 s2 ");
    // Filters narrow each other: the group alone leaves s1 and s2, and with the state Down only s2
    // remains.
    query.state = ServerState::Down;
    EXPECT_EQ(shown(query), "s2 ");
    EXPECT_NE(renderOverview(overview, query).find("<option value=\"Europe &amp; &lt;Asia&gt;\" selected>"),
              std::string::npos);
    // Clears the group and the state, which would otherwise still apply to the searches.
    query = {};
    // Only the host of s3, giran.example.net, contains this word; its name is "Server 3". The
    // search therefore covers hosts too, and ignores case.
    query.search = "GIRAN";
    EXPECT_EQ(shown(query), "s3 ");
    query.search = "server 4";
    EXPECT_EQ(shown(query), "s4 ");
    query.search = "nobody";
    EXPECT_EQ(shown(query), "");
    EXPECT_NE(renderOverview(overview, query).find("No server matches."), std::string::npos);
}

TEST(OverviewPage, InEachLanguageWithItsSwitcherAndLinksThatKeepIt)
{
    const StatusOverview overview = testkit::sampleOverview(40, 1797318300);
    // Without the second argument of Texts the language is shown but the page's own links do not
    // carry it. Further down, Texts(Language::Spanish, true) makes them do so.
    const std::string russian = renderOverview(overview, {}, Texts(Language::Russian));
    EXPECT_NE(russian.find("<html lang=\"ru\">"), std::string::npos);
    // Each count stays on the line of its words, and so does a preposition.
    EXPECT_NE(russian.find("id=\"overall\">4\u00A0из\u00A040\u00A0не работают, 4\u00A0работают частично, 4\u00A0отвечают "
                           "медленно, 2\u00A0на техработах, 1\u00A0ещё не проверен, 1\u00A0без проверки<"),
              std::string::npos);
    EXPECT_NE(russian.find("<dt>30\u00A0дн.</dt>"), std::string::npos);
    // A label left in English would show up as ">Up<" or "Server status".
    EXPECT_EQ(russian.find(">Up<"), std::string::npos);
    EXPECT_EQ(russian.find("Server status"), std::string::npos);
    // Links to this page in the others, each named in itself; no link to the language shown.
    EXPECT_NE(russian.find("<a href=\"/?lang=pt-BR\" hreflang=\"pt-BR\" lang=\"pt-BR\">Português</a>"), std::string::npos);
    EXPECT_NE(russian.find("<span aria-current=\"true\" lang=\"ru\">Русский</span>"), std::string::npos);
    // Asked for with ?lang=, the page's own links keep it: servers, groups, pages and the form.
    EXPECT_EQ(russian.find("/server/aden-x50?lang=ru"), std::string::npos);
    OverviewQuery second;
    second.page = 2;
    StatusOverview many = testkit::sampleOverview(250, 1797318300);
    // Page 2 of 250 has links both ways and shows servers 101 to 200. Page number and language
    // must both survive: the next link changes only the page, the switcher only the language.
    const std::string kept = renderOverview(many, second, Texts(Language::Spanish, true));
    EXPECT_NE(kept.find("<html lang=\"es\">"), std::string::npos);
    EXPECT_NE(kept.find("href=\"/?page=3&amp;lang=es\" rel=\"next\""), std::string::npos);
    EXPECT_NE(kept.find("<input type=\"hidden\" name=\"lang\" value=\"es\">"), std::string::npos);
    EXPECT_NE(kept.find("<a href=\"/?page=2&amp;lang=ru\" hreflang=\"ru\""), std::string::npos);
    EXPECT_NE(kept.find("Servidores 101–200 de 250."), std::string::npos);
    // The first pattern takes server links with or without a query, the second only those that end
    // in ?lang=es. Equal counts mean that no server link has lost the language.
    const std::regex serverLink("<a href=\"/server/[^\"]*\">");
    const std::regex serverLinkInSpanish("<a href=\"/server/[^\"]*\\?lang=es\">");
    EXPECT_EQ(std::distance(std::sregex_iterator(kept.begin(), kept.end(), serverLink), std::sregex_iterator()),
              std::distance(std::sregex_iterator(kept.begin(), kept.end(), serverLinkInSpanish), std::sregex_iterator()));
}

TEST(OverviewPage, ResultsInAnotherLanguageSayWhatTheStateMeans)
{
    StatusOverview overview = overviewOf({ServerState::Up, ServerState::Up, ServerState::Partial});
    // Sets only the verdict, the one part of the handshake that differs between the first two
    // servers.
    const auto handshake = [](std::string verdict) {
        HandshakeSummary summary;
        summary.verdict = std::move(verdict);
        return summary;
    };
    for (ServerSummary& server : overview.servers) {
        server.login = "greeting read in 42 ms";
        server.loginState = "answered";
        server.latencySeconds = 0.042;
    }
    // The first two servers have the same gameState, "answered". Only the handshake's verdict
    // tells them apart, so the page must look at it to write two different Russian texts.
    overview.servers[0].game = "accepted";
    overview.servers[0].gameState = "answered";
    overview.servers[0].gameHandshake = handshake("healthy");
    overview.servers[1].game = "answered for another chronicle";
    overview.servers[1].gameState = "answered";
    overview.servers[1].gameHandshake = handshake("wrong_chronicle");
    overview.servers[1].warning = "The game_handshake setting (interlude:746) looks wrong for this server";
    // The check's own words are English. On a Russian page the text must come from the state
    // "refused", and the last line of the test makes sure that these words are not shown beside
    // it.
    overview.servers[2].game = "Connection refused (111).";
    overview.servers[2].gameState = "refused";
    const std::string page = renderOverview(overview, {}, Texts(Language::Russian));
    EXPECT_NE(page.find("<dt>Логин-сервер</dt><dd>приветствие получено за\u00A042\u00A0мс</dd>"), std::string::npos);
    EXPECT_NE(page.find("<dt>Игровой сервер</dt><dd>ответил на рукопожатие</dd>"), std::string::npos);
    EXPECT_NE(page.find("<dt>Игровой сервер</dt><dd>ответил, но для другой хроники</dd>"), std::string::npos);
    EXPECT_NE(page.find("<dt>Предупреждение</dt><dd>ответ игрового сервера не для хроники"), std::string::npos);
    EXPECT_NE(page.find("<dt>Игровой сервер</dt><dd>в соединении отказано</dd>"), std::string::npos);
    EXPECT_EQ(page.find("Connection refused"), std::string::npos);
}

} // namespace
} // namespace quellary::status
