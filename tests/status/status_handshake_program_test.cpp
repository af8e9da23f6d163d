// quellary-status with game_handshake, as people run it: fake login and game servers on
// loopback, and the page and the API seen from outside.

#include "tests/exporter/child_program.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/status/http_fetch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <thread>

namespace quellary::status {
namespace {

using testkit::ChildProgram;
using testkit::FakeServer;
using testkit::FakeServerScript;

constexpr const char* kServiceAddress = "127.0.147.10";
constexpr const char* kProxyHost = "127.0.147.1"; // its game port accepts and closes without a byte
constexpr const char* kWrongHost = "127.0.147.2"; // its game server refuses the protocol sent
constexpr const char* kPlainHost = "127.0.147.3"; // no handshake of its own: like kProxyHost's game port

// Interlude's ProtocolVersion for 746, as it goes out.
const std::vector<std::uint8_t> kInterlude746{0x07, 0x00, 0x00, 0xea, 0x02, 0x00, 0x00};

std::string configText(const std::string& top)
{
    return top + "interval = 60\n\n[alerts]\nafter = 1\n\n"
                 "[[server]]\nname = \"Proxy\"\nhost = \"" + std::string(kProxyHost) + "\"\n\n"
                 "[[server]]\nname = \"Wrong\"\nhost = \"" + std::string(kWrongHost) + "\"\n\n"
                 "[[server]]\nname = \"Plain\"\nhost = \"" + std::string(kPlainHost) + "\"\ngame_handshake = \"none\"\n";
}

nlohmann::json serversOf(int port)
{
    const auto answer = testkit::fetch(kServiceAddress, port, "/api/v1/servers");
    if (answer.status != 200)
        return nlohmann::json::object();
    return nlohmann::json::parse(answer.body, nullptr, false);
}

// Waits (bounded) until the API's servers satisfy done; the last answer either way.
nlohmann::json serversWhen(int port, const std::function<bool(const nlohmann::json&)>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    nlohmann::json servers = serversOf(port);
    while (!(servers.contains("servers") && done(servers["servers"])) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        servers = serversOf(port);
    }
    return servers;
}

bool allChecked(const nlohmann::json& servers)
{
    for (const auto& server : servers)
        if (server.value("state", "unknown") == "unknown")
            return false;
    return servers.size() == 3;
}

TEST(StatusProgram, AGamePortThatAcceptsButAnswersNoHandshakeIsPartialAndAWrongChronicleWarns)
{
    testkit::ScratchFolder scratch;
    const FakeServerScript greeting{testkit::capturedGreeting("login-greeting-186.hex")};
    FakeServer proxyLogin(kProxyHost, 2106, greeting);
    FakeServer wrongLogin(kWrongHost, 2106, greeting);
    FakeServer plainLogin(kPlainHost, 2106, greeting);
    FakeServerScript silent;
    silent.then = FakeServerScript::Then::Close;
    FakeServer proxyGame(kProxyHost, 7777, silent);
    FakeServer plainGame(kPlainHost, 7777, silent);
    FakeServerScript refusing;
    refusing.send = {0x0c, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0xa1, 0x6c, 0x31, 0x97}; // key packet, result 0
    refusing.sendAfterReceiving = 7;
    FakeServer wrongGame(kWrongHost, 7777, refusing);

    const auto config = scratch.path() / "status.toml";
    testkit::writeBytes(config, configText("game_handshake = \"interlude\"\n"));
    ChildProgram service(QUELLARY_STATUS_PROGRAM,
                         {"--config", config.string(), "--listen", std::string(kServiceAddress) + ":0", "--database",
                          (scratch.path() / "history.sqlite").string()},
                         scratch.path() / "service.log");
    const int port = testkit::exporterPort(service, kServiceAddress);
    ASSERT_GT(port, 0) << service.output();

    const nlohmann::json servers = serversWhen(port, allChecked);
    ASSERT_TRUE(allChecked(servers["servers"])) << servers.dump(1);
    const nlohmann::json& proxy = servers["servers"][0];
    const nlohmann::json& wrong = servers["servers"][1];
    const nlohmann::json& plain = servers["servers"][2];

    // The proxy: accepted, closed, not a byte: the game server is not there.
    EXPECT_EQ(proxy["state"], "partial") << proxy.dump(1);
    EXPECT_EQ(proxy["game"]["state"], "closed") << proxy.dump(1);
    EXPECT_EQ(proxy["game"]["message"], "Game server accepted the connection but closed it without answering");
    EXPECT_EQ(proxy["game_handshake"]["chronicle"], "interlude") << proxy.dump(1);
    EXPECT_EQ(proxy["game_handshake"]["protocol"], 746);
    EXPECT_EQ(proxy["game_handshake"]["result"], "closed_silently");
    EXPECT_EQ(proxy["game_handshake"]["verdict"], "not_answered");
    EXPECT_EQ(proxy["game_handshake"]["answer_bytes"], 0);
    EXPECT_TRUE(proxy["warning"].is_null()) << proxy.dump(1);
    EXPECT_TRUE(service.waitForOutput("alert: proxy partial", std::chrono::seconds(10))) << service.output();

    // A game server, but the chronicle set is not its own: up, and the warning says what came.
    EXPECT_EQ(wrong["state"], "up") << wrong.dump(1);
    EXPECT_EQ(wrong["game_handshake"]["result"], "refused") << wrong.dump(1);
    EXPECT_EQ(wrong["game_handshake"]["verdict"], "wrong_chronicle");
    EXPECT_EQ(wrong["game_handshake"]["answer_bytes"], 12);
    EXPECT_EQ(wrong["game_handshake"]["result_byte"], 0);
    const std::string warning = wrong["warning"].is_string() ? wrong["warning"].get<std::string>() : "";
    EXPECT_NE(warning.find("a key packet that refuses protocol 746"), std::string::npos) << wrong.dump(1);
    EXPECT_NE(warning.find("game_handshake setting (interlude:746) looks wrong"), std::string::npos) << warning;

    // "none" keeps its game port as without the setting: accepted is up, and nothing is sent.
    EXPECT_EQ(plain["state"], "up") << plain.dump(1);
    EXPECT_TRUE(plain["game_handshake"].is_null()) << plain.dump(1);
    EXPECT_EQ(plain["game"]["message"].get<std::string>().rfind("accepted in ", 0), 0u) << plain.dump(1);

    // What each game port got: one connection, the 7 bytes or none, left with an end of stream.
    ASSERT_TRUE(proxyGame.waitForClosedConnections(1, std::chrono::seconds(5)));
    ASSERT_TRUE(wrongGame.waitForClosedConnections(1, std::chrono::seconds(5)));
    ASSERT_TRUE(plainGame.waitForClosedConnections(1, std::chrono::seconds(5)));
    EXPECT_EQ(proxyGame.receivedByConnection(), std::vector<std::vector<std::uint8_t>>{kInterlude746});
    EXPECT_EQ(wrongGame.receivedByConnection(), std::vector<std::vector<std::uint8_t>>{kInterlude746});
    EXPECT_EQ(plainGame.connectionsAccepted(), 1);
    EXPECT_EQ(plainGame.bytesReceived(), 0u);
    EXPECT_EQ(proxyGame.resetsSeen() + wrongGame.resetsSeen(), 0);

    // The page says it in the handshake's words, the warning beside them.
    const auto page = testkit::fetch(kServiceAddress, port, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Game server accepted the connection but closed it without answering"), std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("<dt>Warning</dt>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("game_handshake setting (interlude:746) looks wrong"), std::string::npos);
    const auto proxyPage = testkit::fetch(kServiceAddress, port, "/server/proxy");
    EXPECT_NE(proxyPage.body.find("closed it without answering"), std::string::npos) << proxyPage.body;
    // Its servers are where they usually are: the host alone, and the API says so.
    EXPECT_NE(proxyPage.body.find("<span class=\"host\">" + std::string(kProxyHost) + "</span>"), std::string::npos);
    EXPECT_EQ(proxy["login_host"], kProxyHost);
    EXPECT_EQ(proxy["login_port"], 2106);
    EXPECT_EQ(proxy["game_host"], kProxyHost);
    EXPECT_EQ(proxy["game_port"], 7777);
    // Its last check's log has the handshake's lines, as quellary-check prints them.
    EXPECT_NE(proxyPage.body.find("Game server seems to be online\nHandshake sent: interlude, protocol 746\n"
                                  "Game server accepted the connection but closed it without answering\n"),
              std::string::npos)
        << proxyPage.body;
    const auto wrongPage = testkit::fetch(kServiceAddress, port, "/server/wrong");
    EXPECT_NE(wrongPage.body.find("Handshake sent: interlude, protocol 746\n"), std::string::npos) << wrongPage.body;
    EXPECT_NE(wrongPage.body.find("Server replied with 12 bytes of data\nData: 0x0C 0x00 0x00 0x00"), std::string::npos)
        << wrongPage.body;

    // Reloaded without the setting: checked again at once, and the proxy's open port is up.
    testkit::writeBytes(config, configText(""));
    kill(service.pid(), SIGHUP);
    const nlohmann::json reloaded = serversWhen(port, [](const nlohmann::json& list) {
        return list.size() == 3 && list[0]["game_handshake"].is_null() && list[1]["game_handshake"].is_null();
    });
    ASSERT_EQ(reloaded["servers"].size(), 3u) << reloaded.dump(1);
    EXPECT_EQ(reloaded["servers"][0]["state"], "up") << reloaded.dump(1);
    EXPECT_TRUE(reloaded["servers"][1]["warning"].is_null()) << reloaded.dump(1);
    EXPECT_EQ(proxyGame.connectionsAccepted(), 2);
    EXPECT_EQ(proxyGame.bytesReceived(), kInterlude746.size()); // the second connection got nothing
    EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output();
}

} // namespace
} // namespace quellary::status
