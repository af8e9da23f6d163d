// The jsonl format: each line read back by a JSON parser, key by key.

#include "app/companion/json_line.h"

#include "tests/support/hex_bytes.h"
#include "tests/support/sample_results.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quellary {
namespace {

using Json = nlohmann::json;
using namespace testkit;

// Every line is checked for a line end inside it before it is parsed, because readers of the
// format split the output at line ends.
Json parsedLine(const HostCheckResult& result)
{
    const std::string line = jsonLineOf(result);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // Throws, failing the test, on anything that is not one JSON value.
    return Json::parse(line);
}

TEST(JsonLine, KeysInTheirOrder)
{
    const std::string line = jsonLineOf(answeredResult("h", capturedGreeting("login-greeting-186.hex")));
    // The ordered type keeps the keys as they stand in the text. The plain one sorts them by name
    // and would hide a change of order.
    const auto ordered = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (const auto& item : ordered.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"host", "address", "ok", "duration_s", "queued_s", "resolve_s",
                                        "login", "game"}));
    keys.clear();
    for (const auto& item : ordered["login"].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"ok", "state", "connect_s", "error", "greeting_s", "bytes", "data",
                                        "greeting"}));
    keys.clear();
    for (const auto& item : ordered["game"].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "state", "connect_s", "error"}));
}

TEST(JsonLine, AnsweredHostWithEachGreetingForm)
{
    // Revision and fingerprint are JSON values and not plain types, so that a case can expect
    // null: the short form has no key fingerprint.
    struct Case {
        const char* fixture;
        const char* form;
        Json revision;
        Json fingerprint;
    };
    const std::vector<Case> cases = {
        {"login-greeting-186.hex", "encrypted", 0xC621, "21c7b6e09471f6ea"},
        {"login-greeting-159.hex", "plain", 0xC621, "2a271c6bce17eb17"},
        {"login-greeting-11.hex", "short", 0x785A, nullptr},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> greeting = capturedGreeting(c.fixture);
        const Json line = parsedLine(answeredResult("10.0.0.5", greeting));

        EXPECT_EQ(line["host"], "10.0.0.5");
        EXPECT_EQ(line["address"], "10.0.0.5");
        EXPECT_EQ(line["ok"], true);
        EXPECT_EQ(line["duration_s"], 0.0061);
        EXPECT_EQ(line["resolve_s"], nullptr);
        const Json& login = line["login"];
        EXPECT_EQ(login["ok"], true);
        EXPECT_EQ(login["state"], "answered");
        EXPECT_EQ(login["connect_s"], 0.0012);
        EXPECT_EQ(login["error"], nullptr);
        EXPECT_EQ(login["greeting_s"], 0.0034);
        // The count is compared with the greeting's first byte, while the data below is checked
        // against its real size at two hex digits a byte.
        EXPECT_EQ(login["bytes"], greeting.front()) << c.fixture;
        const std::string data = login["data"];
        EXPECT_EQ(data.size(), greeting.size() * 2);
        EXPECT_EQ(bytesFromHex(data), greeting) << c.fixture;
        // Nothing but lower-case digits may occur. Reading the bytes back may not notice upper
        // case, but scripts that compare the text would.
        EXPECT_EQ(data.find_first_not_of("0123456789abcdef"), std::string::npos) << data;
        EXPECT_EQ(login["greeting"]["form"], c.form);
        EXPECT_EQ(login["greeting"]["revision"], c.revision) << c.fixture;
        // The session number is only checked for its type, and all three forms must have one, the
        // short form included.
        EXPECT_TRUE(login["greeting"]["session_id"].is_number_unsigned()) << c.fixture;
        EXPECT_EQ(login["greeting"]["key_fingerprint"], c.fingerprint) << c.fixture;
        EXPECT_EQ(line["game"],
                  Json::parse(R"({"ok":true,"state":"answered","connect_s":0.0008,"error":null})"));
    }
}

TEST(JsonLine, UnrecognisedGreetingHasOnlyItsForm)
{
    // The bytes themselves are still reported, as 3 and 03ab0c. The parts that could not be read
    // stay in the object as null, so a reader finds the same keys for each form.
    const Json line = parsedLine(answeredResult("h", {0x03, 0xAB, 0x0C}));
    EXPECT_EQ(line["login"]["bytes"], 3);
    EXPECT_EQ(line["login"]["data"], "03ab0c");
    EXPECT_EQ(line["login"]["greeting"], Json::parse(R"({"form":"unrecognised","revision":null,
                                                        "session_id":null,"key_fingerprint":null})"));
}

TEST(JsonLine, FailedProbes)
{
    const Json refused = parsedLine(loginRefusedResult("game.example"));
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["address"], "127.0.0.1");
    EXPECT_EQ(refused["resolve_s"], 0.25);
    // The socket error number moves into code, and message keeps only the text after it. Nothing
    // was received, so data is an empty string, while the time, the count and the greeting are
    // null.
    EXPECT_EQ(refused["login"], Json::parse(R"({"ok":false,"state":"refused","connect_s":null,
        "error":{"code":10061,"message":"Connection refused."},
        "greeting_s":null,"bytes":null,"data":"","greeting":null})"));
    EXPECT_EQ(refused["game"]["ok"], true);

    const Json notFound = parsedLine(notFoundResult("nowhere.example"));
    // Without an address neither server could be tried, so the game part carries the lookup's
    // error as well.
    EXPECT_EQ(notFound["address"], nullptr);
    EXPECT_EQ(notFound["login"]["state"], "not_found");
    EXPECT_EQ(notFound["game"]["error"], Json::parse(R"({"code":11001,"message":"Host not found."})"));

    // A failure without a socket error number keeps its whole message.
    const Json closed = parsedLine(closedResult("h"));
    // The last digit is a single microsecond, which the line must not lose.
    EXPECT_EQ(closed["duration_s"], 21.000001);
    EXPECT_EQ(closed["login"]["connect_s"], 0.5);
    EXPECT_EQ(closed["login"]["state"], "closed");
    // The code is null and not 0, so a reader cannot take a missing number for an error number.
    EXPECT_EQ(closed["login"]["error"],
              Json::parse(R"({"code":null,"message":"Connection Closed Gracefully."})"));
    EXPECT_EQ(closed["game"]["state"], "timed_out");
    EXPECT_EQ(closed["game"]["error"]["message"], "Connection timed out.");
}

TEST(JsonLine, CheckNotDoneSaysSoWithItsReason)
{
    const Json line = parsedLine(notDoneResult("h"));
    EXPECT_EQ(line["ok"], false);
    // Both servers have to say that they were not checked. The reason key belongs to this state:
    // the refused connection above is compared as a whole object and has none.
    for (const char* server : {"login", "game"}) {
        EXPECT_EQ(line[server]["state"], "not_done") << server;
        EXPECT_EQ(
            line[server]["error"],
            Json::parse(
                R"({"code":10024,"message":"Cannot allocate socket.","reason":"Too many open files."})"))
            << server;
    }
}

// Builds the text expected where a host holds bytes that are not UTF-8, one replacement character
// for each such byte.
std::string replacements(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "\xEF\xBF\xBD"; // U+FFFD
    return text;
}

TEST(JsonLine, AnyHostTextGivesAValidLine)
{
    struct Case {
        std::string host;
        std::string read; // as the parser reads it back
    };
    // Valid text must come back unchanged, control characters included. In the other cases each
    // bad byte is replaced by itself and not each sequence: the cut E2 82 gives two replacements
    // and the overlong C0 AF also two.
    const std::vector<Case> cases = {
        {"quote \" backslash \\ slash /", "quote \" backslash \\ slash /"},
        {"tab\tCR\rLF\nNUL" + std::string(1, '\0') + "DEL\x7f",
         "tab\tCR\rLF\nNUL" + std::string(1, '\0') + "DEL\x7f"},
        {"h\xC3\xA9te \xE2\x82\xAC \xF0\x9F\x98\x80", "h\xC3\xA9te \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // Windows code page 1251 text, a lone continuation byte, a cut sequence, an overlong form,
        // a surrogate, a code point past U+10FFFF.
        {"\xEF\xF0\xE8\xE2\xE5\xF2", replacements(6)},
        {"a\x80z", "a" + replacements(1) + "z"},
        {"a\xE2\x82", "a" + replacements(2)},
        {"\xC0\xAF", replacements(2)},
        {"\xED\xA0\x80", replacements(3)},
        {"\xF4\x90\x80\x80", replacements(4)},
    };
    for (const Case& c : cases) {
        // The same text goes in twice, as the host and inside the error message, so both ways into
        // the line are covered. The first line of the message holds the socket error number and
        // must be gone when the message is read back, while line ends in the host's own text stay.
        HostCheckResult result = loginRefusedResult(c.host);
        result.login.failure->message = "Socket Error # 10061\r\n" + c.host;
        const Json line = parsedLine(result);
        EXPECT_EQ(line["host"], c.read);
        EXPECT_EQ(line["login"]["error"]["message"], c.read);
    }
}

// Lines read by scripts that match their text ("ok":true,"duration_s"), so the bytes stay as
// they were when nlohmann::json wrote them: tests/data/json-lines.golden holds one line a case,
// in this table's order.
TEST(JsonLine, SameBytesAsTheGoldenLines)
{
    // One host collects the characters that need escaping, the bytes that need replacing, and some
    // that need neither, such as the slash and the valid two-byte letter. The NUL is added as a
    // string of length one because a literal would end there.
    HostCheckResult oddHost = loginRefusedResult("q\"b\\s/\t\r\n\b\f" + std::string(1, '\0') +
                                                 "\x01\x1f\x7f h\xC3\xA9 \xEF\xF0 a\x80z");
    oddHost.login.failure->message = "Socket Error # 10061\r\n" + oddHost.host;
    // Seconds in each of the number forms: exponent, rounded to the microsecond, zero, minus
    // zero, past 10^15.
    HostCheckResult oddSeconds = answeredResult("t", {0x03, 0xAB, 0x0C});
    oddSeconds.durationSeconds = 0.0000124;
    oddSeconds.queuedSeconds = 123456.7890125;
    oddSeconds.resolveSeconds = 0.0001;
    oddSeconds.login.connectSeconds = 0.0;
    oddSeconds.login.greetingSeconds = -0.0;
    oddSeconds.game.connectSeconds = 1e17;
    // The names serve only the failure messages. Lines are matched by position, so a case added or
    // moved here needs the same change in the golden file.
    const std::vector<std::pair<const char*, HostCheckResult>> cases = {
        {"encrypted greeting", answeredResult("10.0.0.5", capturedGreeting("login-greeting-186.hex"))},
        {"plain greeting", answeredResult("h", capturedGreeting("login-greeting-159.hex"))},
        {"short greeting", answeredResult("h", capturedGreeting("login-greeting-11.hex"))},
        {"odd seconds", oddSeconds},
        {"login refused", loginRefusedResult("game.example")},
        {"not found", notFoundResult("nowhere.example")},
        {"closed", closedResult("h")},
        {"not done", notDoneResult("h")},
        {"odd host", oddHost},
    };
    // Opened as binary so that line ends are not translated and a stray CR would show as a
    // difference.
    std::ifstream golden(std::string(QUELLARY_TEST_DATA_DIR) + "/json-lines.golden", std::ios::binary);
    ASSERT_TRUE(golden);
    for (const auto& [name, result] : cases) {
        std::string expected;
        // Stops at the first case without a golden line, as each later case would be missing its
        // line too.
        ASSERT_TRUE(std::getline(golden, expected)) << name;
        EXPECT_EQ(jsonLineOf(result), expected) << name;
    }
    std::string extra;
    // The file must end together with the table, otherwise a case removed here would leave its
    // line behind unnoticed.
    EXPECT_FALSE(std::getline(golden, extra)) << "a golden line without its case: " << extra;
}

// The text already in the buffer must stay, and the line is added with no line end of its own, so
// whoever joins several lines has to put the line ends between them.
TEST(JsonLine, AppendedAfterWhatTheBufferHolds)
{
    const HostCheckResult result = closedResult("h");
    std::string buffer = "kept\n";
    appendJsonLine(buffer, result);
    EXPECT_EQ(buffer, "kept\n" + jsonLineOf(result));
}

} // namespace
} // namespace quellary
