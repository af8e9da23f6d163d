// The set that finds repeated hosts among millions.

#include "app/companion/host_set.h"

#include <gtest/gtest.h>

#include <string>

namespace quellary {
namespace {

// Gives every text the same hash, so the set can tell hosts apart only by comparing the texts
// themselves.
std::uint64_t sameHashForAll(std::string_view)
{
    return 42;
}

std::string hostNumber(int n)
{
    return "10." + std::to_string(n / 65536 % 256) + "." + std::to_string(n / 256 % 256) + "." +
        std::to_string(n % 256) + (n % 3 == 0 ? "" : ".example");
}

TEST(HostSet, EveryHostOnceWhateverTheHashes)
{
    for (const HostSet::HashFunction hash : {HostSet::HashFunction(nullptr), &sameHashForAll}) {
        const int count = hash ? 3000 : 300000; // all in one chain, or through many blocks and tables
        HostSet set(hash);
        for (int n = 0; n < count; ++n)
            ASSERT_TRUE(set.insert(hostNumber(n))) << n;
        // The second pass starts after all the growth, so a host lost on the way would show up
        // here as new.
        for (int n = 0; n < count; ++n)
            ASSERT_FALSE(set.insert(hostNumber(n))) << n;
        EXPECT_EQ(set.size(), static_cast<std::size_t>(count));
        EXPECT_TRUE(set.insert("10.0.0.0.")) << "a prefix match is another host";
        EXPECT_TRUE(set.insert("10.0.0"));
        EXPECT_TRUE(set.insert(""));
        EXPECT_FALSE(set.insert(""));
    }
}

// 65535 characters are the most the set keeps. A longer text is not remembered, so it counts as
// new again instead of being taken for a repeat.
TEST(HostSet, TextTooLongToKeepIsNewEachTime)
{
    HostSet set;
    const std::string longest(65535, 'a');
    const std::string tooLong(65536, 'a');
    EXPECT_TRUE(set.insert(longest));
    EXPECT_FALSE(set.insert(longest));
    EXPECT_TRUE(set.insert(tooLong));
    EXPECT_TRUE(set.insert(tooLong));
}

} // namespace
} // namespace quellary
