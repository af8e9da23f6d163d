// Numbers and dates as each language writes them.

#include "app/status/language/local_formats.h"

#include <gtest/gtest.h>

namespace quellary::status {
namespace {

// Short names keep each case of the tables below on a part of a line.
constexpr auto en = Language::English;
constexpr auto ru = Language::Russian;
constexpr auto pt = Language::PortugueseBrazil;
constexpr auto es = Language::Spanish;

TEST(LocalFormats, WholeNumbersWithTheirThousands)
{
    struct Case {
        long long value;
        Language language;
        std::string text;
    };
    // Russian groups digits with a no-break space, so a number is not split across lines. The
    // escape takes exactly four hex digits, so the zeros after 00A0 are text. Spanish starts
    // grouping at five digits: 9999 stays whole and 10000 becomes 10.000. The last value is the
    // smallest long long, which cannot be negated without overflow.
    const Case cases[] = {
        {0, en, "0"},           {999, en, "999"},           {1000, en, "1,000"},         {1234567, en, "1,234,567"},
        {1000, ru, "1\u00A0000"}, {-12345, ru, "-12\u00A0345"}, {1000, pt, "1.000"},          {100000, pt, "100.000"},
        {1000, es, "1000"},     {9999, es, "9999"},         {10000, es, "10.000"},       {1234567, es, "1.234.567"},
        {-9223372036854775807LL - 1, en, "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wholeNumberText(c.value, c.language), c.text) << c.value;
}

TEST(LocalFormats, DecimalMarks)
{
    // The second argument is the number of decimals. With 0, as in the last line, no mark is
    // written either.
    EXPECT_EQ(decimalText(99.95, 2, en), "99.95");
    EXPECT_EQ(decimalText(99.95, 2, ru), "99,95");
    EXPECT_EQ(decimalText(0.5, 1, pt), "0,5");
    EXPECT_EQ(decimalText(3.0, 0, es), "3");
}

TEST(LocalFormats, DatesAsEachLanguageWritesThem)
{
    // 20803 is 2026-12-16; 20822 is 2027-01-04; 0 is 1970-01-01; 11016 is 2000-02-29.
    struct Case {
        // Days since 1970-01-01, the same count that DaySummary uses.
        std::int64_t day;
        Language language;
        std::string date, dayAndMonth;
    };
    // English gives the full date as year, month and day, and pads the day in the short form, as
    // in "Jan 01". The others write the day without a zero. Russian and Portuguese abbreviations
    // carry a dot, but the Russian May is a whole word and has none, and Spanish uses no dots.
    // Portuguese joins the full date with "de" and plain spaces.
    const Case cases[] = {
        {20803, en, "2026-12-16", "Dec 16"},
        {20803, ru, "16\u00A0дек.\u00A02026", "16\u00A0дек."},
        {20822, ru, "4\u00A0янв.\u00A02027", "4\u00A0янв."},
        {20822, pt, "4 de jan. de 2027", "4\u00A0jan."},
        {20822, es, "4\u00A0ene\u00A02027", "4\u00A0ene"},
        {0, en, "1970-01-01", "Jan 01"},
        {11016, ru, "29\u00A0февр.\u00A02000", "29\u00A0февр."},
        {20700, es, "4\u00A0sept\u00A02026", "4\u00A0sept"},
        {20660, ru, "26\u00A0июл.\u00A02026", "26\u00A0июл."},
        {20600, ru, "27\u00A0мая\u00A02026", "27\u00A0мая"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateText(c.day, c.language), c.date) << c.day;
        EXPECT_EQ(dayAndMonthText(c.day, c.language), c.dayAndMonth) << c.day;
    }
    // Hour and minute are padded to two digits in each language. English puts a space after the
    // date, Russian and Portuguese a comma and a space.
    EXPECT_EQ(dateTimeText(20803, 7, 5, en), "2026-12-16 07:05");
    EXPECT_EQ(dateTimeText(20803, 7, 5, ru), "16\u00A0дек.\u00A02026, 07:05");
    EXPECT_EQ(dateTimeText(20803, 23, 59, pt), "16 de dez. de 2026, 23:59");
}

} // namespace
} // namespace quellary::status
