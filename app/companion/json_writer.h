#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quellary {

// Appends compact JSON to a string as it goes, without building a document first: one result
// line is written thousands of times a second. The text is the same, byte for byte, as
// nlohmann::json's dump() without indent: no spaces, strings escaped as it escapes them (", \,
// and control characters; non-ASCII bytes kept), floating-point numbers in its shortest form
// ("0.0", "0.25", "1.2e-05"). The caller writes keys and values in order; commas come by
// themselves.
class JsonWriter {
public:
    // Appends to out, which it does not clear.
    explicit JsonWriter(std::string& out)
        : m_out(out)
    {
    }

    void beginObject();
    void endObject();
    // The next value's key: a name of the format's own, written as it is (no character of it
    // needs escaping).
    void key(std::string_view name);

    // A text that is not valid UTF-8 has each stray byte replaced by U+FFFD (validUtf8).
    void string(std::string_view text);
    // bytes as lower-case hexadecimal digits, two a byte.
    void hexString(std::span<const std::uint8_t> bytes);
    void number(double value); // null when not finite, as nlohmann writes it
    void number(std::uint64_t value);
    void number(std::int64_t value);
    void boolean(bool value);
    void null();

private:
    void beforeValue();
    void escaped(std::string_view text);

    std::string& m_out;
    bool m_needsComma = false;
};

} // namespace quellary
