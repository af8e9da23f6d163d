/*
 * Runs a table of host texts through literalAddressOf and compares each outcome with the expected
 * optional address. A row holds either the four bytes the text must yield or an empty optional,
 * which means the text is no literal and is left for a name lookup. The rows are independent and
 * share no state, so their order doesn't matter.
 */
#include "check/host_address.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quellary {
namespace {

struct AddressCase {
    std::string text;
    std::optional<Ipv4Address> expected;
};

// Names the case by its text in test output.
void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << "[" << c.text << "]";
}

class LiteralAddressTest : public ::testing::TestWithParam<AddressCase> { };

TEST_P(LiteralAddressTest, ReadsTheAddressOrLeavesTheTextToTheResolver)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(literalAddressOf(c.text), c.expected) << "host text [" << c.text << "]";
}

// Converts to an empty expected value, so a row says where its text goes next.
constexpr std::nullopt_t kResolver = std::nullopt;

// Range rows sit just past a limit: $100 is 256, one more than a byte holds, and 4294967297 is
// 2^32 + 1, which would wrap to 1 in 32 bits and pass as 1.0.0.1. A minus sign alone doesn't
// disqualify a part: -0 reads as 0, while -1 is refused. Blanks are accepted before a number but
// not after it, and on neither side of localhost.
INSTANTIATE_TEST_SUITE_P(
    HostTexts, LiteralAddressTest,
    ::testing::Values(AddressCase{"10.0.0.5", Ipv4Address{10, 0, 0, 5}},
                      AddressCase{"127.0.0.1", Ipv4Address{127, 0, 0, 1}},
                      AddressCase{"255.255.255.255", Ipv4Address{255, 255, 255, 255}},
                      AddressCase{"0.0.0.0", Ipv4Address{0, 0, 0, 0}},
                      AddressCase{"LOCALHOST", Ipv4Address{127, 0, 0, 1}},
                      AddressCase{"localhost", Ipv4Address{127, 0, 0, 1}},
                      AddressCase{"LocalHost", Ipv4Address{127, 0, 0, 1}},
                      AddressCase{" LOCALHOST", kResolver}, AddressCase{"LOCALHOST ", kResolver},
                      AddressCase{"localhost.", kResolver},
                      // Leading zeros are decimal.
                      AddressCase{"010.000.000.001", Ipv4Address{10, 0, 0, 1}},
                      AddressCase{"08.09.010.0255", Ipv4Address{8, 9, 10, 255}},
                      // Blanks before a part, signs and hexadecimal marks.
                      AddressCase{" 1. 2.  3.4", Ipv4Address{1, 2, 3, 4}},
                      AddressCase{"+1.-0.2.3", Ipv4Address{1, 0, 2, 3}},
                      AddressCase{"$7F.x0.0x1.0XfF", Ipv4Address{127, 0, 1, 255}},
                      AddressCase{"X10.$a.0.0", Ipv4Address{16, 10, 0, 0}},
                      // Not addresses: they go to the resolver unchanged.
                      AddressCase{"1.2.3.4 ", kResolver}, AddressCase{"1.2.3.4\t", kResolver},
                      AddressCase{"1 .2.3.4", kResolver}, AddressCase{"1.2.3", kResolver},
                      AddressCase{"1.2.3.4.5", kResolver}, AddressCase{"1.2..4", kResolver},
                      AddressCase{".1.2.3", kResolver}, AddressCase{"1.2.3.", kResolver},
                      AddressCase{"256.0.0.1", kResolver}, AddressCase{"-1.0.0.1", kResolver},
                      AddressCase{"$100.0.0.1", kResolver}, AddressCase{"0x.0.0.1", kResolver},
                      AddressCase{"1.2.3.4a", kResolver}, AddressCase{"4294967297.0.0.1", kResolver},
                      AddressCase{"", kResolver}, AddressCase{"example.com", kResolver},
                      AddressCase{"<ip here>", kResolver}));

} // namespace
} // namespace quellary
