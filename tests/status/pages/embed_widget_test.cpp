// The widget for other sites, and the badge of every server.

#include "app/status/pages/embed_widget.h"
#include "app/status/pages/overall_badge.h"
#include "tests/status/pages/xml_check.h"

#include <gtest/gtest.h>

namespace quellary::status {
namespace {

// Checks the badge that sums up several servers and the small page that other sites show in a
// frame. The helper makes one server for each state given, with slugs s1, s2 and so on, and tests
// change further fields in place. renderEmbed takes the servers to show as pointers beside the
// overview. Its markup is searched for fragments, and its content security policy is checked apart
// from it.
StatusOverview overviewOf(const std::vector<ServerState>& states)
{
    StatusOverview overview;
    for (std::size_t i = 0; i < states.size(); ++i) {
        ServerSummary server;
        server.slug = "s" + std::to_string(i + 1);
        server.name = "Server " + std::to_string(i + 1);
        server.state = states[i];
        overview.servers.push_back(server);
    }
    return overview;
}

// The cases fix a ranking: down goes before partial, partial before maintenance, maintenance
// before unknown, and unknown before not done. The number counts only the deciding state, out of
// all servers: one up, one partial and two down give 2 of 4 down. An empty list has a message of
// its own and doesn't pass for all up.
TEST(OverallBadge, SaysWhatEveryServerAddsUpTo)
{
    using S = ServerState;
    struct Case {
        std::vector<ServerState> states;
        std::string message;
        std::string color;
    };
    const std::vector<Case> cases{
        {{}, "no servers", "#9f9f9f"},
        {{S::Up, S::Up}, "all up", "#2ea44f"},
        {{S::Up, S::Degraded}, "all up", "#2ea44f"}, // slow is up
        {{S::Up, S::Partial, S::Down, S::Down}, "2 of 4 down", "#e05d44"},
        {{S::Up, S::Partial}, "1 of 2 partial", "#fe7d37"},
        {{S::Up, S::Maintenance, S::Unknown}, "maintenance", "#4c6ef5"},
        {{S::Up, S::NotDone, S::Unknown}, "unknown", "#9f9f9f"},
        {{S::NotDone}, "not done", "#9f9f9f"},
        {{S::Maintenance, S::Partial}, "1 of 2 partial", "#fe7d37"},
    };
    for (const Case& c : cases) {
        const BadgeFace face = overallFace(overviewOf(c.states));
        EXPECT_EQ(face.label, "status");
        EXPECT_EQ(face.message, c.message) << c.states.size();
        EXPECT_EQ(face.color, c.color) << c.message;
    }
    const std::string badge = overallBadge(overviewOf({S::Down}));
    EXPECT_EQ(testkit::xmlProblems(badge), "");
    EXPECT_NE(badge.find("status: 1 of 1 down"), std::string::npos) << badge;
    EXPECT_NE(overallFace(overviewOf({S::Down, S::Up}), Texts(Language::Russian)).message.find("из"), std::string::npos);
}

// The pointers lead into overview.servers, so the overview has to outlive the result, and its list
// must not grow meanwhile, since a reallocation would leave them dangling. Changing a server in
// place is fine and shows through them.
std::vector<const ServerSummary*> all(const StatusOverview& overview)
{
    std::vector<const ServerSummary*> servers;
    for (const ServerSummary& server : overview.servers)
        servers.push_back(&server);
    return servers;
}

TEST(EmbedWidget, ListsTheServersWithLinksThatLeaveTheFrame)
{
    StatusOverview overview = overviewOf({ServerState::Up, ServerState::Down});
    overview.servers[1].name = "<script>alert(1)</script>";
    overview.intervalSeconds = 30;
    const std::string widget = renderEmbed(overview, all(overview), "Aden & Co", false);
    EXPECT_NE(widget.find("<html lang=\"en\">"), std::string::npos);
    // This tag is how the widget stays current: it reloads at the overview's interval, and its
    // policy leaves no script to do so.
    EXPECT_NE(widget.find("<meta http-equiv=\"refresh\" content=\"30\">"), std::string::npos);
    EXPECT_NE(widget.find("<link rel=\"stylesheet\" href=\"/embed.css\">"), std::string::npos);
    // Without the target, a click would open the status page inside the other site's frame.
    EXPECT_NE(widget.find("<a href=\"/\" target=\"_blank\" rel=\"noopener\">Aden &amp; Co</a>"), std::string::npos);
    EXPECT_NE(widget.find(">1 of 2 down</p>"), std::string::npos) << widget;
    EXPECT_NE(widget.find("<a class=\"server\" href=\"/server/s1\" target=\"_blank\" rel=\"noopener\">Server 1</a>"
                          "<span class=\"state st-up\">Up</span>"),
              std::string::npos)
        << widget;
    EXPECT_EQ(widget.find("<script>"), std::string::npos);
    EXPECT_NE(widget.find("&lt;script&gt;"), std::string::npos);

    // At most kEmbedServers, and a link that counts the rest.
    const StatusOverview many = overviewOf(std::vector<ServerState>(kEmbedServers + 7, ServerState::Up));
    const std::string crowded = renderEmbed(many, all(many), "All", false);
    std::size_t rows = 0;
    for (std::size_t at = crowded.find("<li>"); at != std::string::npos; at = crowded.find("<li>", at + 1))
        ++rows;
    EXPECT_EQ(rows, kEmbedServers);
    EXPECT_NE(crowded.find(">and 7 more servers</a>"), std::string::npos);

    // In Russian, with the links keeping the language when it was asked for.
    const std::string russian = renderEmbed(overview, all(overview), "Aden", false, Texts(Language::Russian, true));
    EXPECT_NE(russian.find("<html lang=\"ru\">"), std::string::npos);
    EXPECT_NE(russian.find("href=\"/server/s1?lang=ru\""), std::string::npos) << russian;
    EXPECT_NE(russian.find("Работает"), std::string::npos);
}

TEST(EmbedWidget, OneServerShowsItsStateUptimeAndLastCheck)
{
    StatusOverview overview = overviewOf({ServerState::Degraded});
    overview.servers[0].uptime[static_cast<std::size_t>(UptimePeriod::Month)] = 0.99951;
    overview.servers[0].lastCheck = 1798887600;
    const std::string widget = renderEmbed(overview, all(overview), "Server 1", true);
    EXPECT_NE(widget.find("<span class=\"state st-slow\">Slow</span><span class=\"uptime\">99.95 % in 30 days</span>"),
              std::string::npos)
        << widget;
    EXPECT_NE(widget.find("Checked 2027-01-02 11:00 UTC"), std::string::npos) << widget;
    // The month's value is still set; the flag alone has to take the figure off the page.
    overview.servers[0].historyUnavailable = true;
    EXPECT_EQ(renderEmbed(overview, all(overview), "Server 1", true).find("in 30 days"), std::string::npos);
}

TEST(EmbedWidget, OnlyItsPolicyLetsOtherSitesFrameIt)
{
    EXPECT_NE(embedContentSecurityPolicy().find("frame-ancestors *"), std::string_view::npos);
    EXPECT_NE(embedContentSecurityPolicy().find("default-src 'none'"), std::string_view::npos);
    // With no directive for scripts, default-src decides, and its 'none' blocks them. Adding a
    // script-src of whatever kind fails this line.
    EXPECT_EQ(embedContentSecurityPolicy().find("script"), std::string_view::npos);
}

} // namespace
} // namespace quellary::status
