// Which language a visitor gets: ?lang=, then Accept-Language by its q-values, then the configured one.

#include "app/status/language/language.h"

#include <gtest/gtest.h>

#include <string>

namespace quellary::status {
namespace {

TEST(Language, TagsAreReadByTheirFirstPartInEitherCase)
{
    // A tag is a two-letter code, alone or followed by a hyphen or underscore and a region that is
    // not looked at. So pt_PT gives Brazilian Portuguese, while "rus" is no longer form of "ru".
    // Spaces and q-values are not accepted, so they have to be removed before the call.
    const std::pair<std::string, std::optional<Language>> cases[] = {
        {"en", Language::English},       {"EN-gb", Language::English},       {"ru", Language::Russian},
        {"ru-RU", Language::Russian},    {"pt-BR", Language::PortugueseBrazil}, {"pt", Language::PortugueseBrazil},
        {"pt_PT", Language::PortugueseBrazil}, {"es-419", Language::Spanish}, {"ES", Language::Spanish},
        {"de", std::nullopt},            {"", std::nullopt},                 {"r", std::nullopt},
        {"rus", std::nullopt},           {"ru;q=1", std::nullopt},           {"ru ", std::nullopt},
        {"*", std::nullopt},             {std::string(40, 'e'), std::nullopt},
    };
    for (const auto& [tag, language] : cases)
        EXPECT_EQ(languageOfTag(tag), language) << tag;
    // Each language must be found again by its own tag, which also covers a language added to
    // kLanguages later.
    for (const Language language : kLanguages)
        EXPECT_EQ(languageOfTag(languageTag(language)), language) << languageTag(language);
}

TEST(Language, AcceptLanguageGivesTheHighestQualityItKnows)
{
    // An entry without a q-value counts as 1, so in "en;q=0.5, pt-BR" the second wins. Unknown
    // languages are passed over however high they rank. An entry with an unreadable q-value is
    // dropped, not raised to 1, and parameters before q are skipped.
    const std::pair<std::string, std::optional<Language>> cases[] = {
        {"ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7", Language::Russian},
        {"de-DE,de;q=0.9,es;q=0.8,en;q=0.7", Language::Spanish},
        {"en;q=0.5, pt-BR", Language::PortugueseBrazil},
        {"en;q=0.5,ru;q=0.5", Language::English}, // equal: the first
        {"ru;q=0,en;q=0.1", Language::English},    // q=0 refuses
        {"ru;q=0", std::nullopt},
        {"ru;q=2,es;q=0.3", Language::Spanish},    // a q-value out of range is not read
        {"ru;q=abc,es", Language::Spanish},
        {"ru ; q=0.800 , es;q=0.79", Language::Russian},
        {"fr, de", std::nullopt},
        {"*", std::nullopt},
        {"", std::nullopt},
        {",,,;;;", std::nullopt},
        {"es;level=1;q=0.4,pt;q=0.3", Language::Spanish},
    };
    for (const auto& [header, language] : cases)
        EXPECT_EQ(preferredLanguage(header), language) << header;
}

TEST(Language, QueryThenHeaderThenConfiguration)
{
    // Stands for a parameter or header that was not sent, as opposed to one sent empty.
    const std::optional<std::string_view> none;
    struct Case {
        std::optional<std::string_view> lang, accept;
        Language configured, chosen;
        // True only where the query itself named a known language, not where the header or the
        // configuration decided.
        bool fromQuery;
    };
    // An unknown or empty ?lang= falls through to the header, and a header without a known
    // language to the configured one. The last row has all three disagree with the query, or with
    // each other, and the query wins.
    const Case cases[] = {
        {"ru", "es", Language::English, Language::Russian, true},
        {"pt-br", none, Language::English, Language::PortugueseBrazil, true},
        {"klingon", "es", Language::Russian, Language::Spanish, false},
        {"", "es", Language::Russian, Language::Spanish, false},
        {none, "de, fr", Language::Russian, Language::Russian, false},
        {none, none, Language::Russian, Language::Russian, false},
        {none, none, Language::English, Language::English, false},
        {"en", "ru", Language::Russian, Language::English, true},
    };
    for (const Case& c : cases) {
        const LanguageChoice choice = chooseLanguage(c.lang, c.accept, c.configured);
        // The inputs are printed on failure, with a dash for one that was not sent.
        EXPECT_EQ(choice.language, c.chosen) << c.lang.value_or("-") << " " << c.accept.value_or("-");
        EXPECT_EQ(choice.fromQuery, c.fromQuery) << c.lang.value_or("-");
    }
}

} // namespace
} // namespace quellary::status
