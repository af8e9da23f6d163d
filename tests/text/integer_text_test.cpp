/*
 * Pins down which texts readIntegerText takes as a signed 32-bit integer and with what value. One
 * parameterized test compares the result with each case, and the cases are grouped by notation:
 * decimal, blanks, hexadecimal, signs before hexadecimal, and texts that are no number. A refused
 * text must give no value at all, not the part read so far.
 */
#include "text/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace quellary {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// An empty expected means that the text must be refused.
struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> expected;
};

// GoogleTest finds this by argument type and shows the text in its output; without it the case
// would be printed as raw bytes, with a pointer among them.
std::ostream& operator<<(std::ostream& out, const IntegerCase& c)
{
    return out << '"' << c.text << '"';
}

class ReadIntegerText : public testing::TestWithParam<IntegerCase> { };

TEST_P(ReadIntegerText, GivesValueOrNone)
{
    EXPECT_EQ(readIntegerText(GetParam().text), GetParam().expected);
}

// The limits are not symmetric: 2147483648 is refused but -2147483648 is the minimum, so the sign
// must count in the range check. Leading zeros do not use up digits, and the 23 nines overflow
// even 64 bits, so checking a 64-bit sum only at the end would not do.
INSTANTIATE_TEST_SUITE_P(Decimal, ReadIntegerText,
                         testing::Values(IntegerCase{"3", 3}, IntegerCase{"0", 0}, IntegerCase{"-5", -5},
                                         IntegerCase{"+7", 7}, IntegerCase{"-0", 0}, IntegerCase{"00012", 12},
                                         IntegerCase{"-00012", -12}, IntegerCase{"2147483647", kMax},
                                         IntegerCase{"2147483648", std::nullopt},
                                         IntegerCase{"-2147483648", kMin},
                                         IntegerCase{"-2147483649", std::nullopt},
                                         IntegerCase{"0000000000002147483647", kMax},
                                         IntegerCase{"99999999999999999999999", std::nullopt}));

// Only spaces in front are skipped. A tab, a blank at the end or one between sign and digits makes
// the text no number, so trimming with trimBlanks first would accept too much.
INSTANTIATE_TEST_SUITE_P(Blanks, ReadIntegerText,
                         testing::Values(IntegerCase{" 3", 3}, IntegerCase{"    42", 42},
                                         IntegerCase{" -3", -3}, IntegerCase{"3 ", std::nullopt},
                                         IntegerCase{"\t3", std::nullopt}, IntegerCase{"3\t", std::nullopt},
                                         IntegerCase{"- 3", std::nullopt}, IntegerCase{"1 2", std::nullopt},
                                         IntegerCase{"", std::nullopt}, IntegerCase{" ", std::nullopt}));

// Hexadecimal digits give the 32-bit pattern, not a magnitude: $80000000 is the minimum and
// $FFFFFFFF is -1, though the same amounts in decimal are refused. Leading zeros are free, so the
// nine digits of $000000010 give 16, but $123456789 needs 33 bits and is refused.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, ReadIntegerText,
                         testing::Values(IntegerCase{"$1a", 26}, IntegerCase{"$1A", 26}, IntegerCase{"x5", 5},
                                         IntegerCase{"X5", 5}, IntegerCase{"0x0A", 10},
                                         IntegerCase{"0X0a", 10}, IntegerCase{"$0", 0},
                                         IntegerCase{"$7FFFFFFF", kMax}, IntegerCase{"$80000000", kMin},
                                         IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"$ffffffff", -1},
                                         IntegerCase{"$000000010", 16}, IntegerCase{"$00000000000", 0},
                                         IntegerCase{"$123456789", std::nullopt}, IntegerCase{"  $10", 16}));

// The sign stands before the prefix and negates the value after the pattern is read: $FFFFFFFF is
// -1, so -$FFFFFFFF is 1. Negating $80000000 wraps to the minimum again, which signed arithmetic
// in C++ may not do by itself.
INSTANTIATE_TEST_SUITE_P(SignWithHexadecimal, ReadIntegerText,
                         testing::Values(IntegerCase{"-$10", -16}, IntegerCase{"+0x10", 16},
                                         IntegerCase{"-x1", -1}, IntegerCase{"-$80000000", kMin},
                                         IntegerCase{"-$FFFFFFFF", 1}, IntegerCase{"$-1", std::nullopt},
                                         IntegerCase{"0x-1", std::nullopt}));

// A sign or prefix needs a digit after it, and only one of each may come. The zero of "0x" must be
// a single one, hence "00x1" fails, and one wrong character at the end refuses the whole text.
INSTANTIATE_TEST_SUITE_P(NotANumber, ReadIntegerText,
                         testing::Values(IntegerCase{"+", std::nullopt}, IntegerCase{"-", std::nullopt},
                                         IntegerCase{"--3", std::nullopt}, IntegerCase{"+-3", std::nullopt},
                                         IntegerCase{"$", std::nullopt}, IntegerCase{"x", std::nullopt},
                                         IntegerCase{"0x", std::nullopt}, IntegerCase{"$$1", std::nullopt},
                                         IntegerCase{"00x1", std::nullopt}, IntegerCase{"0$1", std::nullopt},
                                         IntegerCase{"$1g", std::nullopt}, IntegerCase{"0x1 ", std::nullopt},
                                         IntegerCase{"abc", std::nullopt}, IntegerCase{"1.5", std::nullopt},
                                         IntegerCase{"12abc", std::nullopt}));

} // namespace
} // namespace quellary
