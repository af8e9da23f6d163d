#include "check/greeting_unwrap.h"

#include "check/gcrypt_ready.h"
#include "check/little_endian.h"

#include <gcrypt.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace quellary {
namespace {

// The key every server of the encrypted family uses for its first packet.
constexpr std::array<std::uint8_t, 16> kStaticKey{0x6B, 0x60, 0xCB, 0x5B, 0x82, 0xCE, 0x90, 0xB1,
                                                  0xCC, 0x2B, 0x6C, 0x55, 0x6C, 0x6C, 0x6C, 0x6C};
constexpr std::size_t kBlockSize = 8;

struct CipherCloser {
    void operator()(gcry_cipher_hd_t cipher) const { gcry_cipher_close(cipher); }
};
using CipherHandle = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, CipherCloser>;

// Those servers' Blowfish reads each 32-bit half-block little-endian; libgcrypt's reads it
// big-endian.
void reverseEachWord(std::span<std::uint8_t> bytes)
{
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
}

// Keying Blowfish costs libgcrypt about 100 microseconds (it also looks for weak keys), far more than
// decrypting a greeting, so the static key is set once. A handle serves one thread at a time.
class StaticKeyCipher {
public:
    StaticKeyCipher()
    {
        gcry_cipher_hd_t opened = nullptr;
        if (gcry_cipher_open(&opened, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0) != 0)
            return;
        m_cipher.reset(opened);
        if (gcry_cipher_setkey(opened, kStaticKey.data(), kStaticKey.size()) != 0)
            m_cipher.reset();
    }

    bool decrypt(std::span<std::uint8_t> bytes)
    {
        if (!m_cipher)
            return false;
        const std::lock_guard lock(m_mutex);
        return gcry_cipher_decrypt(m_cipher.get(), bytes.data(), bytes.size(), nullptr, 0) == 0;
    }

private:
    CipherHandle m_cipher;
    std::mutex m_mutex;
};

bool decryptWithStaticKey(std::span<std::uint8_t> bytes)
{
    if (!gcryptReady())
        return false;
    static StaticKeyCipher cipher;
    reverseEachWord(bytes);
    const bool decrypted = cipher.decrypt(bytes);
    reverseEachWord(bytes);
    return decrypted;
}

// The server added each word to a running key and stored word XOR key, then wrote the last key
// at size - 8; walking back from it gives every word and the key before it.
void undoXorPass(std::span<std::uint8_t> body)
{
    const std::size_t stop = body.size() - 8;
    std::uint32_t key = readLe32(body, stop);
    for (std::size_t at = stop - 4; at >= 4; at -= 4) {
        const std::uint32_t word = readLe32(body, at) ^ key;
        writeLe32(body, at, word);
        key -= word;
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> unwrapEncryptedBody(std::span<const std::uint8_t> body)
{
    if (body.size() < 2 * kBlockSize || body.size() % kBlockSize != 0)
        return std::nullopt;
    std::vector<std::uint8_t> plain(body.begin(), body.end());
    if (!decryptWithStaticKey(plain))
        return std::nullopt;
    undoXorPass(plain);
    return plain;
}

} // namespace quellary
