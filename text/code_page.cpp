/*
 * Converts between program text and UTF-16, where program text is in the ANSI code page on Windows
 * and UTF-8 elsewhere. The plain pair of functions may lose what has no counterpart. The
 * KeepingBytes pair instead turns each byte that does not convert into a lone low surrogate, and
 * that surrogate back into the byte. The way back is the same code on both platforms and leaves
 * the text between kept bytes to programTextFromUtf16.
 */
#include "text/code_page.h"

#include "text/utf16.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quellary {

namespace {

constexpr char16_t kFirstKeptByte = 0xDC80;
constexpr char16_t kLastKeptByte = 0xDCFF;

// byte must be 0x80 or more, or the result falls below the range that isKeptByteAt knows. E9 gives
// DC80 + 69 = DCE9.
char16_t keptByte(unsigned char byte)
{
    return static_cast<char16_t>(kFirstKeptByte + (byte - 0x80));
}

// A kept byte is a lone low surrogate: after a high surrogate the unit is the second half of a
// character beyond U+FFFF (U+10080 is D800 DC80).
bool isKeptByteAt(std::u16string_view text, std::size_t i)
{
    const bool afterHighSurrogate = i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
    return text[i] >= kFirstKeptByte && text[i] <= kLastKeptByte && !afterHighSurrogate;
}

} // namespace

#ifdef _WIN32

namespace {

// wchar_t has 16 bits on Windows, so units are copied one for one.
std::wstring wideOf(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

std::u16string utf16Of(const std::wstring& text)
{
    return std::u16string(text.begin(), text.end());
}

// The first call only measures, the second fills the string. Empty text is handled before, because
// the system call treats a size of 0 as an error; an empty result for other text therefore means
// that it did not convert.
std::wstring wideFromCodePage(std::string_view text, DWORD flags)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_ACP, flags, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, flags, text.data(), size, wide.data(), length);
    return wide;
}

std::string codePageFromWide(const std::wstring& wide, DWORD flags, BOOL* usedStandIn)
{
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, usedStandIn);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, text.data(), length, nullptr, usedStandIn);
    return text;
}

// The character of the code page that starts at text[at], when it converts to UTF-16 and back
// to the very same bytes; at then moves past it.
bool takeCharacter(std::string_view text, std::size_t& at, std::u16string& out)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // A lead byte at the very end has no second byte and is tried alone.
    const std::size_t length = (::IsDBCSLeadByteEx(CP_ACP, lead) && at + 1 < text.size()) ? 2 : 1;
    const std::string_view character = text.substr(at, length);
    const std::wstring wide = wideFromCodePage(character, MB_ERR_INVALID_CHARS);
    if (wide.empty()) {
        return false;
    }
    BOOL usedStandIn = FALSE;
    // Best-fit mapping is off so that a mere lookalike does not pass for the character. Bytes that
    // would come back different must be kept one by one instead.
    if (codePageFromWide(wide, WC_NO_BEST_FIT_CHARS, &usedStandIn) != character || usedStandIn) {
        return false;
    }
    // out and at change only on success, since the caller otherwise keeps the byte at the old
    // position.
    out += utf16Of(wide);
    at += length;
    return true;
}

} // namespace

std::u16string utf16FromProgramText(std::string_view text)
{
    return utf16Of(wideFromCodePage(text, 0));
}

std::string programTextFromUtf16(std::u16string_view text)
{
    return codePageFromWide(wideOf(text), 0, nullptr);
}

std::u16string utf16KeepingBytes(std::string_view text)
{
    std::u16string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += static_cast<char16_t>(byte); // ASCII is the same in every ANSI code page
            ++at;
        } else if (!takeCharacter(text, at, out)) {
            // Only one byte is kept, so the next one gets its own chance to start a character.
            out += keptByte(byte);
            ++at;
        }
    }
    return out;
}

#else

std::u16string utf16FromProgramText(std::string_view text)
{
    return utf16FromWtf8(text);
}

std::string programTextFromUtf16(std::u16string_view text)
{
    return wtf8FromUtf16(text);
}

std::u16string utf16KeepingBytes(std::string_view text)
{
    std::u16string out;
    // Enough for any input: one to three bytes become one unit, four bytes two, and a kept byte
    // one.
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // Encoded surrogates are refused here. Were ED B2 80 decoded to DC80, it would come back
        // as the single byte 80. A successful decode moves at itself.
        if (const auto codePoint = decodeUtf8At(text, at, false)) {
            appendUtf16(out, *codePoint);
        } else {
            out += keptByte(static_cast<unsigned char>(text[at])); // never ASCII: that always decodes
            ++at;
        }
    }
    return out;
}

#endif

// Text between kept bytes is converted in whole runs, so surrogate pairs stay together. For "caf",
// DCE9, ".lan" the run "caf" is converted at i = 3, DCE9 adds the byte 80 + 69 = E9, and the next
// run starts at 4.
std::string programTextKeepingBytes(std::u16string_view text)
{
    std::string out;
    std::size_t runStart = 0;
    const auto convertRun = [&](std::size_t runEnd) {
        out += programTextFromUtf16(text.substr(runStart, runEnd - runStart));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isKeptByteAt(text, i)) {
            convertRun(i);
            out += static_cast<char>(0x80 + (text[i] - kFirstKeptByte));
            runStart = i + 1;
        }
    }
    // The last run has no kept byte behind it to trigger its conversion; without this ".lan" would
    // be lost.
    convertRun(text.size());
    return out;
}

} // namespace quellary
