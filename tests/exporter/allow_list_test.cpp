/*
 * Checks which probe targets an AllowList lets through and how its entries and IPv4 ranges are
 * parsed. The first helper turns option values into a list. The second reads a target with
 * readTarget and asks the list about both the text and the address that came out of it. The last
 * test calls the range and address parsers directly.
 */
#include "app/exporter/allow_list.h"

#include "app/exporter/probe_target.h"

#include <gtest/gtest.h>

namespace quellary {
namespace {

// A parse error is recorded as a failure, but the test runs on with an empty list, which allows
// every target, so later checks may fail as a consequence.
AllowList parsed(const std::vector<std::string>& values)
{
    std::string error;
    std::optional<AllowList> list = AllowList::parse(values, error);
    EXPECT_TRUE(list) << error;
    return list.value_or(AllowList{});
}

bool allows(const AllowList& list, const std::string& target)
{
    const TargetReading reading = readTarget(target);
    EXPECT_TRUE(reading.acceptable()) << target;
    return list.allows(target, reading.address);
}

TEST(AllowListTest, EmptyListAllowsEveryTarget)
{
    const AllowList list = parsed({});
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(allows(list, "10.1.2.3"));
    EXPECT_TRUE(allows(list, "anything.example.org"));
}

TEST(AllowListTest, RangesHoldTheirAddressesOnly)
{
    const AllowList list = parsed({"10.0.0.0/8", "192.168.5.7", "172.16.0.0/12"});
    const std::vector<std::pair<std::string, bool>> cases = {
        {"10.0.0.0", true},       {"10.255.255.255", true}, {"11.0.0.0", false},
        {"9.255.255.255", false}, {"192.168.5.7", true},    {"192.168.5.8", false},
        {"172.31.255.255", true}, {"172.32.0.0", false},    {"172.15.255.255", false},
        {"localhost", false},
    };
    for (const auto& [target, allowed] : cases)
        EXPECT_EQ(allows(list, target), allowed) << target;
}

TEST(AllowListTest, NamesMatchByNameOnly)
{
    // Case and a trailing dot make no difference, but the whole name must match: a longer name
    // that merely begins with the entry is refused.
    const AllowList list = parsed({"Login.Example.org", "127.0.0.0/8"});
    EXPECT_TRUE(allows(list, "login.example.org"));
    EXPECT_TRUE(allows(list, "LOGIN.EXAMPLE.ORG."));
    EXPECT_FALSE(allows(list, "game.example.org"));
    EXPECT_FALSE(allows(list, "login.example.org.evil.net"));
    // localhost is 127.0.0.1 to the check, so the range holds it.
    EXPECT_TRUE(allows(list, "localhost"));
    // A name never gets in through the address it may resolve to.
    EXPECT_FALSE(allows(parsed({"10.0.0.0/8"}), "internal.example.org"));
    // Nor an address through a name.
    EXPECT_FALSE(allows(parsed({"localhost"}), "127.0.0.1"));
    EXPECT_TRUE(allows(parsed({"localhost"}), "localhost"));
}

TEST(AllowListTest, ValuesSplitAtCommasAndKeepTheirOrder)
{
    const AllowList list = parsed({" 10.0.0.1/8 , game.example.org", "0.0.0.0/0"});
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"10.0.0.0/8", "0.0.0.0/0", "game.example.org"}));
    EXPECT_TRUE(allows(list, "203.0.113.9"));
}

TEST(AllowListTest, BadEntriesAreNamedInOneLine)
{
    const std::vector<std::string> bad = {
        "10.0.0.0/33", "10.0.0/8",      "10.0.0.0/", "10.0.0.0/-1",  "256.0.0.0/8", "example.org:80", "",
        "a,,b",        "*.example.org", "::1/128",   "10.0.0.0/8/8", "line\nbreak"};
    for (const std::string& value : bad) {
        std::string error;
        EXPECT_FALSE(AllowList::parse({value}, error)) << value;
        EXPECT_FALSE(error.empty()) << value;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(Ipv4RangeTest, PrefixLengthsAtTheirEdges)
{
    const std::optional<Ipv4Range> everything = parseIpv4Range("1.2.3.4/0");
    ASSERT_TRUE(everything);
    EXPECT_EQ(everything->text(), "0.0.0.0/0");
    EXPECT_TRUE(everything->contains({255, 255, 255, 255}));

    const std::optional<Ipv4Range> one = parseIpv4Range("1.2.3.4/32");
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->contains({1, 2, 3, 4}));
    EXPECT_FALSE(one->contains({1, 2, 3, 5}));

    const std::optional<Ipv4Range> half = parseIpv4Range("128.0.0.0/1");
    ASSERT_TRUE(half);
    EXPECT_TRUE(half->contains({200, 0, 0, 0}));
    EXPECT_FALSE(half->contains({127, 255, 255, 255}));

    EXPECT_FALSE(parseDottedAddress("01234.0.0.1"));
    EXPECT_FALSE(parseDottedAddress("1.2.3"));
    EXPECT_FALSE(parseDottedAddress("1.2.3.4 "));
    EXPECT_EQ(parseDottedAddress("001.002.003.004"), (Ipv4Address{1, 2, 3, 4}));
}

} // namespace
} // namespace quellary
