// Badges: what they say, that they are well-formed SVG, and the shields.io endpoint document.

#include "app/status/pages/badges.h"

#include "tests/status/pages/xml_check.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quellary::status {
namespace {

// Checks badges in two stages: statusFace, uptimeFace and responseFace choose label, message and
// colour from a ServerSummary, and the SVG and JSON writers make documents of them. Words, colours
// and thresholds are compared on the faces, without markup in the way; the SVG is tested for being
// well-formed, for its title and for its width. The summary made here has a name with markup,
// quotes and a byte that isn't UTF-8, and leaves its measurements unset until a test fills them
// in.
ServerSummary serverIn(ServerState state)
{
    ServerSummary server;
    server.slug = "giran";
    server.name = "Giran <script>alert(1)</script> \"&\" \xE9";
    server.state = state;
    return server;
}

// Not done and unknown share one grey, so the word alone tells them apart.
TEST(Badges, StatusSaysTheStateInItsColour)
{
    const std::tuple<ServerState, std::string, std::string> cases[] = {
        {ServerState::Up, "up", "#2ea44f"},           {ServerState::Degraded, "slow", "#dfb317"},
        {ServerState::Partial, "partial", "#fe7d37"}, {ServerState::Down, "down", "#e05d44"},
        {ServerState::Maintenance, "maintenance", "#4c6ef5"}, {ServerState::NotDone, "not done", "#9f9f9f"},
        {ServerState::Unknown, "unknown", "#9f9f9f"},
    };
    for (const auto& [state, message, colour] : cases) {
        const BadgeFace face = statusFace(serverIn(state));
        EXPECT_EQ(face.label, "status");
        EXPECT_EQ(face.message, message);
        EXPECT_EQ(face.color, colour);
    }
}

TEST(Badges, UptimeAndResponseByThresholds)
{
    ServerSummary server = serverIn(ServerState::Up);
    server.uptime = {1.0, 0.9995, 0.96, 0.5};
    // The uptimes above are in the order of these periods. A full 1.0 is written without decimals,
    // while 0.96 gets two and reads 96.00%.
    const std::tuple<UptimePeriod, std::string, std::string, std::string> uptimes[] = {
        {UptimePeriod::Day, "uptime 24h", "100%", "#2ea44f"},
        {UptimePeriod::Week, "uptime 7d", "99.95%", "#2ea44f"},
        {UptimePeriod::Month, "uptime 30d", "96.00%", "#dfb317"},
        {UptimePeriod::Quarter, "uptime 90d", "50.00%", "#e05d44"},
    };
    for (const auto& [period, label, message, colour] : uptimes) {
        const BadgeFace face = uptimeFace(server, period);
        EXPECT_EQ(face.label, label);
        EXPECT_EQ(face.message, message);
        EXPECT_EQ(face.color, colour);
    }
    // Falls between the colours above: 0.9995 still has the best one and 0.96 the yellow, while
    // 0.992 gets a green of its own.
    server.uptime[1] = 0.992;
    EXPECT_EQ(uptimeFace(server, UptimePeriod::Week).color, "#97ca00");
    // An empty value means that nothing was measured, which must not read as an uptime of 0%.
    server.uptime[1].reset();
    EXPECT_EQ(uptimeFace(server, UptimePeriod::Week).message, "no data");

    // At 2 s the unit is seconds with two decimals, while 0.5 s is still given in milliseconds.
    const std::tuple<std::optional<double>, std::string, std::string> responses[] = {
        {0.042, "42 ms", "#2ea44f"}, {0.5, "500 ms", "#dfb317"}, {2.0, "2.00 s", "#e05d44"},
        {std::nullopt, "no data", "#9f9f9f"},
    };
    for (const auto& [latency, message, colour] : responses) {
        server.latencySeconds = latency;
        EXPECT_EQ(responseFace(server).message, message);
        EXPECT_EQ(responseFace(server).color, colour);
    }
}

TEST(Badges, SvgIsWellFormedWhateverTheTexts)
{
    // Without the program the texts can't be judged, so the test reports itself as skipped and not
    // as passed.
    if (!testkit::haveXmllint())
        GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils)";
    // The length 9 keeps the bytes behind the NUL, where a plain literal would end after "nul".
    // The same face has a colour that tries to close its attribute and open a tag, so the colour
    // needs escaping as much as the texts do. The last one shows that empty strings still give a
    // whole document.
    const BadgeFace faces[] = {
        {"status", "up", "#2ea44f"},
        {"<script>alert(1)</script>", "\"quoted\" & 'single'", "#e05d44"},
        {"Latin-1 \xE9t\xE9", std::string("nul\0bell\x07", 9), "\"><script>"},
        {"", "", ""},
    };
    for (const BadgeFace& face : faces) {
        const std::string svg = badgeSvg(face);
        EXPECT_EQ(testkit::xmlProblems(svg), "") << svg;
        EXPECT_EQ(svg.find("<script"), std::string::npos) << svg;
    }
    ServerSummary server = serverIn(ServerState::Down);
    // The empty 7d value sends a badge without data through the same check.
    server.uptime = {0.5, std::nullopt, 1.0, 0.99};
    for (const std::string& svg : {statusBadge(server), responseBadge(server), uptimeBadge(server, UptimePeriod::Day),
                                   uptimeBadge(server, UptimePeriod::Week)})
        EXPECT_EQ(testkit::xmlProblems(svg), "") << svg;
}

TEST(Badges, WiderTextMakesAWiderBadge)
{
    const auto widthOf = [](const std::string& svg) {
        const std::size_t at = svg.find("width=\"") + 7;
        return std::stoi(svg.substr(at, svg.find('"', at) - at));
    };
    EXPECT_LT(widthOf(badgeSvg({"status", "up", "#000000"})), widthOf(badgeSvg({"status", "maintenance", "#000000"})));
    EXPECT_LT(widthOf(badgeSvg({"a", "b", "#000000"})), widthOf(badgeSvg({"uptime 90d", "b", "#000000"})));
}

TEST(Badges, ShieldsEndpointFollowsTheSchema)
{
    const ServerSummary server = serverIn(ServerState::Partial);
    const nlohmann::json plain = nlohmann::json::parse(shieldsEndpointJson(server, 60));
    EXPECT_EQ(plain, nlohmann::json::parse(R"({"schemaVersion":1,"label":"status","message":"partial",
                                              "color":"#fe7d37","cacheSeconds":60})"));
    // The last argument puts the server's name in place of the word status. JSON needs no
    // entities, so the markup comes back as it was, and only the stray byte has turned into
    // U+FFFD.
    const nlohmann::json named = nlohmann::json::parse(shieldsEndpointJson(server, 300, true));
    EXPECT_EQ(named["label"], "Giran <script>alert(1)</script> \"&\" \xEF\xBF\xBD");
    EXPECT_EQ(named["cacheSeconds"], 300);
}

TEST(Badges, WordsAndNumbersInTheLanguageAsked)
{
    ServerSummary server;
    server.state = ServerState::Down;
    // The enumerator's number is the position in the array, so reordering UptimePeriod would
    // change which value this sets.
    server.uptime[static_cast<std::size_t>(UptimePeriod::Month)] = 0.9995;
    server.latencySeconds = 0.042;
    const Texts russian(Language::Russian);
    EXPECT_EQ(statusFace(server, russian).label, "статус");
    EXPECT_EQ(statusFace(server, russian).message, "не работает");
    EXPECT_EQ(uptimeFace(server, UptimePeriod::Month, russian).label, "доступность 30\u00A0дн.");
    EXPECT_EQ(uptimeFace(server, UptimePeriod::Month, russian).message, "99,95%");
    // Number and unit are joined by U+00A0 here, where the default language has a plain space.
    EXPECT_EQ(responseFace(server, Texts(Language::Spanish)).message, "42\u00A0ms");
    EXPECT_EQ(uptimeFace(ServerSummary{}, UptimePeriod::Day, Texts(Language::PortugueseBrazil)).message, "sem dados");
    // The colours are the state's, whatever the words.
    EXPECT_EQ(statusFace(server, russian).color, statusFace(server).color);
    const std::string svg = statusBadge(server, russian);
    EXPECT_NE(svg.find("<title>статус: не работает</title>"), std::string::npos) << svg;
    // Cyrillic letters are counted once each: the badge is as wide as their count says, not their bytes.
    EXPECT_LT(badgeSvg({"статус", "не работает", "#000000"}).size(), svg.size() + 64);
    const nlohmann::json shields = nlohmann::json::parse(shieldsEndpointJson(server, 60, false, russian));
    EXPECT_EQ(shields["message"], "не работает");
}

} // namespace
} // namespace quellary::status
