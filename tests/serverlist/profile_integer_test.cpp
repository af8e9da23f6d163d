/*
 * Checks which texts readProfileInteger takes as a 32-bit integer and which make it return the
 * caller's fallback.
 */
#include "serverlist/profile_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>

namespace quellary {
namespace {

// The literal -2147483648 would be a minus applied to 2147483648, which does not fit a 32-bit int.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// An empty expected means that the text is refused and the fallback comes back.
struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> expected;
};

std::ostream& operator<<(std::ostream& out, const IntegerCase& c)
{
    return out << '"' << c.text << '"';
}

// A fallback no case can produce, so a fallback is never mistaken for a value read.
constexpr std::int32_t kFallback = -777;

class ReadProfileInteger : public testing::TestWithParam<IntegerCase> { };

TEST_P(ReadProfileInteger, GivesValueOrFallback)
{
    EXPECT_EQ(readProfileInteger(GetParam().text, kFallback), GetParam().expected.value_or(kFallback));
}

// Hexadecimal may fill all 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is refused as out
// of range. Leading zeros do not count towards the size: $000000010 has nine digits and gives 16,
// but $123456789 needs more than 32 bits. A blank may lead but not trail, and a bare prefix or a
// sign after it is refused.
INSTANTIATE_TEST_SUITE_P(Values, ReadProfileInteger,
                         testing::Values(IntegerCase{"3", 3}, IntegerCase{" 3", 3},
                                         IntegerCase{"3 ", std::nullopt}, IntegerCase{"0x1A", 26},
                                         IntegerCase{"0X1a", 26}, IntegerCase{"$1a", 26},
                                         IntegerCase{"0x", std::nullopt}, IntegerCase{"0X", std::nullopt},
                                         IntegerCase{"0x000000010", 16}, IntegerCase{"0x-5", std::nullopt},
                                         IntegerCase{"0", 0}, IntegerCase{"2147483648", std::nullopt},
                                         IntegerCase{"-2147483648", kMin}, IntegerCase{"abc", std::nullopt},
                                         IntegerCase{"", std::nullopt}, IntegerCase{"-5", -5},
                                         IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"$000000010", 16},
                                         IntegerCase{"$123456789", std::nullopt}));

} // namespace
} // namespace quellary
