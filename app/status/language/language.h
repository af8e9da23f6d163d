#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quellary::status {

// The languages the pages, badges and error pages are written in. The window, the companion and
// the logs stay English.
enum class Language { English, Russian, PortugueseBrazil, Spanish };
inline constexpr std::array<Language, 4> kLanguages{Language::English, Language::Russian,
                                                    Language::PortugueseBrazil, Language::Spanish};

// The language's tag as <html lang> and ?lang= write it: "en", "ru", "pt-BR", "es".
std::string_view languageTag(Language language);

// The language's name in itself, for the switcher: "English", "Русский", "Português", "Español".
std::string_view languageName(Language language);

// The language a tag asks for, letters in either case, by its first part: "ru-RU" is Russian,
// "pt" and "pt-PT" the Portuguese of Brazil, "es-419" Spanish, "en-GB" English. None for another
// language or a text that is not a tag.
std::optional<Language> languageOfTag(std::string_view tag);

// The language an Accept-Language header prefers among these: the highest q-value ("ru;q=0.8"),
// the first of equal ones; q=0 refuses a language. None when it names none of them.
std::optional<Language> preferredLanguage(std::string_view acceptLanguage);

// The language a page is drawn in, and whether its links keep it (?lang= asked for it).
struct LanguageChoice {
    Language language = Language::English;
    bool fromQuery = false;
};

// ?lang= first (a value that names none of the languages is passed over), then Accept-Language,
// then the configured language.
LanguageChoice chooseLanguage(std::optional<std::string_view> langValue, std::optional<std::string_view> acceptLanguage,
                              Language configured);

} // namespace quellary::status
