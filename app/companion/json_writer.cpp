/*
 * Writes JSON tokens directly to the end of a string, with a single flag, m_needsComma, as its
 * whole memory of the structure. Each value passes through beforeValue, which writes a due comma
 * and marks the next one as due; key and beginObject clear the mark, and endObject sets it again.
 * Nesting is not checked, so callers must pair keys with values and match each beginObject with an
 * endObject.
 */
#include "app/companion/json_writer.h"

#include "report/utf8_text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quellary {
namespace {

// Lets string() skip the UTF-8 repair for plain ASCII text, which is valid UTF-8 already.
bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Each byte's two lower-case hex digits, so that a long greeting costs one copy a byte.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        // Byte 0xAB (171) fills places 342 and 343 with 'a' and 'b', so hexString finds a pair at
        // twice the byte's value.
        pairs[2 * byte] = digits[byte >> 4];
        pairs[2 * byte + 1] = digits[byte & 0x0F];
    }
    return pairs;
}();

template <typename Integer> void appendInteger(std::string& out, Integer value)
{
    // The longest 64-bit integers, signed or unsigned, take 20 characters, so to_chars cannot run
    // out of room.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

} // namespace

void JsonWriter::beginObject()
{
    // An object is itself a value and may need a comma before it, but its first key must not have
    // one.
    beforeValue();
    m_out += '{';
    m_needsComma = false;
}

void JsonWriter::endObject()
{
    m_out += '}';
    m_needsComma = true;
}

void JsonWriter::key(std::string_view name)
{
    if (m_needsComma)
        m_out += ',';
    m_out += '"';
    m_out += name;
    m_out += "\":";
    // The comma, if due, went before the key; clearing the flag keeps beforeValue from putting
    // another between the colon and the value.
    m_needsComma = false;
}

void JsonWriter::string(std::string_view text)
{
    beforeValue();
    if (isAscii(text))
        escaped(text);
    else
        escaped(validUtf8(text));
}

void JsonWriter::hexString(std::span<const std::uint8_t> bytes)
{
    beforeValue();
    const std::size_t start = m_out.size();
    // Makes room for two digits a byte and both quotes: two bytes take 6 characters, none take 2.
    // The pointer is taken after the resize, which may move the text.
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
    if (!std::isfinite(value)) {
        // null() calls beforeValue itself, so this branch must leave before the call below or the
        // comma logic would run twice.
        null();
        return;
    }
    beforeValue();
    // nlohmann's own shortest digits and layout, so that the text stays what its dump() wrote.
    std::array<char, 64> text{};
    char* end = nlohmann::detail::to_chars(text.data(), text.data() + text.size(), value);
    m_out.append(text.data(), static_cast<std::size_t>(end - text.data()));
}

void JsonWriter::number(std::uint64_t value)
{
    beforeValue();
    appendInteger(m_out, value);
}

void JsonWriter::number(std::int64_t value)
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

void JsonWriter::escaped(std::string_view text)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    m_out += '"';
    std::size_t plainFrom = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Unsigned, so that bytes from 0x80 up are not taken for negative values below 0x20 and
        // escaped.
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        // Copies the run of plain characters before this one in one go. For a"b the run "a" is
        // copied at index 1, then the escaped quote, and the final append adds "b".
        m_out.append(text.data() + plainFrom, at - plainFrom);
        plainFrom = at + 1;
        m_out += '\\';
        switch (byte) {
        case '"':
            m_out += '"';
            break;
        case '\\':
            m_out += '\\';
            break;
        case '\b':
            m_out += 'b';
            break;
        case '\f':
            m_out += 'f';
            break;
        case '\n':
            m_out += 'n';
            break;
        case '\r':
            m_out += 'r';
            break;
        case '\t':
            m_out += 't';
            break;
        default:
            m_out += "u00";
            m_out += kHexDigits[byte >> 4];
            m_out += kHexDigits[byte & 0x0F];
            break;
        }
    }
    m_out.append(text.data() + plainFrom, text.size() - plainFrom);
    m_out += '"';
}

} // namespace quellary
