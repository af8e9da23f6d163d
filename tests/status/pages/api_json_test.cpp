// The API documents, read back with a JSON parser.

#include "app/status/pages/api_json.h"

#include "tests/status/sample_status.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quellary::status {
namespace {

// Checks serversJson and daysJson, mostly by parsing their text with a separate JSON library and
// comparing values, so that key order and spacing don't matter. Where the spelling itself counts,
// as with escapes and the digits of a latency, the raw text is searched instead. The input is
// either a summary filled in by hand or testkit's sample overview, whose servers are addressed by
// position.
constexpr std::int64_t kNow = 1797318300;

// Compares the whole document, so a field that is added, renamed or dropped fails here. One server
// has its values set; the other has only a slug and shows what stands for the unknown: null, an
// empty value or a default port.
TEST(ApiJson, ServersCarryEveryFieldWithNullForWhatIsNotKnown)
{
    StatusOverview overview;
    overview.generatedAt = kNow;
    overview.intervalSeconds = 30;
    ServerSummary known;
    known.slug = "giran";
    // A lone \xE9 is not valid UTF-8. The writer has to turn it into U+FFFD, because the parser
    // throws on a broken byte.
    known.name = "Giran \"x\" <b>&</b> \xE9";
    known.host = "l2.example.net";
    // Login port, game host and game port, in this order. The login host isn't among them: the
    // document gives the server's host for it.
    known.places = {2107, "game.example.net", 7778};
    known.group = "Europe";
    known.state = ServerState::Degraded;
    known.login = "greeting read in 1250 ms";
    known.game = "Connection refused.";
    known.loginState = "answered";
    known.gameState = "refused";
    known.latencySeconds = 1.25;
    known.uptime = {1.0, 0.9995, std::nullopt, 0.5};
    known.greetingForm = "encrypted";
    known.protocolRevision = 0xC621;
    known.lastCheck = kNow - 5;
    known.gameHandshake = HandshakeSummary{"interlude", 746, "short_refusal", "wrong_chronicle",
                                           "the short refusal of protocol 746", 4, 0};
    known.warning = "The game_handshake setting looks wrong.";
    // Seconds become rounded milliseconds: 0.000141992 s is 0.141992 ms and reads 0.142. A place
    // without a latency gets null and not 0. The flag at the end is silent; the place then still
    // shows its last state and time.
    known.locations = {{{"frankfurt", kNow - 5, ServerState::Degraded, 1.25}, false},
                       {{"moscow", kNow - 9, ServerState::Down, std::nullopt}, false},
                       {{"oslo", kNow - 4, ServerState::Up, 0.000141992}, false},
                       {{"são paulo", kNow - 900, ServerState::Up, 0.0004}, true}};
    known.unreachableFrom = {"moscow"};
    ServerSummary fresh;
    fresh.slug = "fresh";
    overview.servers = {known, fresh};

    const nlohmann::json json = nlohmann::json::parse(serversJson(overview));
    const nlohmann::json expected = nlohmann::json::parse(R"({
        "generated_at": 1797318300, "interval_seconds": 30, "servers": [
        {"slug": "giran", "name": "Giran \"x\" <b>&</b> \ufffd", "host": "l2.example.net",
         "login_host": "l2.example.net", "login_port": 2107, "game_host": "game.example.net", "game_port": 7778, "group": "Europe",
         "state": "degraded", "login": {"state": "answered", "message": "greeting read in 1250 ms"},
         "game": {"state": "refused", "message": "Connection refused."},
         "game_handshake": {"chronicle": "interlude", "protocol": 746, "result": "short_refusal",
                            "verdict": "wrong_chronicle", "message": "the short refusal of protocol 746",
                            "answer_bytes": 4, "result_byte": 0},
         "warning": "The game_handshake setting looks wrong.", "latency_seconds": 1.25,
         "history_unavailable": false, "uptime": {"24h": 1, "7d": 0.9995, "30d": null, "90d": 0.5}, "greeting_form": "encrypted",
         "protocol_revision": 50721, "last_check": 1797318295,
         "locations": [
            {"location": "frankfurt", "state": "degraded", "latency_ms": 1250, "last_check": 1797318295, "silent": false},
            {"location": "moscow", "state": "down", "latency_ms": null, "last_check": 1797318291, "silent": false},
            {"location": "oslo", "state": "up", "latency_ms": 0.142, "last_check": 1797318296, "silent": false},
            {"location": "são paulo", "state": "up", "latency_ms": 0.4, "last_check": 1797317400, "silent": true}],
         "unreachable_from": ["moscow"]},
        {"slug": "fresh", "name": "", "host": "",
         "login_host": "", "login_port": 2106, "game_host": "", "game_port": 7777, "group": null, "state": "unknown", "login": null, "game": null,
         "game_handshake": null, "warning": null, "latency_seconds": null, "history_unavailable": false, "uptime": {"24h": null, "7d": null, "30d": null, "90d": null},
         "greeting_form": null, "protocol_revision": null, "last_check": null, "locations": [], "unreachable_from": []}]})");
    EXPECT_EQ(json, expected) << json.dump(1);
}

TEST(ApiJson, LatencyReadsAsWhatWasMeasured)
{
    StatusOverview overview;
    ServerSummary server;
    server.latencySeconds = 0.000123 + 0.000429448;
    overview.servers.push_back(server);
    const std::string text = serversJson(overview);
    // Searched in the text, since parsing would hide surplus digits left over from adding in
    // binary. The comma shows that the number ends there.
    EXPECT_NE(text.find("\"latency_seconds\":0.000552448,"), std::string::npos) << text;
}

// Texts that markup or a script may trip on come as \u escapes, and parse back whole.
TEST(ApiJson, HostileTextsAreEscapedAndParseBack)
{
    StatusOverview overview;
    ServerSummary server;
    // Behind the markup stand U+0085, U+FFFE and U+2028 as UTF-8 bytes. The entity in the middle
    // has to come back as it is, so the writer may not take it for text that is already escaped.
    server.name = "</script><b>&amp;</b>\xC2\x85\xEF\xBF\xBE\xE2\x80\xA8";
    overview.servers.push_back(server);
    const std::string text = serversJson(overview);
    for (const std::string raw : {"<", ">", "&", "\xC2\x85", "\xEF\xBF\xBE", "\xE2\x80\xA8"})
        EXPECT_EQ(text.find(raw), std::string::npos) << raw << " in " << text;
    EXPECT_EQ(nlohmann::json::parse(text)["servers"][0]["name"], server.name);
}

TEST(ApiJson, EveryStateAndHostileTextParses)
{
    const StatusOverview overview = testkit::sampleOverview(40, kNow);
    const nlohmann::json json = nlohmann::json::parse(serversJson(overview));
    // ASSERT rather than EXPECT, because json is const, and in this library reading past the end
    // of a const array is undefined. The positions below are those of the sample.
    ASSERT_EQ(json["servers"].size(), 40u);
    EXPECT_EQ(json["servers"][21]["name"], "<script>alert(1)</script> \"Quoted\" & 'single'");
    EXPECT_EQ(json["servers"][3]["state"], "down");
    EXPECT_EQ(json["servers"][38]["state"], "not_done");
}

TEST(ApiJson, DaysAreTheLastCountOldestFirst)
{
    const ServerSummary server = testkit::sampleOverview(1, kNow).servers.front();
    // Days asked for and days shown. The sample has 90, so 1000 is cut to 90, and 0 gives an empty
    // list. For 7 the oldest shown is days[83].
    const std::tuple<std::size_t, std::size_t> cases[] = {{90, 90}, {7, 7}, {1, 1}, {0, 0}, {1000, 90}};
    for (const auto& [count, shown] : cases) {
        const nlohmann::json json = nlohmann::json::parse(daysJson(server, count));
        EXPECT_EQ(json["slug"], server.slug);
        ASSERT_EQ(json["days"].size(), shown) << count;
        if (shown == 0)
            continue;
        EXPECT_EQ(json["days"].back()["date"], dateOfDay(server.days.back().day));
        EXPECT_EQ(json["days"].front()["date"], dateOfDay(server.days[90 - shown].day));
    }
    // The day without counted checks (the sample's first server has one) has a null uptime.
    const nlohmann::json all = nlohmann::json::parse(daysJson(server, 90));
    // With all 90 asked for, positions in the document match those in server.days. A day without
    // checks has null, since 0 would read as a day of outage.
    EXPECT_TRUE(all["days"][49]["uptime"].is_null());
    EXPECT_EQ(all["days"][49]["incidents"], 0);
    EXPECT_TRUE(all["days"][48]["uptime"].is_number());
}

} // namespace
} // namespace quellary::status
