// The JSON writer against nlohmann::json's dump(), which wrote the companion's lines before it:
// the same text for every kind of value; and its escaping for documents that markup may quote.

#include "report/json_writer.h"

#include "report/utf8_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace quellary {
namespace {

using Json = nlohmann::json;

// Runs the given calls on a fresh writer and returns the text they produced. The string is
// declared before the writer that is given it, so it outlives it.
template <typename Write> std::string written(Write write, JsonEscaping escaping = JsonEscaping::Plain)
{
    std::string out;
    JsonWriter json(out, escaping);
    write(json);
    return out;
}

TEST(JsonWriter, NumbersAsNlohmannWritesThem)
{
    // The values include both sides of the point where the text changes form, as with 1e-4,
    // written 0.0001, and 9.9e-5, written 9.9e-05. The sign of negative zero has to survive as
    // well.
    const std::vector<double> values = {
        0.0, -0.0, 1e-6, 1.2e-5, 9.9e-5, 1e-4, 0.000123, 0.0061, 0.25, 0.5, 1.0, 21.000001, 100.0,
        123456.789013, 1e15, 1e15 + 1, 1e16, 1e17, 1.5e300, -3.25, -1e-7,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
    };
    for (const double value : values)
        EXPECT_EQ(written([&](JsonWriter& json) { json.number(value); }), Json(value).dump()) << value;
    // Microsecond counts of the first ten seconds, as the companion rounds seconds.
    for (long micros = 0; micros <= 10'000'000; micros += 37) {
        const double value = static_cast<double>(micros) / 1e6;
        ASSERT_EQ(written([&](JsonWriter& json) { json.number(value); }), Json(value).dump()) << micros;
    }
    // JSON has no notation for these, so the expected text is null.
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(written([&](JsonWriter& json) { json.number(value); }), "null") << value;
    // Integers need a path of their own: the largest 64-bit value has 20 digits, more than a
    // double can hold exactly. On the signed side, the smallest value has no positive counterpart
    // in its type, which catches a writer that simply negates.
    for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{186}, std::uint64_t{0xFFFFFFFF},
                                      std::numeric_limits<std::uint64_t>::max()})
        EXPECT_EQ(written([&](JsonWriter& json) { json.number(value); }), Json(value).dump()) << value;
    for (const std::int64_t value : {std::int64_t{-1}, std::int64_t{10061}, std::numeric_limits<std::int64_t>::min()})
        EXPECT_EQ(written([&](JsonWriter& json) { json.number(value); }), Json(value).dump()) << value;
}

TEST(JsonWriter, StringsAsNlohmannWritesThemOnceValid)
{
    std::vector<std::string> texts = {
        "", "plain", "quote \" backslash \\ slash /", "h\xC3\xA9te \xE2\x82\xAC \xF0\x9F\x98\x80",
        // Not UTF-8: each stray byte becomes U+FFFD first.
        "\xEF\xF0\xE8", "a\x80z", "a\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
    };
    // Each ASCII byte alone (the text that needs no escaping is copied as it is) and among markup.
    for (int byte = 0; byte < 0x80; ++byte) {
        // Built with a count and a char because a literal or C string would end at byte 0, and
        // that byte has to be tested too.
        texts.push_back("a" + std::string(1, static_cast<char>(byte)) + "z");
        texts.push_back("<" + std::string(1, static_cast<char>(byte)) + ">");
    }
    // The expected side is repaired with validUtf8 first, because dump() throws on invalid UTF-8
    // by default. The writer gets the raw text and must arrive at the same result by itself.
    for (const std::string& text : texts)
        EXPECT_EQ(written([&](JsonWriter& json) { json.string(text); }), Json(validUtf8(text)).dump())
            << text;
}

TEST(JsonWriter, ObjectsKeysAndCommas)
{
    // The calls never mention commas, so the writer has to keep track of them: none before the
    // first key of an object, one before "c" although the object before it was empty, and one
    // before "f" after a nested object has closed.
    const std::string text = written([](JsonWriter& json) {
        json.beginObject();
        json.key("a");
        json.boolean(true);
        json.key("b");
        json.beginObject();
        json.endObject();
        json.key("c");
        json.beginObject();
        json.key("d");
        json.null();
        json.key("e");
        json.hexString(std::vector<std::uint8_t>{0x00, 0x7F, 0xAB, 0xFF});
        json.endObject();
        json.key("f");
        json.boolean(false);
        json.endObject();
    });
    EXPECT_EQ(text, R"({"a":true,"b":{},"c":{"d":null,"e":"007fabff"},"f":false})");
    // ordered_json keeps keys in the order they were read, while plain json would sort them, so
    // the round trip compares the order as written.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(parsed.dump(), text);
}

TEST(JsonWriter, ArraysTakeCommasBetweenTheirValues)
{
    // Array values have no key to carry the comma, so each kind of value has to ask for its own.
    // The empty object in the middle checks that closing a nested level returns to an array that
    // already has values.
    const std::string text = written([](JsonWriter& json) {
        json.beginObject();
        json.key("a");
        json.beginArray();
        json.endArray();
        json.key("b");
        json.beginArray();
        json.number(1);
        json.beginObject();
        json.endObject();
        json.string("x");
        json.number(std::uint32_t{7});
        json.endArray();
        json.endObject();
    });
    EXPECT_EQ(text, R"({"a":[],"b":[1,{},"x",7]})");
}

// For markup: what parses back is the text (or its repair), and what a page might trip on is never
// there as itself.
TEST(JsonWriter, ForMarkupEscapesWhatPagesTripOn)
{
    struct Case {
        std::string input;
        std::string parsed;
        std::string written;
    };
    const Case cases[] = {
        {"plain", "plain", R"("plain")"},
        {"<script>\"x\" & 'y'</script>", "<script>\"x\" & 'y'</script>",
         R"("\u003cscript\u003e\"x\" \u0026 'y'\u003c/script\u003e")"},
        {"back\\slash\nnew line\ttab\r", "back\\slash\nnew line\ttab\r", R"("back\\slash\nnew line\ttab\r")"},
        {std::string("nul\0x\x1F\x7F", 7), std::string("nul\0x\x1F\x7F", 7), R"("nul\u0000x\u001f\u007f")"},
        {"Latin-1 \xE9t\xE9", "Latin-1 \xEF\xBF\xBDt\xEF\xBF\xBD", "\"Latin-1 \xEF\xBF\xBDt\xEF\xBF\xBD\""},
        {"\xF0\x9F\x98\x80 emoji \xC3\xA9", "\xF0\x9F\x98\x80 emoji \xC3\xA9", "\"\xF0\x9F\x98\x80 emoji \xC3\xA9\""},
        {"next\xC2\x85line", "next\xC2\x85line", R"("next\u0085line")"},
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\xC2\x80\xC2\x9F\xC2\xA0", "\"\\u0080\\u009f\xC2\xA0\""},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\xEF\xB7\xAF\xEF\xB7\xB0", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\xEF\xB7\xAF\xEF\xB7\xB0",
         "\"\\ufffe\\uffff\\ufdd0\\ufdef\xEF\xB7\xB0\""},
        {"\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF", "\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF", R"("\ud83f\udffe\udbff\udfff")"},
    };
    for (const Case& c : cases) {
        const std::string json = written([&](JsonWriter& writer) { writer.string(c.input); }, JsonEscaping::ForMarkup);
        EXPECT_EQ(json, c.written) << c.input;
        // Parsing back shows that the escapes lose nothing: a page's script reads the same text,
        // or the repaired text where the input was not valid.
        EXPECT_EQ(Json::parse(json).get<std::string>(), c.parsed) << json;
    }
}

} // namespace
} // namespace quellary
