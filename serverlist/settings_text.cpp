/*
 * Turns a settings file's bytes into text for parsing and back again, the byte order mark deciding
 * the encoding. readSettingsText strips the mark and records the encoding, and settingsFileBytes
 * puts the mark back from that record. The two value functions need the same encoding, so that a
 * value is converted to match the text it comes from or goes into.
 */
#include "serverlist/settings_text.h"

#include "serverlist/profile_line.h"
#include "text/code_page.h"
#include "text/utf16.h"

#include <utility>

namespace quellary {

namespace {

constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// A zero byte ends a value (the profile functions hand values over as C strings), so one there
// is read; anywhere else it means the file is not 8-bit text at all.
bool zeroBytesOnlyInValues(std::string_view text)
{
    if (text.find('\0') == std::string_view::npos) {
        return true;
    }
    ProfileLineReader reader(text);
    ProfileLine line;
    while (reader.next(line)) {
        const std::string_view lineText = text.substr(line.begin, line.end - line.begin);
        const std::size_t zero = lineText.find('\0');
        if (zero == std::string_view::npos) {
            continue;
        }
        // The first zero must lie after the first '='. In "a=b\0c" it is at 3 and '=' at 1, so the
        // line passes; with the zero inside the key name it fails. Without any '=' find gives
        // npos, which no position exceeds.
        const bool inValue =
            parseProfileLine(lineText).kind == ProfileLineKind::Key && zero > lineText.find('=');
        if (!inValue) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<SettingsText> readSettingsText(std::string bytes)
{
    SettingsText result;
    if (bytes.starts_with(kUtf16LittleEndianMark)) {
        const std::string_view units = std::string_view(bytes).substr(kUtf16LittleEndianMark.size());
        if (units.size() % 2 != 0) {
            return std::nullopt;
        }
        result.encoding = SettingsEncoding::Utf16LittleEndian;
        result.text = wtf8FromUtf16(utf16FromLittleEndian(units));
    } else if (bytes.starts_with(kUtf16BigEndianMark)) {
        return std::nullopt;
    } else {
        // An empty file has no mark either, so it comes out as empty 8-bit text, not as a failure.
        result.text = std::move(bytes);
    }
    if (!zeroBytesOnlyInValues(result.text)) {
        return std::nullopt;
    }
    return result;
}

std::string settingsFileBytes(const SettingsText& text)
{
    if (text.encoding == SettingsEncoding::EightBit) {
        return text.text;
    }
    return std::string(kUtf16LittleEndianMark) + littleEndianBytes(utf16FromWtf8(text.text));
}

std::string programTextOfValue(SettingsEncoding encoding, std::string_view value)
{
    if (encoding == SettingsEncoding::EightBit) {
        return std::string(value);
    }
    return programTextFromUtf16(utf16FromWtf8(value));
}

std::string valueOfProgramText(SettingsEncoding encoding, std::string_view programText)
{
    if (encoding == SettingsEncoding::EightBit) {
        return std::string(programText);
    }
    return wtf8FromUtf16(utf16FromProgramText(programText));
}

} // namespace quellary
