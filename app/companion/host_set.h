#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quellary {

// A set of host texts kept small for millions of them: the texts lie end to end in large blocks
// and an open-addressing table of 32-bit positions finds them by hash. Equal hashes are told
// apart by comparing the texts, so two different hosts are never taken for one. A text longer
// than 65,535 bytes is not kept: it is new each time (checked twice rather than dropped).
class HostSet {
public:
    using HashFunction = std::uint64_t (*)(std::string_view text);

    // hash: for tests that need equal hashes; the default is FNV-1a.
    explicit HostSet(HashFunction hash = nullptr);

    // Adds text; true when it was not in the set before.
    bool insert(std::string_view text);

    std::size_t size() const { return m_size; }

private:
    std::string_view textAt(std::uint32_t entry) const;
    std::uint32_t store(std::string_view text);
    void grow();

    HashFunction m_hash;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockUsed = 0;
    std::vector<std::uint32_t> m_buckets; // 0: empty; else the text's position / 2 + 1
    std::size_t m_size = 0;
    bool m_full = false; // the positions ran out: further texts are not kept
};

} // namespace quellary
