#pragma once

#include <string>
#include <string_view>

namespace quellary {

// Program text is 8-bit text in the program's code page: UTF-8 on Linux, the ANSI code page on
// Windows. These convert it to and from UTF-16.

// text in UTF-16. Bytes that are no character of the code page become U+FFFD (on Linux a
// surrogate written as three bytes, as programTextFromUtf16 writes it, decodes to that surrogate).
std::u16string utf16FromProgramText(std::string_view text);

// text in the code page. On Linux every unit converts (a surrogate that is not part of a pair in
// three bytes); on Windows a character the code page lacks becomes the system's stand-in ('?').
std::string programTextFromUtf16(std::u16string_view text);

// Program text in UTF-16 for showing and editing, keeping every byte: each byte that is no
// character of the code page becomes the unit U+DC80 + (byte - 0x80), a lone surrogate that no
// character converts to, so that programTextKeepingBytes gives the very same bytes back.
std::u16string utf16KeepingBytes(std::string_view text);

// The reverse of utf16KeepingBytes; other UTF-16 text converts as programTextFromUtf16 does.
std::string programTextKeepingBytes(std::u16string_view text);

} // namespace quellary
