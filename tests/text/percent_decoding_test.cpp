#include "text/percent_decoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using quellary::formDecoded;
using quellary::percentDecoded;

struct DecodingCase {
    const char* text;
    std::optional<std::string> path; // percentDecoded
    std::string form;                // formDecoded
};

TEST(PercentDecoding, PathsAndFormValues)
{
    const DecodingCase cases[] = {
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"a+b", "a+b", "a b"},
        {"%D0%B3%D0%B8", "\xD0\xB3\xD0\xB8", "\xD0\xB3\xD0\xB8"},
        {"%2f%2F", "//", "//"},
        {"%00", std::string(1, '\0'), std::string(1, '\0')},
        {"100%", std::nullopt, "100%"},
        {"%4", std::nullopt, "%4"},
        {"%zz1", std::nullopt, "%zz1"},
        {"%4g", std::nullopt, "%4g"},
        {"a%2", std::nullopt, "a%2"},
        {"%%41", std::nullopt, "%A"},
    };
    for (const DecodingCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentDecoded(c.text), c.path);
        EXPECT_EQ(formDecoded(c.text), c.form);
    }
}

} // namespace
