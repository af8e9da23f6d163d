#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellary {

// How a settings file stores its text. The profile functions read a file that starts with the
// UTF-16 little-endian byte order mark (FF FE) as Unicode, and write into it in UTF-16 too;
// every other file is 8-bit text (a UTF-8 byte order mark is skipped like a blank).
enum class SettingsEncoding {
    EightBit,
    Utf16LittleEndian,
};

// A settings file's text in the form the line parser and the section editor work on: 8-bit text
// as it is, UTF-16 text after its byte order mark as WTF-8 (see wtf8FromUtf16), which converts
// back to the same UTF-16 units, so the bytes a save does not change stay as they were.
struct SettingsText {
    SettingsEncoding encoding = SettingsEncoding::EightBit;
    std::string text;
};

// The text of a settings file's bytes; none when the file is in a form the profile functions
// would misread and then damage on a write, so that it must be neither read nor written:
// UTF-16 big-endian (FE FF), UTF-16 with an odd number of bytes, or text with a zero byte
// anywhere but inside a key's value (UTF-16 without a byte order mark, UTF-32, binary data).
std::optional<SettingsText> readSettingsText(std::string bytes);

// The file's bytes for text: 8-bit text as it is, UTF-16 with its byte order mark first.
std::string settingsFileBytes(const SettingsText& text);

// A value of text as the program gets it from the 8-bit profile functions: in its code page
// (see programTextFromUtf16).
std::string programTextOfValue(SettingsEncoding encoding, std::string_view value);

// A value from the program's text, to write into text (see utf16FromProgramText).
std::string valueOfProgramText(SettingsEncoding encoding, std::string_view programText);

} // namespace quellary
