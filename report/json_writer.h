#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quellary {

// How strings are escaped beyond what JSON needs.
enum class JsonEscaping {
    // As nlohmann::json's dump() escapes them: ", \ and control characters below U+0020.
    Plain,
    // Also <, > and & (safe inside HTML should anyone paste it there), DEL and the C1 controls,
    // U+2028 and U+2029 (line ends to JavaScript) and the non-characters (U+FDD0..U+FDEF and the
    // last two of every plane), each as \u escapes: what a reader shows stays what was sent.
    ForMarkup,
};

// Appends compact JSON to a string as it goes, without building a document first: one result
// line is written thousands of times a second. Numbers and escaped strings come from
// nlohmann::json's dump(), so the text is what it writes: no spaces, floating-point numbers in
// their shortest form that reads back the same ("0.0", "0.25", "1.2e-05"). The caller writes
// keys and values in order; commas come by themselves.
class JsonWriter {
public:
    // Appends to out, which it does not clear.
    explicit JsonWriter(std::string& out, JsonEscaping escaping = JsonEscaping::Plain)
        : m_out(out)
        , m_escaping(escaping)
    {
    }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next value's key: a name of the format's own, written as it is (no character of it
    // needs escaping).
    void key(std::string_view name);

    // A text that is not valid UTF-8 has each stray byte replaced by U+FFFD (validUtf8).
    void string(std::string_view text);
    // bytes as lower-case hexadecimal digits, two a byte.
    void hexString(std::span<const std::uint8_t> bytes);
    void number(double value); // null when not finite, as nlohmann writes it
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    void number(Integer value)
    {
        if constexpr (std::is_signed_v<Integer>)
            integer(static_cast<std::int64_t>(value));
        else
            integer(static_cast<std::uint64_t>(value));
    }
    void boolean(bool value);
    void null();

private:
    void beforeValue();
    void integer(std::int64_t value);
    void integer(std::uint64_t value);
    void escaped(std::string_view validText);

    std::string& m_out;
    JsonEscaping m_escaping;
    bool m_needsComma = false;
};

} // namespace quellary
