#pragma once

#include "app/status/language/language.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace quellary::status {

// Marks an English text kept in a table for the catalogs, to be given to Texts::tr where it is
// shown: the text itself.
constexpr const char* translatable(const char* english)
{
    return english;
}

// An English text with its plural, kept in a table for the catalogs: given to Texts::trn.
struct PluralText {
    const char* singular;
    const char* plural;
};
constexpr PluralText translatablePlural(const char* singular, const char* plural)
{
    return {singular, plural};
}

class MessageCatalog;

// The texts of the pages in one language, from its gettext catalog (catalogs/*.po, compiled
// into the program): every text the pages show goes through tr or trn, written in English, so
// that English needs no catalog and a text a catalog lacks is shown in English. Cheap to copy.
class Texts {
public:
    Texts() = default; // English
    // keptInLinks: the page was asked for with ?lang=, which its own links then keep. configured:
    // the language a visitor who asks for none gets.
    explicit Texts(Language language, bool keptInLinks = false, Language configured = Language::English);

    Language language() const { return m_language; }
    std::string_view tag() const { return languageTag(m_language); }
    bool keptInLinks() const { return m_keptInLinks; }

    // english in this language.
    const char* tr(const char* english) const;
    // english in this language, its {1}, {2}, … replaced by values (a translation may reorder them).
    std::string tr(const char* english, std::initializer_list<std::string_view> values) const;
    // The form for count: singular or plural in English; a language's catalog has its own forms
    // (Russian has three).
    const char* trn(const char* singular, const char* plural, long long count) const;
    std::string trn(const char* singular, const char* plural, long long count,
                    std::initializer_list<std::string_view> values) const;
    std::string trn(PluralText text, long long count, std::initializer_list<std::string_view> values) const
    {
        return trn(text.singular, text.plural, count, values);
    }

    // target ("/server/aden", "/?page=2") with lang=… added when the links keep the language.
    std::string link(std::string_view target) const;
    // target with lang=… unless this language is the configured one: for links that programs
    // follow without asking for a language (a feed reader's), so that they get this page's.
    std::string pinnedLink(std::string_view target) const;
    // target with lang=… for language, whatever this page's links keep: the switcher's links.
    static std::string linkIn(std::string_view target, Language language);

private:
    Language m_language = Language::English;
    bool m_keptInLinks = false;
    Language m_configured = Language::English;
    const MessageCatalog* m_catalog = nullptr;
};

// pattern with {1}, {2}, … replaced by values; other braces left as they are.
std::string filledIn(std::string_view pattern, std::initializer_list<std::string_view> values);

} // namespace quellary::status
