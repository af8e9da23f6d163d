// The JSON writer against nlohmann::json's dump(), which wrote the companion's lines before it:
// the same text for every kind of value.

#include "app/companion/json_writer.h"

#include "report/utf8_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace quellary {
namespace {

using Json = nlohmann::json;

template <typename Write> std::string written(Write write)
{
    std::string out;
    JsonWriter json(out);
    write(json);
    return out;
}

TEST(JsonWriter, NumbersAsNlohmannWritesThem)
{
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
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(written([&](JsonWriter& json) { json.number(value); }), "null") << value;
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
    for (int byte = 0; byte < 0x80; ++byte)
        texts.push_back("<" + std::string(1, static_cast<char>(byte)) + ">");
    for (const std::string& text : texts)
        EXPECT_EQ(written([&](JsonWriter& json) { json.string(text); }), Json(validUtf8(text)).dump())
            << text;
}

TEST(JsonWriter, ObjectsKeysAndCommas)
{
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
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(parsed.dump(), text);
}

} // namespace
} // namespace quellary
