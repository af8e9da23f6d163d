/*
 * Remembers texts in little memory and tells whether a text is new. insert hashes the text and
 * walks the buckets until it meets the same text or an empty bucket; a new text goes through store
 * into the blocks, and its bucket gets the number from which textAt finds it again. grow doubles
 * the table before it fills up, because the walk needs an empty bucket to end.
 */
#include "app/companion/host_set.h"

#include <cstring>
#include <limits>

namespace quellary {
namespace {

// Large enough that a block's own bookkeeping does not count; pages untouched cost nothing.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::size_t kLengthSize = 2;
constexpr std::size_t kLongestText = std::numeric_limits<std::uint16_t>::max();
// Must be a power of two, which grow keeps by doubling: only then does hash & (size - 1) reach
// every bucket.
constexpr std::size_t kFirstBuckets = 1024;

std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

HostSet::HostSet(HashFunction hash)
    : m_hash(hash ? hash : fnv1a)
    , m_buckets(kFirstBuckets, 0)
{
}

std::string_view HostSet::textAt(std::uint32_t entry) const
{
    // The entry must not be 0. Entry 5 gives (5 - 1) * 2 = 8, byte 8 of the first block.
    const std::size_t position = std::size_t{entry - 1} * 2;
    const char* stored = m_blocks[position / kBlockSize].get() + position % kBlockSize;
    std::uint16_t length = 0;
    std::memcpy(&length, stored, kLengthSize);
    return {stored + kLengthSize, length};
}

std::uint32_t HostSet::store(std::string_view text)
{
    // Rounds up to an even size so that positions can be halved without loss: 4 bytes of text take
    // 6, 5 bytes take 8.
    const std::size_t entrySize = (kLengthSize + text.size() + 1) & ~std::size_t{1};
    if (m_blocks.empty() || m_blockUsed + entrySize > kBlockSize) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        m_blockUsed = 0;
    }
    const std::size_t position = (m_blocks.size() - 1) * kBlockSize + m_blockUsed;
    char* entry = m_blocks.back().get() + m_blockUsed;
    const auto length = static_cast<std::uint16_t>(text.size());
    std::memcpy(entry, &length, kLengthSize);
    std::memcpy(entry + kLengthSize, text.data(), text.size());
    m_blockUsed += entrySize;
    return static_cast<std::uint32_t>(position / 2 + 1);
}

void HostSet::grow()
{
    std::vector<std::uint32_t> buckets(m_buckets.size() * 2, 0);
    const std::size_t mask = buckets.size() - 1;
    for (const std::uint32_t entry : m_buckets) {
        if (entry == 0)
            continue;
        // The stored texts all differ, so the first empty bucket will do without a comparison.
        std::size_t at = m_hash(textAt(entry)) & mask;
        while (buckets[at] != 0)
            at = (at + 1) & mask;
        buckets[at] = entry;
    }
    m_buckets.swap(buckets);
}

bool HostSet::insert(std::string_view text)
{
    if (text.size() > kLongestText)
        return true;
    const std::size_t mask = m_buckets.size() - 1;
    std::size_t at = m_hash(text) & mask;
    for (; m_buckets[at] != 0; at = (at + 1) & mask) {
        if (textAt(m_buckets[at]) == text)
            return false;
    }
    // Positions are 32-bit counts of 2 bytes: 8 GiB of texts.
    const std::size_t end = m_blocks.size() * kBlockSize;
    // Tested after the search, so a full set still recognises the texts it holds.
    if (m_full || end / 2 + kBlockSize >= std::numeric_limits<std::uint32_t>::max()) {
        m_full = true;
        return true;
    }
    m_buckets[at] = store(text);
    ++m_size;
    // Grows above three quarters: with 1024 buckets, the 769th text (3076 > 3072) doubles the
    // table.
    if (m_size * 4 > m_buckets.size() * 3)
        grow();
    return true;
}

} // namespace quellary
