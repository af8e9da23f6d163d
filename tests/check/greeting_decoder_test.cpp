/*
 * Checks decodeGreeting() and unwrapEncryptedBody() against captured login packets and against
 * packets built from them. The builder takes a plain body, applies the XOR pass and Blowfish and
 * puts the length bytes in front, so a test can change one field before the wrapping hides it. One
 * test rebuilds a capture with the builder, which is what makes the other built packets count as
 * evidence. Offsets are of two kinds: in a body the opcode is at 0, in a whole packet at 2, after
 * the length bytes.
 */
#include "check/greeting_decoder.h"

#include "check/gcrypt_ready.h"
#include "check/greeting_unwrap.h"
#include "tests/support/hex_bytes.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <thread>

namespace quellary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sent low byte first: 5A 78 at body offset 5, which is packet offset 7.
constexpr std::uint32_t kShortRevision = 0x785A;
constexpr std::uint32_t kKeyedRevision = 0xC621;

// Fingerprints of the captured packets, worked out apart from this program (Python's hashlib
// over the modulus unscrambled step by step): they must not move.
constexpr const char* kPlainFixtureFingerprint = "2a271c6bce17eb17";
constexpr const char* kEncryptedFixtureFingerprint = "21c7b6e09471f6ea";

Bytes fixture(const std::string& name)
{
    return testkit::capturedGreeting(name);
}

std::uint32_t le32(const Bytes& bytes, std::size_t at)
{
    // The top byte is cast first because a byte promotes to int, and 0x80 or more shifted by 24
    // would run into its sign bit. The bytes EF CD AB 89 give 0x89ABCDEF.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
        static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    // The inverse of le32(): the lowest byte goes first, and the cast drops the higher bits.
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes bodyOf(const Bytes& greeting)
{
    // Drops the two length bytes; the greeting must have at least these.
    return Bytes(greeting.begin() + 2, greeting.end());
}

// A whole packet as the check reads it: the length byte, the high length byte 0, the body.
Bytes framed(const Bytes& body)
{
    Bytes greeting(body.size() + 2);
    // The length counts its own two bytes, so a body of 9 gives 11. Only the low 8 bits are kept,
    // so a body may have at most 253 bytes for the length to be true.
    greeting[0] = static_cast<std::uint8_t>(greeting.size());
    std::copy(body.begin(), body.end(), greeting.begin() + 2);
    return greeting;
}

// What a server of the encrypted family does to the body before sending it: the rolling XOR
// pass from key, then Blowfish with the static key, each half-block read little-endian.
void xorPass(Bytes& body, std::uint32_t key)
{
    // The first 4 and the last 8 bytes are left out of the XOR. In a body of 184 bytes the words
    // at 4 to 172 are changed and stop is 176. A body under 8 bytes would make this subtraction
    // wrap round.
    const std::size_t stop = body.size() - 8;
    for (std::size_t at = 4; at < stop; at += 4) {
        // The key takes in the word before that word is changed, so the key grows by the plain
        // words. From key 0, the words 1 and 2 become 1 ^ 1 = 0 and 2 ^ 3 = 1.
        key += le32(body, at);
        putLe32(body, at, le32(body, at) ^ key);
    }
    // The final key replaces the word at stop, and the receiver needs it to undo the pass from the
    // end backwards. Whatever the body held there is lost.
    putLe32(body, stop, key);
}

void reverseEachWord(Bytes& bytes)
{
    // Libgcrypt's Blowfish reads each half-block big-endian. Turning every 4 bytes round before
    // and after the cipher gives the little-endian reading. Fewer than 4 bytes at the end stay as
    // they are.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
}

void encryptWithStaticKey(Bytes& body)
{
    static constexpr std::array<std::uint8_t, 16> kKey{0x6B, 0x60, 0xCB, 0x5B, 0x82, 0xCE, 0x90, 0xB1,
                                                       0xCC, 0x2B, 0x6C, 0x55, 0x6C, 0x6C, 0x6C, 0x6C};
    // Libgcrypt has to be initialised before the first cipher call. A failed ASSERT leaves this
    // function only, so the caller goes on with an unencrypted body, and the test is marked as
    // failed.
    ASSERT_TRUE(gcryptReady());
    gcry_cipher_hd_t cipher = nullptr;
    ASSERT_EQ(gcry_cipher_open(&cipher, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0), 0u);
    ASSERT_EQ(gcry_cipher_setkey(cipher, kKey.data(), kKey.size()), 0u);
    reverseEachWord(body);
    // With no input buffer given, the body is encrypted in place. ECB takes whole blocks only, so
    // its size must be a multiple of 8.
    EXPECT_EQ(gcry_cipher_encrypt(cipher, body.data(), body.size(), nullptr, 0), 0u);
    reverseEachWord(body);
    gcry_cipher_close(cipher);
}

Bytes encryptedGreeting(Bytes body, std::uint32_t xorKey)
{
    // The order matters: the receiver decrypts first and then undoes the XOR pass. The body is a
    // copy, so the caller's stays plain for further use.
    xorPass(body, xorKey);
    encryptWithStaticKey(body);
    return framed(body);
}

// The plain fixture's body grown to size with what the encrypted form carries after the
// constant bytes: a Blowfish key, 0, and leftovers.
Bytes keyedBodyOfSize(std::size_t size)
{
    // The fixture's body has 157 bytes, so for size 157 it comes back unchanged.
    Bytes body = bodyOf(fixture("login-greeting-159.hex"));
    body.resize(size);
    // The filler depends on the position and is mostly not zero, so a decoder that wrongly
    // expected zeros here would be noticed. At 157 it is 5809 modulo 256, that is 177.
    for (std::size_t at = 157; at < size; ++at)
        body[at] = static_cast<std::uint8_t>(at * 37);
    // The byte after the Blowfish key has to be 0 for the form to be recognised, while the filler
    // would have put 109 there.
    if (size > 169)
        body[169] = 0;
    return body;
}

Bytes shortBody(std::uint32_t sessionId, std::uint32_t revision)
{
    // Nine bytes: the opcode 0, four of session id and four of revision.
    Bytes body(9, 0);
    putLe32(body, 1, sessionId);
    putLe32(body, 5, revision);
    return body;
}

void expectUnrecognised(const DecodedGreeting& decoded)
{
    // An unrecognised packet must give no partial result: each optional field has to be empty too.
    EXPECT_EQ(decoded.form, GreetingForm::Unrecognised);
    EXPECT_FALSE(decoded.revision);
    EXPECT_FALSE(decoded.sessionId);
    EXPECT_FALSE(decoded.keyFingerprint);
}

struct CapturedCase {
    std::string file;
    GreetingForm form;
    std::uint32_t revision;
    std::string plainFile; // the same packet unencrypted, to read the session id from
    std::optional<std::string> fingerprint;
};

TEST(GreetingDecoder, DecodesTheCapturedGreetings)
{
    const std::vector<CapturedCase> cases = {
        {"login-greeting-11.hex", GreetingForm::Short, kShortRevision, "login-greeting-11.hex", std::nullopt},
        {"login-greeting-159.hex", GreetingForm::Plain, kKeyedRevision, "login-greeting-159.hex",
         kPlainFixtureFingerprint},
        {"login-greeting-186.hex", GreetingForm::Encrypted, kKeyedRevision,
         "login-greeting-186.decrypted.hex", kEncryptedFixtureFingerprint},
    };
    for (const CapturedCase& c : cases) {
        SCOPED_TRACE(c.file);
        const DecodedGreeting decoded = decodeGreeting(fixture(c.file));
        EXPECT_EQ(decoded.form, c.form);
        EXPECT_EQ(decoded.revision, c.revision);
        // The session id follows two length bytes and the opcode, hence offset 3. In the encrypted
        // packet it cannot be read directly, so it comes from the decrypted one.
        EXPECT_EQ(decoded.sessionId, le32(fixture(c.plainFile), 3));
        // Both sides are optional, so the short form passes only without a fingerprint.
        EXPECT_EQ(decoded.keyFingerprint, c.fingerprint);
    }
}

TEST(GreetingDecoder, GivesOnePacketTheSameFingerprintEncryptedOrPlain)
{
    // The decrypted capture's leading 157 bytes are a plain greeting with the same key.
    Bytes plainBody = bodyOf(fixture("login-greeting-186.decrypted.hex"));
    // Cuts off what only the encrypted form carries, as the plain form does not allow that size.
    plainBody.resize(157);
    const DecodedGreeting plain = decodeGreeting(framed(plainBody));
    const DecodedGreeting encrypted = decodeGreeting(fixture("login-greeting-186.hex"));
    // The forms are asserted first because two unrecognised packets would have equal, empty fields
    // and pass the comparisons below.
    ASSERT_EQ(plain.form, GreetingForm::Plain);
    ASSERT_EQ(encrypted.form, GreetingForm::Encrypted);
    EXPECT_EQ(plain.keyFingerprint, encrypted.keyFingerprint);
    EXPECT_EQ(plain.sessionId, encrypted.sessionId);
}

TEST(GreetingUnwrap, UndoesTheCapturedEncryptionByteForByte)
{
    // The function takes the body alone, without the length bytes.
    const std::optional<Bytes> unwrapped = unwrapEncryptedBody(bodyOf(fixture("login-greeting-186.hex")));
    ASSERT_TRUE(unwrapped);
    EXPECT_EQ(*unwrapped, bodyOf(fixture("login-greeting-186.decrypted.hex")));
}

TEST(GreetingUnwrap, RefusesPartBlocks)
{
    // 183, 185 and 188 are not multiples of 8; 188 is one of 4, so a check for whole words would
    // let it through. 8 is a whole block, but the XOR pass needs 4 bytes in front and 8 at the
    // end.
    for (const std::size_t size : {0u, 8u, 183u, 185u, 188u}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(unwrapEncryptedBody(Bytes(size, 0)));
    }
}

// The builder above must wrap exactly as a real server does, or the tests built on it prove
// nothing: from the decrypted capture and the key it started from, it gives the capture again.
TEST(EncryptedGreetingBuilder, RebuildsTheCapturedPacket)
{
    const Bytes plainBody = bodyOf(fixture("login-greeting-186.decrypted.hex"));
    const std::size_t stop = plainBody.size() - 8;
    // The pass leaves its final key at stop, and that key is the start key plus every plain word.
    // Taking the words off again gives the start: from 5 with the words 1 and 2 the final key is
    // 8, and 8 - 1 - 2 = 5. Unsigned arithmetic wraps the same way in both directions.
    std::uint32_t startKey = le32(plainBody, stop);
    for (std::size_t at = 4; at < stop; at += 4)
        startKey -= le32(plainBody, at);
    EXPECT_EQ(encryptedGreeting(plainBody, startKey), fixture("login-greeting-186.hex"));
}

TEST(GreetingDecoder, DecodesEncryptedGreetingsBuiltFromAPlainBody)
{
    const DecodedGreeting plain = decodeGreeting(fixture("login-greeting-159.hex"));
    ASSERT_EQ(plain.form, GreetingForm::Plain);
    // 184 is the common size; later servers send longer bodies, up to what one length byte allows.
    for (const std::size_t size : {184u, 192u, 248u}) {
        // 0 still scrambles the body, as the key grows with each word; 0xFFFFFFFF makes the sum
        // overflow at the first word that is not 0.
        for (const std::uint32_t xorKey : {0u, 0x2C25B42Cu, 0xFFFFFFFFu}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, XOR key " + std::to_string(xorKey));
            // A body of 248 makes a packet of 250. The next whole block would make 258, which one
            // length byte cannot hold.
            const DecodedGreeting decoded = decodeGreeting(encryptedGreeting(keyedBodyOfSize(size), xorKey));
            EXPECT_EQ(decoded.form, GreetingForm::Encrypted);
            EXPECT_EQ(decoded.revision, kKeyedRevision);
            EXPECT_EQ(decoded.sessionId, plain.sessionId);
            EXPECT_EQ(decoded.keyFingerprint, plain.keyFingerprint);
        }
    }
}

// Some later packs write 16 zero bytes after the modulus instead of the usual constants, and send
// a 192-byte encrypted body (194 on the wire). Any other change to those bytes still fails.
TEST(GreetingDecoder, AcceptsZerosOrTheKnownConstantsAfterTheModulus)
{
    // Opcode, session id and revision take 9 bytes and the modulus 128, so the constants are the
    // 16 bytes at 137 to 152.
    constexpr std::size_t kConstantsAt = 9 + 128;
    const DecodedGreeting plain = decodeGreeting(fixture("login-greeting-159.hex"));
    ASSERT_EQ(plain.form, GreetingForm::Plain);
    // zeroFrom counts from the first constant byte, and form is what the encrypted packet must
    // give. The rows with 15 zeros leave one original byte at either end, so a decoder that looks
    // at only part of the range fails.
    const struct {
        const char* name;
        std::size_t zeroFrom;
        std::size_t zeroCount;
        GreetingForm form;
    } cases[] = {
        {"all 16 zero", 0, 16, GreetingForm::Encrypted},
        {"the first 15 zero", 0, 15, GreetingForm::Unrecognised},
        {"the last 15 zero", 1, 15, GreetingForm::Unrecognised},
        {"the first 8 zero", 0, 8, GreetingForm::Unrecognised},
        {"unchanged", 0, 0, GreetingForm::Encrypted},
    };
    for (const auto& c : cases) {
        for (const std::size_t size : {184u, 192u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
            Bytes body = keyedBodyOfSize(size);
            std::fill_n(body.begin() + static_cast<std::ptrdiff_t>(kConstantsAt + c.zeroFrom), c.zeroCount, 0);
            const Bytes greeting = encryptedGreeting(body, 0x2C25B42Cu);
            const DecodedGreeting decoded = decodeGreeting(greeting);
            EXPECT_EQ(decoded.form, c.form);
            if (c.form == GreetingForm::Encrypted) {
                // The zeros lie after the modulus, so neither the session id nor the fingerprint
                // may change.
                EXPECT_EQ(decoded.sessionId, plain.sessionId);
                EXPECT_EQ(decoded.keyFingerprint, plain.keyFingerprint);
            }
            // The plain form follows the same rule.
            Bytes plainBody = keyedBodyOfSize(157);
            std::fill_n(plainBody.begin() + static_cast<std::ptrdiff_t>(kConstantsAt + c.zeroFrom), c.zeroCount, 0);
            // The rows name the encrypted result, so it is translated: where that form is accepted
            // the unwrapped body must be Plain, otherwise Unrecognised.
            EXPECT_EQ(decodeGreeting(framed(plainBody)).form,
                      c.form == GreetingForm::Encrypted ? GreetingForm::Plain : GreetingForm::Unrecognised);
        }
    }
}

TEST(GreetingDecoder, DecodesShortGreetingsWithAndWithoutPadding)
{
    // Three zero bytes bring the body from 9 to 12, a multiple of 4, and the packet to 14.
    for (const std::size_t padding : {0u, 3u}) {
        SCOPED_TRACE(padding);
        // The id has its highest bit set, which would show a mistake in handling signs.
        Bytes body = shortBody(0x89ABCDEF, kShortRevision);
        body.resize(body.size() + padding, 0);
        const DecodedGreeting decoded = decodeGreeting(framed(body));
        EXPECT_EQ(decoded.form, GreetingForm::Short);
        EXPECT_EQ(decoded.revision, kShortRevision);
        EXPECT_EQ(decoded.sessionId, 0x89ABCDEFu);
        EXPECT_FALSE(decoded.keyFingerprint);
    }
}

// A plain body with a Blowfish key and then endByte appended, as a server option has it.
Bytes withBlowfishKey(Bytes body, std::uint8_t endByte)
{
    // The key's bytes are A0 to AF, so it cannot be taken for zero padding.
    for (std::uint8_t i = 0; i < 16; ++i)
        body.push_back(static_cast<std::uint8_t>(0xA0 + i));
    body.push_back(endByte);
    return body;
}

TEST(GreetingDecoder, DecodesThePlainGreetingThatCarriesABlowfishKey)
{
    const Bytes greeting159 = fixture("login-greeting-159.hex");
    const Bytes greeting = framed(withBlowfishKey(bodyOf(greeting159), 0));
    // 157 bytes of body, 16 of key, the end byte and two length bytes.
    ASSERT_EQ(greeting.size(), 176u);

    const DecodedGreeting decoded = decodeGreeting(greeting);
    EXPECT_EQ(decoded.form, GreetingForm::Plain);
    EXPECT_EQ(decoded.revision, kKeyedRevision);
    EXPECT_EQ(decoded.sessionId, le32(greeting159, 3));
    // The same fingerprint as without the key: the added bytes must not enter it.
    EXPECT_EQ(decoded.keyFingerprint, kPlainFixtureFingerprint);
}

struct MalformedCase {
    std::string name;
    Bytes greeting;
};

Bytes changed(Bytes bytes, std::size_t at, std::uint8_t value)
{
    // at() throws on a wrong offset, so a mistake in a case fails the test instead of writing
    // outside the packet. The offset counts from the start of what is passed in, a body or a whole
    // packet.
    bytes.at(at) = value;
    return bytes;
}

Bytes withoutLastByte(Bytes bytes)
{
    // The length byte keeps its old value, so the packet is now shorter than it claims. The bytes
    // must not be empty.
    bytes.pop_back();
    return bytes;
}

Bytes withByteAdded(Bytes bytes)
{
    // Here too the length byte stays, and the packet is longer than it claims.
    bytes.push_back(0);
    return bytes;
}

std::vector<MalformedCase> malformedCases()
{
    const Bytes short11 = fixture("login-greeting-11.hex");
    const Bytes plain159 = fixture("login-greeting-159.hex");
    const Bytes encrypted186 = fixture("login-greeting-186.hex");
    Bytes keyed184 = keyedBodyOfSize(184);

    // Correct as it stands, with 12 bytes and zero padding. One case spoils its last byte, and the
    // 16-byte copy pads further than the form allows.
    Bytes shortPadded = shortBody(1, kShortRevision);
    shortPadded.resize(12, 0);
    Bytes shortPaddedTo16 = shortPadded;
    shortPaddedTo16.resize(16, 0);
    // framed() gives this a true length byte, so only the extra byte can be the reason for
    // refusing it.
    Bytes plain158 = bodyOf(plain159);
    plain158.push_back(0);

    // Each case breaks one rule. Those that pass through framed() or encryptedGreeting() have a
    // true length and a sound wrapping, so the named field decides. Captured packets are changed
    // at packet offsets, bodies at body offsets: the revision's low byte is 7 in the first and 5
    // in the second.
    return {
        {"empty", {}},
        {"length byte only", {0x01}},
        {"length bytes only", {0x02, 0x00}},
        {"opcode only", {0x03, 0x00, 0x00}},
        {"short, other revision", changed(short11, 7, 0x5B)},
        {"short, other opcode", changed(short11, 2, 0x01)},
        {"short, length byte one short", changed(short11, 0, 10)},
        {"short, length byte one over", changed(short11, 0, 12)},
        {"short, high length byte set", changed(short11, 1, 1)},
        {"short, truncated", withoutLastByte(short11)},
        {"short, byte added", withByteAdded(short11)},
        {"short, padding not zero", framed(changed(shortPadded, 11, 1))},
        {"short, padded past a multiple of 4", framed(shortPaddedTo16)},
        {"short revision in the plain form", framed(changed(changed(bodyOf(plain159), 5, 0x5A), 6, 0x78))},
        {"plain, other revision", changed(plain159, 7, 0x22)},
        {"plain, revision's high bytes set", changed(plain159, 10, 0x01)},
        {"plain, other opcode", changed(plain159, 2, 0x01)},
        {"plain, length byte one short", changed(plain159, 0, 158)},
        {"plain, truncated", withoutLastByte(plain159)},
        {"plain, byte added", withByteAdded(plain159)},
        {"plain, high length byte set", changed(plain159, 1, 1)},
        {"plain body one byte long", framed(plain158)},
        {"plain, first constant byte changed", changed(plain159, 2 + 137, plain159[2 + 137] ^ 0x01)},
        {"plain, last constant byte changed", changed(plain159, 2 + 152, plain159[2 + 152] ^ 0x80)},
        {"plain with a Blowfish key, no 0 after it", framed(withBlowfishKey(bodyOf(plain159), 0x01))},
        {"plain in an encrypted form's size", fixture("login-greeting-186.decrypted.hex")},
        {"encrypted, truncated", withoutLastByte(encrypted186)},
        {"encrypted, byte added", withByteAdded(encrypted186)},
        {"encrypted, length byte one short", changed(encrypted186, 0, 185)},
        {"encrypted, high length byte set", changed(encrypted186, 1, 1)},
        {"encrypted, first block changed", changed(encrypted186, 3, encrypted186[3] ^ 0x01)},
        {"encrypted, second block changed", changed(encrypted186, 2 + 8, encrypted186[2 + 8] ^ 0x01)},
        {"encrypted, other revision", encryptedGreeting(changed(keyed184, 5, 0x22), 7)},
        {"encrypted, other opcode", encryptedGreeting(changed(keyed184, 0, 0x01), 7)},
        {"encrypted, constant byte changed", encryptedGreeting(changed(keyed184, 145, 0x00), 7)},
        {"encrypted, no 0 after the Blowfish key", encryptedGreeting(changed(keyed184, 169, 0x01), 7)},
        {"encrypted, shorter than known", encryptedGreeting(keyedBodyOfSize(176), 7)},
        {"encrypted body not whole blocks", framed(keyedBodyOfSize(188))},
    };
}

TEST(GreetingDecoder, LeavesMalformedGreetingsUnrecognised)
{
    for (const MalformedCase& c : malformedCases()) {
        SCOPED_TRACE(c.name);
        expectUnrecognised(decodeGreeting(c.greeting));
    }
}

TEST(GreetingDecoder, LeavesRandomBytesUnrecognised)
{
    // The fixed seed repeats the same packets in each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20260115);
    std::uniform_int_distribution<int> byte(0, 255);
    // Every size a form has, and some no form has; opcode 0 half the time, so the revision decides.
    for (const std::size_t size : {3u, 11u, 14u, 100u, 159u, 176u, 186u, 194u, 250u, 255u}) {
        for (int round = 0; round < 200; ++round) {
            Bytes greeting(size);
            for (std::uint8_t& b : greeting)
                b = static_cast<std::uint8_t>(byte(random));
            // True length bytes, so that the packet is refused for its content and not for a wrong
            // length. The sizes used fit in one byte.
            greeting[0] = static_cast<std::uint8_t>(size);
            greeting[1] = 0;
            if (round % 2 == 0)
                greeting[2] = 0;
            SCOPED_TRACE(std::to_string(size) + " bytes, round " + std::to_string(round));
            expectUnrecognised(decodeGreeting(greeting));
        }
    }
}

TEST(GreetingDecoder, DecodesOnSeveralThreadsAtOnce)
{
    // The first decoding starts libgcrypt; several threads race to be first here.
    const Bytes greeting = fixture("login-greeting-186.hex");
    // One element for each thread, so they share no result and need no lock.
    std::array<std::optional<std::string>, 4> fingerprints;
    std::vector<std::thread> threads;
    // The loop variable is a reference, so the lambda writes to the array element, which outlives
    // the iteration.
    for (auto& fingerprint : fingerprints)
        threads.emplace_back(
            [&greeting, &fingerprint] { fingerprint = decodeGreeting(greeting).keyFingerprint; });
    // All threads are joined before a result is read; reading earlier would be a data race.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& fingerprint : fingerprints)
        EXPECT_EQ(fingerprint, kEncryptedFixtureFingerprint);
}

TEST(GreetingFormName, NamesEveryForm)
{
    const std::vector<std::pair<GreetingForm, std::string_view>> cases = {
        {GreetingForm::Short, "short"},
        {GreetingForm::Plain, "plain"},
        {GreetingForm::Encrypted, "encrypted"},
        {GreetingForm::Unrecognised, "unrecognised"},
    };
    for (const auto& [form, name] : cases)
        EXPECT_EQ(greetingFormName(form), name);
}

TEST(GreetingDecoder, RefusesMostCorruptionsOfTheEncryptedCapture)
{
    // The form has no checksum: a changed byte of the modulus's blocks decodes to another
    // fingerprint. The fixed bytes catch the rest; 124 of 184 passed before they were checked.
    const Bytes captured = fixture("login-greeting-186.hex");
    // The lowest bit, the highest bit and all bits of a byte.
    for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
        int decoded = 0;
        // Starts after the two length bytes, so 184 packets are tried, each with one byte changed.
        // The comparison adds 1 for a packet still recognised as encrypted.
        for (std::size_t at = 2; at < captured.size(); ++at)
            decoded +=
                decodeGreeting(changed(captured, at, captured[at] ^ flip)).form == GreetingForm::Encrypted;
        // The cast prints the flip as a number; a std::uint8_t would be printed as a character.
        EXPECT_LE(decoded, 80) << "flip " << int(flip);
    }
}

} // namespace
} // namespace quellary
