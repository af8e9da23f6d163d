/*
 * Picks the language of a page from the ?lang= value, the Accept-Language header and the
 * configured default, and gives each language's tag and own name. Both request texts end in
 * languageOfTag, which decides by the first part of a tag; the header is first split into items
 * and weighed by q-value. Text that cannot be read is passed over without an error, so
 * chooseLanguage always has an answer.
 */
#include "app/status/language/language.h"

#include "text/letter_case.h"

#include <cstdlib>

namespace quellary::status {

std::string_view languageTag(Language language)
{
    switch (language) {
    case Language::English: return "en";
    case Language::Russian: return "ru";
    case Language::PortugueseBrazil: return "pt-BR";
    case Language::Spanish: return "es";
    }
    // Reached only by a value outside the enumeration. As the switch has no default, a compiler
    // can warn when a new language lacks its case.
    return "en";
}

std::string_view languageName(Language language)
{
    switch (language) {
    case Language::English: return "English";
    case Language::Russian: return "Русский";
    case Language::PortugueseBrazil: return "Português";
    case Language::Spanish: return "Español";
    }
    return "English";
}

std::optional<Language> languageOfTag(std::string_view tag)
{
    if (tag.empty() || tag.size() > 35)
        return std::nullopt;
    for (const char c : tag) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_';
        if (!allowed)
            return std::nullopt;
    }
    // Without a separator substr takes the whole text: "ru" stays "ru", "pt_BR" gives "pt", and
    // "-ru" gives an empty part that matches no language.
    const std::string primary = lowerAsciiText(tag.substr(0, tag.find_first_of("-_")));
    if (primary == "en")
        return Language::English;
    if (primary == "ru")
        return Language::Russian;
    if (primary == "pt")
        return Language::PortugueseBrazil;
    if (primary == "es")
        return Language::Spanish;
    return std::nullopt;
}

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A q-value ("1", "0.8", "0.125"); none for anything else.
std::optional<double> qValue(std::string_view text)
{
    // Five characters leave room for three decimals at most: "0.125" passes, "0.1250" and ".5" do
    // not.
    if (text.empty() || text.size() > 5 || (text[0] != '0' && text[0] != '1'))
        return std::nullopt;
    if (text.size() > 1 && text[1] != '.')
        return std::nullopt;
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    // strtod needs a terminated string, which a string_view need not be, hence the copy. "1.5" has
    // the right form and is refused by its value just after.
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (value > 1.0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Language> preferredLanguage(std::string_view acceptLanguage)
{
    std::optional<Language> best;
    // Starting at 0 with a strict comparison below means that q=0 cannot win and that the first of
    // equal values stays: "en;q=0.5, es;q=0.8, ru;q=0.8" gives Spanish.
    double bestQ = 0;
    while (!acceptLanguage.empty()) {
        const std::size_t comma = acceptLanguage.find(',');
        std::string_view item = acceptLanguage.substr(0, comma);
        acceptLanguage = comma == std::string_view::npos ? std::string_view() : acceptLanguage.substr(comma + 1);

        const std::size_t semicolon = item.find(';');
        const std::string_view tag = trimmed(item.substr(0, semicolon));
        double q = 1.0;
        bool readable = true;
        // Each turn cuts item down to what follows its next semicolon and reads one parameter
        // there; tag was taken before that. Parameters other than q are ignored, and a later q,
        // readable or not, replaces an earlier one.
        while (semicolon != std::string_view::npos && !item.empty()) {
            const std::size_t next = item.find(';');
            if (next == std::string_view::npos)
                break;
            item.remove_prefix(next + 1);
            const std::string_view parameter = trimmed(item.substr(0, item.find(';')));
            if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
                const auto value = qValue(parameter.substr(2));
                readable = value.has_value();
                q = value.value_or(0);
            }
        }
        // The wildcard "*" is not a tag to languageOfTag, so such an item is passed over whatever
        // its q.
        const auto language = languageOfTag(tag);
        if (readable && language && q > bestQ) {
            best = language;
            bestQ = q;
        }
    }
    return best;
}

LanguageChoice chooseLanguage(std::optional<std::string_view> langValue, std::optional<std::string_view> acceptLanguage,
                              Language configured)
{
    if (langValue) {
        if (const auto asked = languageOfTag(*langValue))
            return {*asked, true};
    }
    if (acceptLanguage) {
        if (const auto preferred = preferredLanguage(*acceptLanguage))
            return {*preferred, false};
    }
    return {configured, false};
}

} // namespace quellary::status
