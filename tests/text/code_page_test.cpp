/*
 * Checks the conversions between program text, UTF-16, WTF-8 and little-endian bytes. Round trips
 * show that nothing is lost, and fixed values pin the exact units and bytes. Tests that expect
 * program text to be UTF-8 are left out on Windows, where it depends on the code page.
 */
#include "text/code_page.h"
#include "text/utf16.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quellary {
namespace {

// Byte strings that are awkward for a converter: stray continuation bytes, cut and overlong
// forms, encoded surrogates, the UTF-16 byte order mark, zero bytes.
std::vector<std::string> awkwardByteStrings()
{
    // The last entry gives its length, since the literal would otherwise end at its zero byte.
    // "\xED\xB2\x80" encodes DC80, the very unit that stands for a kept byte 0x80, so a converter
    // that mixed up the two would lose bytes here.
    std::vector<std::string> texts = {
        "",
        "10.0.0.5",
        "caf\xE9.lan",
        "\xFF\xFE",
        "caf\xC3\xA9.lan",
        "\xC3",
        "\xC3\xA9\xA9",
        "\xC0\x80",
        "\xE0\x80\x80",
        "\xED\xA0\x80",
        "\xED\xB2\x80",
        "\xF0\x90\x82\x80",
        "\xF4\x90\x80\x80",
        "\xF8\x88\x80\x80\x80",
        std::string("a\0b", 3),
    };
    for (int byte = 0; byte < 256; ++byte) {
        texts.emplace_back(1, static_cast<char>(byte));
    }
    // Random mixes, dominated by bytes beyond ASCII; the seed is fixed so a failure repeats.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_int_distribution<int> highByte(0x80, 0xFF);
    std::uniform_int_distribution<int> pick(0, 3);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            // About one byte in four is a letter from a to d, the others lie in 0x80 to 0xFF, so
            // sequences are often cut short or start in the wrong place.
            text += static_cast<char>(pick(random) == 0 ? 'a' + pick(random) : highByte(random));
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(KeepingBytes, EveryByteStringComesBackUnchanged)
{
    for (const std::string& text : awkwardByteStrings()) {
        EXPECT_EQ(programTextKeepingBytes(utf16KeepingBytes(text)), text) << testing::PrintToString(text);
    }
}

TEST(KeepingBytes, TextInTheCodePageConvertsAsItself)
{
    const std::string texts[] = {"10.0.0.5", "Login.Example", "", std::string("a\0b", 3)};
    for (const std::string& text : texts) {
        EXPECT_EQ(utf16KeepingBytes(text), utf16FromProgramText(text));
    }
}

#ifndef _WIN32
// Program text is UTF-8 on Linux.
TEST(KeepingBytes, BytesThatAreNoUtf8BecomeLoneSurrogates)
{
    // E9 announces a longer sequence, but '.' cannot continue it, so that byte alone is kept: DC80
    // + (E9 - 80) = DCE9.
    EXPECT_EQ(utf16KeepingBytes("caf\xE9.lan"), u"caf\xDCE9.lan");
    EXPECT_EQ(utf16KeepingBytes("\xFF\xFE"), u"\xDCFF\xDCFE");
    EXPECT_EQ(utf16KeepingBytes("caf\xC3\xA9"), u"caf\u00E9");
    // An encoded surrogate is no UTF-8 either: kept byte by byte.
    EXPECT_EQ(utf16KeepingBytes("\xED\xA0\x80"), u"\xDCED\xDCA0\xDC80");
    // U+10080 is the pair D800 DC80, whose second half looks like a kept byte.
    EXPECT_EQ(utf16KeepingBytes("\xF0\x90\x82\x80"), u"\U00010080");
    // On the way back the D800 before it must stop DC80 from being read as the byte 0x80.
    EXPECT_EQ(programTextKeepingBytes(u"\U00010080"), "\xF0\x90\x82\x80");
}

TEST(ProgramText, IsUtf8OnLinux)
{
    EXPECT_EQ(utf16FromProgramText("caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_EQ(programTextFromUtf16(u"caf\u00E9 \u0441\u0435\u0440\u0432\u0435\u0440"),
              "caf\xC3\xA9 \xD1\x81\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80");
    // The plain conversion loses such a byte, where utf16KeepingBytes keeps it.
    EXPECT_EQ(utf16FromProgramText("caf\xE9"), u"caf\uFFFD");
}
#endif

TEST(Wtf8, AnyUtf16ComesBackUnchanged)
{
    // Lone halves and a pair in the wrong order are no characters, so strict UTF-8 has no form for
    // them; WTF-8 must carry them through.
    const std::u16string texts[] = {
        u"",
        u"[Servers]\r\nsrv1=caf\u00E9\r\n",
        u"\U0001F600 \u0441\u0435\u0440\u0432\u0435\u0440",
        std::u16string(1, u'\xD800'),
        std::u16string(1, u'\xDFFF'),
        std::u16string{u'\xDC00', u'\xD800'},
        std::u16string{u'a', u'\xD800', u'b', u'\xDC00', u'\0'},
    };
    for (const std::u16string& text : texts) {
        EXPECT_EQ(utf16FromWtf8(wtf8FromUtf16(text)), text);
    }
    EXPECT_EQ(wtf8FromUtf16(u"caf\u00E9"), "caf\xC3\xA9");
    // A lone half takes the three-byte form, while a proper pair is joined first and takes four
    // bytes, not twice three.
    EXPECT_EQ(wtf8FromUtf16(std::u16string(1, u'\xD800')), "\xED\xA0\x80");
    EXPECT_EQ(wtf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Wtf8, EachByteOfNoFormIsAReplacementCharacter)
{
    // One replacement for each byte, not for each bad sequence: C0 80 is overlong, F4 90 80 80
    // would be 110000, beyond the last code point 10FFFF, and E2 82 is cut short.
    EXPECT_EQ(utf16FromWtf8("caf\xE9!"), u"caf\uFFFD!");
    EXPECT_EQ(utf16FromWtf8("\xC0\x80"), u"\uFFFD\uFFFD");
    EXPECT_EQ(utf16FromWtf8("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(utf16FromWtf8("\xE2\x82"), u"\uFFFD\uFFFD");
}

TEST(DecodeUtf8At, KeepsOutSurrogatesUnlessAllowed)
{
    const std::string surrogate = "\xED\xA0\x80";
    std::size_t at = 0;
    // A refused sequence must leave the position alone, because utf16KeepingBytes then takes the
    // single byte there and goes on behind it.
    EXPECT_EQ(decodeUtf8At(surrogate, at, false), std::nullopt);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(decodeUtf8At(surrogate, at, true), char32_t(0xD800));
    EXPECT_EQ(at, 3u);
    // D7FF is the last code point before the surrogates, and shares its first byte ED with them;
    // refusing by that byte alone would fail here.
    const std::string last = "\xED\x9F\xBF";
    at = 0;
    EXPECT_EQ(decodeUtf8At(last, at, false), char32_t(0xD7FF));
}

TEST(LittleEndian, UnitsComeBackAndAnOddByteIsIgnored)
{
    const std::u16string text = u"[\u00E9\U0001F600]";
    const std::string bytes = littleEndianBytes(text);
    // The character beyond U+FFFF is the pair D83D DE00, so the text has five units and ten bytes,
    // the low byte of each unit first.
    EXPECT_EQ(bytes, std::string("[\0\xE9\0\x3D\xD8\x00\xDE]\0", 10));
    EXPECT_EQ(utf16FromLittleEndian(bytes), text);
    EXPECT_EQ(utf16FromLittleEndian(bytes + "x"), text);
}

} // namespace
} // namespace quellary
