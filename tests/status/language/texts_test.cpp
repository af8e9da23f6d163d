// The texts come from the compiled catalogs, in each language's plural forms, and fall back to
// English for a text a catalog lacks.

#include "app/status/language/texts.h"

#include <gtest/gtest.h>

#include <string>

namespace quellary::status {
namespace {

TEST(Texts, EachLanguageFromItsCatalogAndEnglishWithout)
{
    EXPECT_STREQ(Texts().tr("Down"), "Down");
    EXPECT_STREQ(Texts(Language::Russian).tr("Down"), "Не работает");
    EXPECT_STREQ(Texts(Language::PortugueseBrazil).tr("Down"), "Fora do ar");
    EXPECT_STREQ(Texts(Language::Spanish).tr("Down"), "Caído");
    // A text no catalog has.
    for (const Language language : kLanguages)
        EXPECT_STREQ(Texts(language).tr("A text nobody wrote"), "A text nobody wrote");
}

TEST(Texts, PluralFormsOfEachLanguage)
{
    const Texts russian(Language::Russian);
    const std::pair<long long, std::string> russianCases[] = {
        {1, "1 сбой"},   {2, "2 сбоя"},   {4, "4 сбоя"},  {5, "5 сбоев"},
        {11, "11 сбоев"}, {12, "12 сбоев"}, {21, "21 сбой"}, {22, "22 сбоя"},
        {111, "111 сбоев"}, {0, "0 сбоев"}, {10000000001LL, "10000000001 сбой"},
    };
    for (const auto& [count, text] : russianCases)
        EXPECT_EQ(russian.trn("{1} incident", "{1} incidents", count, {std::to_string(count)}), text) << count;
    // Portuguese says 0 in the singular, Spanish and English in the plural.
    EXPECT_EQ(Texts(Language::PortugueseBrazil).trn("{1} incident", "{1} incidents", 0, {"0"}), "0 incidente");
    EXPECT_EQ(Texts(Language::Spanish).trn("{1} incident", "{1} incidents", 0, {"0"}), "0 incidentes");
    EXPECT_EQ(Texts().trn("{1} incident", "{1} incidents", 0, {"0"}), "0 incidents");
    EXPECT_EQ(Texts().trn("{1} incident", "{1} incidents", 1, {"1"}), "1 incident");
    EXPECT_STREQ(Texts(Language::Spanish).trn("one nobody wrote", "many nobody wrote", 3), "many nobody wrote");
}

TEST(Texts, PlaceholdersFilledInTheirOwnOrder)
{
    EXPECT_EQ(filledIn("{2} of {1}", {"a", "b"}), "b of a");
    EXPECT_EQ(filledIn("{1}{1}", {"x"}), "xx");
    EXPECT_EQ(filledIn("{3} {} {x} {", {"a"}), "{3} {} {x} {");
    EXPECT_EQ(filledIn("{1}", {"{2}", "no"}), "{2}"); // a value is not read again
}

TEST(Texts, LinksKeepTheLanguageOnlyWhenAskedFor)
{
    EXPECT_EQ(Texts(Language::Russian).link("/server/aden"), "/server/aden");
    EXPECT_EQ(Texts(Language::Russian, true).link("/server/aden"), "/server/aden?lang=ru");
    EXPECT_EQ(Texts(Language::PortugueseBrazil, true).link("/?page=2"), "/?page=2&lang=pt-BR");
    EXPECT_EQ(Texts::linkIn("/", Language::Spanish), "/?lang=es");
    // Pinned: what a visitor who asks for none would not get.
    EXPECT_EQ(Texts(Language::Russian, false, Language::Russian).pinnedLink("/feed.atom"), "/feed.atom");
    EXPECT_EQ(Texts(Language::Russian, false, Language::English).pinnedLink("/feed.atom"), "/feed.atom?lang=ru");
    EXPECT_EQ(Texts(Language::English, false, Language::Spanish).pinnedLink("/feed.atom"), "/feed.atom?lang=en");
    EXPECT_EQ(Texts(Language::Spanish, true, Language::Spanish).pinnedLink("/feed.atom"), "/feed.atom?lang=es");
}

} // namespace
} // namespace quellary::status
