#include "report/json_writer.h"

#include "report/utf8_text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quellary {
namespace {

// Each byte's two lower-case hex digits, so that a long greeting costs one copy a byte.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        pairs[2 * byte] = digits[byte >> 4];
        pairs[2 * byte + 1] = digits[byte & 0x0F];
    }
    return pairs;
}();

template <typename Integer> void appendInteger(std::string& out, Integer value)
{
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

// The bytes written as they are between quotes, whatever the escaping: printable ASCII but the
// quote, the backslash and the three that markup cares about. A table, as every text of every
// line passes through here.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x7F; ++byte)
        plain[static_cast<std::size_t>(byte)] = byte != '"' && byte != '\\' && byte != '<' && byte != '>' && byte != '&';
    return plain;
}();

bool needsNoEscape(std::string_view text)
{
    for (const char c : text) {
        if (!kPlainBytes[static_cast<unsigned char>(c)])
            return false;
    }
    return true;
}

bool unsafeInMarkup(char32_t c)
{
    return c == '<' || c == '>' || c == '&' || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
        isNonCharacter(c);
}

void appendUnicodeEscape(std::string& out, char32_t unit)
{
    constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xF];
}

// json, a string as dump() wrote it, with what is unsafe in markup as \u escapes (a pair of
// surrogates above U+FFFF). Everything dump() escaped is ASCII, so it passes through unchanged.
void appendForMarkup(std::string& out, std::string_view json)
{
    for (std::size_t at = 0; at < json.size();) {
        const Utf8CodePoint point = codePointAt(json, at);
        if (!unsafeInMarkup(point.value)) {
            out.append(json.substr(at, point.length));
        } else if (point.value > 0xFFFF) {
            const char32_t offset = point.value - 0x10000;
            appendUnicodeEscape(out, 0xD800 + (offset >> 10));
            appendUnicodeEscape(out, 0xDC00 + (offset & 0x3FF));
        } else {
            appendUnicodeEscape(out, point.value);
        }
        at += point.length;
    }
}

} // namespace

void JsonWriter::beginObject()
{
    beforeValue();
    m_out += '{';
    m_needsComma = false;
}

void JsonWriter::endObject()
{
    m_out += '}';
    m_needsComma = true;
}

void JsonWriter::beginArray()
{
    beforeValue();
    m_out += '[';
    m_needsComma = false;
}

void JsonWriter::endArray()
{
    m_out += ']';
    m_needsComma = true;
}

void JsonWriter::key(std::string_view name)
{
    if (m_needsComma)
        m_out += ',';
    m_out += '"';
    m_out += name;
    m_out += "\":";
    m_needsComma = false;
}

void JsonWriter::string(std::string_view text)
{
    beforeValue();
    if (needsNoEscape(text)) {
        m_out += '"';
        m_out += text;
        m_out += '"';
        return;
    }
    escaped(validUtf8(text));
}

void JsonWriter::hexString(std::span<const std::uint8_t> bytes)
{
    beforeValue();
    const std::size_t start = m_out.size();
    m_out.resize(start + 2 * bytes.size() + 2);
    char* at = m_out.data() + start;
    *at++ = '"';
    for (const std::uint8_t byte : bytes) {
        std::memcpy(at, &kHexPairs[2 * byte], 2);
        at += 2;
    }
    *at = '"';
}

void JsonWriter::number(double value)
{
    beforeValue();
    // What dump() writes: null for what is not finite, else the shortest digits that read back
    // as value, from the conversion dump() itself calls. A document and a serializer for each
    // number cost ten times more than the digits.
    if (!std::isfinite(value)) {
        m_out += "null";
        return;
    }
    std::array<char, 64> digits{};
    const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
    m_out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

void JsonWriter::integer(std::int64_t value)
{
    beforeValue();
    appendInteger(m_out, value);
}

void JsonWriter::integer(std::uint64_t value)
{
    beforeValue();
    appendInteger(m_out, value);
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    m_out += value ? "true" : "false";
}

void JsonWriter::null()
{
    beforeValue();
    m_out += "null";
}

void JsonWriter::beforeValue()
{
    if (m_needsComma)
        m_out += ',';
    m_needsComma = true;
}

void JsonWriter::escaped(std::string_view validText)
{
    // ensure_ascii off: text beyond ASCII stays as its UTF-8 bytes.
    const std::string json = nlohmann::json(validText).dump();
    if (m_escaping == JsonEscaping::Plain)
        m_out += json;
    else
        appendForMarkup(m_out, json);
}

} // namespace quellary
