/*
 * Checks which probe targets are accepted and when two host names count as the same. readTarget
 * takes the raw text and returns a problem for a refusal, or an address when the text gives one
 * without a lookup. Its cases run as a parameterised table, with PrintTo and targetCaseName making
 * failures readable, and a separate test covers the length limits. sameHostName is tested on its
 * own with pairs of names.
 */
#include "app/exporter/probe_target.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace quellary {
namespace {

// An address is expected only for dotted addresses and localhost. Other accepted names have none,
// and neither has a refused target, so acceptable must be checked as well.
struct TargetCase {
    std::string target;
    bool acceptable;
    std::optional<Ipv4Address> address;
};

void PrintTo(const TargetCase& c, std::ostream* out)
{
    *out << "target \"" << c.target.substr(0, 60) << (c.target.size() > 60 ? "...\"" : "\"");
}

// "3_login_example_org": the case's place and its target, in the letters a test name may hold.
std::string targetCaseName(const ::testing::TestParamInfo<TargetCase>& info)
{
    // The index keeps names unique once other characters become underscores and long targets are
    // cut: the labels of 63 and 64 letters look alike after 40.
    std::string name = std::to_string(info.index) + "_";
    // Some targets hold bytes above 127, which may be negative as char; isalnum is undefined for
    // those without the cast.
    for (const char c : info.param.target.substr(0, 40))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class ReadTargetTest : public ::testing::TestWithParam<TargetCase> { };

TEST_P(ReadTargetTest, AcceptsOnlyBareNamesAndDottedAddresses)
{
    const TargetCase& c = GetParam();
    const TargetReading reading = readTarget(c.target);
    EXPECT_EQ(reading.acceptable(), c.acceptable) << reading.problem;
    // Compared for refused targets too, so a refusal must not leave a half-read address behind.
    EXPECT_EQ(reading.address, c.address);
    // A refusal is one line of its own: nothing of the target is echoed.
    EXPECT_EQ(reading.problem.find('\n'), std::string_view::npos);
    // Very short targets are left out because they could occur in the wording by chance, and an
    // empty string is found in any text.
    if (!c.acceptable && c.target.size() > 3) {
        EXPECT_EQ(reading.problem.find(c.target), std::string_view::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ReadTargetTest,
    ::testing::Values(
        TargetCase{"10.0.0.5", true, Ipv4Address{10, 0, 0, 5}},
        TargetCase{"255.255.255.255", true, Ipv4Address{255, 255, 255, 255}},
        TargetCase{"localhost", true, Ipv4Address{127, 0, 0, 1}},
        TargetCase{"LocalHost", true, Ipv4Address{127, 0, 0, 1}},
        TargetCase{"login.example.org", true, std::nullopt},
        TargetCase{"login.example.org.", true, std::nullopt}, TargetCase{"l2-server", true, std::nullopt},
        TargetCase{"a1.b2.c3", true, std::nullopt},
        TargetCase{std::string(63, 'a') + ".org", true, std::nullopt},
        // Numbers a resolver would read as an address, in forms the check does not.
        TargetCase{"127.1", false, std::nullopt}, TargetCase{"2130706433", false, std::nullopt},
        TargetCase{"0x7f.0.0.1", false, std::nullopt}, TargetCase{"10.0.0.256", false, std::nullopt},
        TargetCase{"1.2.3.4.", false, std::nullopt}, TargetCase{"1.2.3.4.5", false, std::nullopt},
        TargetCase{"example.123", false, std::nullopt}, TargetCase{"$7F.0.0.1", false, std::nullopt},
        TargetCase{"x7f.0.0.x1", false, std::nullopt}, TargetCase{"127.0.5.x1", false, std::nullopt},
        TargetCase{"0127.0.0.1", false, std::nullopt}, TargetCase{"10.0.0.05", false, std::nullopt},
        TargetCase{"0.0.0.0", true, Ipv4Address{0, 0, 0, 0}},
        // Locations, ports and schemes: the exporter picks the ports itself.
        TargetCase{"example.org:80", false, std::nullopt}, TargetCase{"10.0.0.5:2106", false, std::nullopt},
        TargetCase{"http://example.org/", false, std::nullopt},
        TargetCase{"example.org/x", false, std::nullopt}, TargetCase{"user@example.org", false, std::nullopt},
        TargetCase{"[::1]", false, std::nullopt}, TargetCase{"::1", false, std::nullopt},
        // Malformed names.
        TargetCase{"", false, std::nullopt}, TargetCase{" example.org", false, std::nullopt},
        TargetCase{"example.org ", false, std::nullopt}, TargetCase{"exa mple.org", false, std::nullopt},
        TargetCase{"-example.org", false, std::nullopt}, TargetCase{"example-.org", false, std::nullopt},
        TargetCase{"example..org", false, std::nullopt}, TargetCase{".example.org", false, std::nullopt},
        TargetCase{".", false, std::nullopt}, TargetCase{"under_score.org", false, std::nullopt},
        TargetCase{"<script>", false, std::nullopt}, TargetCase{"a\"b", false, std::nullopt},
        TargetCase{"line\nbreak", false, std::nullopt},
        TargetCase{std::string("nul\0x", 5), false, std::nullopt},
        TargetCase{"caf\xc3\xa9.org", false, std::nullopt},
        TargetCase{std::string(64, 'a') + ".org", false, std::nullopt}),
    targetCaseName);

TEST(ReadTargetTest, LengthLimitsHoldAtTheirEdges)
{
    // 253 characters of labels is the longest name; a final full stop may follow it.
    std::string longestName;
    // The length goes 1, 3, 5 and so on, so it lands on 253 exactly, with 127 labels of one
    // letter. No label comes near its own limit, which leaves the total length as the only rule
    // tested.
    while (longestName.size() < 253)
        longestName += longestName.empty() ? "a" : ".a";
    ASSERT_EQ(longestName.size(), 253u);
    EXPECT_TRUE(readTarget(longestName).acceptable());
    EXPECT_TRUE(readTarget(longestName + ".").acceptable());
    // The extra letter makes the last label "aa", still a good label, so the refusal comes from
    // the 254 characters alone.
    EXPECT_FALSE(readTarget(longestName + "a").acceptable());

    // Neither text is a valid name, as each is a single label far over 63 letters. Only the
    // problem text shows which rule spoke: at the limit it must differ from the message for a
    // target that is too long, so the limit itself is still within bounds.
    const std::string atLimit(kMaxTargetLength, 'a');
    const std::string overLimit(kMaxTargetLength + 1, 'a');
    EXPECT_NE(readTarget(atLimit).problem, readTarget(overLimit).problem);
    EXPECT_EQ(readTarget(overLimit).problem, "target is longer than 2,047 characters");
    EXPECT_EQ(readTarget("").problem, "target is missing: ask for /probe?target=HOST");
}

TEST(SameHostNameTest, IgnoresLetterCaseAndOneFinalFullStop)
{
    EXPECT_TRUE(sameHostName("Login.Example.ORG", "login.example.org"));
    EXPECT_TRUE(sameHostName("login.example.org.", "login.example.org"));
    // Just one full stop is dropped, so a second one still makes the names differ.
    EXPECT_FALSE(sameHostName("login.example.org..", "login.example.org"));
    // The whole name must match: a missing last letter or an extra first one is enough to tell two
    // hosts apart.
    EXPECT_FALSE(sameHostName("login.example.org", "login.example.or"));
    EXPECT_FALSE(sameHostName("login.example.org", "xlogin.example.org"));
}

} // namespace
} // namespace quellary
