/*
 * Looks up English texts in the catalog of a page's language and falls back to the English
 * whenever no translation is found. A Texts only points to its MessageCatalog, which belongs to a
 * static array built on the first request for a language other than English and kept until the
 * program ends. The overloads that take values translate the pattern first and fill in its markers
 * afterwards, so the markers must survive translation. The link methods decide whether a target
 * needs the language and leave the appending to linkIn.
 */
#include "app/status/language/texts.h"

#include "app/status/language/compiled_catalogs.h"

#include <boost/locale/gnu_gettext.hpp>

#include <array>
#include <climits>
#include <locale>
#include <memory>

namespace quellary::status {

// One language's catalog as Boost.Locale reads it: from the .mo bytes compiled into the
// program, so that neither a system locale nor a file at run time is needed.
class MessageCatalog {
public:
    explicit MessageCatalog(Language language)
    {
        const std::string_view tag = languageTag(language);
        boost::locale::gnu_gettext::messages_info info;
        // Boost.Locale wants language and country apart: "pt-BR" becomes "pt" and "BR". A tag
        // without a dash is taken whole as the language, and the country stays empty.
        const std::size_t dash = tag.find('-');
        info.language = std::string(tag.substr(0, dash));
        if (dash != std::string_view::npos)
            info.country = std::string(tag.substr(dash + 1));
        info.encoding = "UTF-8";
        info.domains.emplace_back("quellary-status");
        info.paths.emplace_back("catalogs");
        // Asked for "catalogs/pt_BR/LC_MESSAGES/quellary-status.mo", then "catalogs/pt/…": the
        // catalog of the folder's name, or nothing.
        info.callback = [](const std::string& fileName, const std::string&) {
            // Cuts out what stands between the first two slashes: in
            // "catalogs/pt_BR/LC_MESSAGES/…" from is 9 and the next slash is at 14, which leaves
            // "pt_BR".
            const std::size_t from = fileName.find('/') + 1;
            const std::string_view bytes = compiledCatalog(fileName.substr(from, fileName.find('/', from) - from));
            return std::vector<char>(bytes.begin(), bytes.end());
        };
        // A facet is owned by the locale that holds it.
        if (auto* format = boost::locale::gnu_gettext::create_messages_facet<char>(info)) {
            m_locale = std::locale(std::locale::classic(), format);
            m_format = format;
            m_domain = format->domain("quellary-status");
        }
    }

    const char* find(const char* english) const
    {
        return m_format ? m_format->get(m_domain, nullptr, english) : nullptr;
    }

    // Gives null when there is no translation, so that the caller picks the English form. A count
    // that is negative or too large for an int is replaced by a number with the same last six
    // digits: 3000000021 becomes 1000021. The added million keeps 3000000001 from being taken for
    // 1 itself.
    const char* find(const char* singular, long long count) const
    {
        if (!m_format)
            return nullptr;
        // The plural rules look at the last digits only.
        const int n = count >= 0 && count <= INT_MAX ? static_cast<int>(count)
                                                     : static_cast<int>(1000000 + (count < 0 ? -count : count) % 1000000);
        return m_format->get(m_domain, nullptr, singular, n);
    }

private:
    // Owns the facet that m_format points to, so it has to live as long as that pointer is used.
    std::locale m_locale;
    const boost::locale::message_format<char>* m_format = nullptr;
    int m_domain = 0;
};

namespace {

const MessageCatalog* catalogOf(Language language)
{
    if (language == Language::English)
        return nullptr;
    // Built once, even when several threads ask first at the same moment; the others wait until
    // all catalogs are read.
    static const std::array<std::unique_ptr<MessageCatalog>, kLanguages.size()> catalogs = [] {
        std::array<std::unique_ptr<MessageCatalog>, kLanguages.size()> read;
        // Slot 0 stays null for English. The slots are filled by position in kLanguages but read
        // by the enum's value, so both must keep the same order.
        for (std::size_t i = 1; i < kLanguages.size(); ++i)
            read[i] = std::make_unique<MessageCatalog>(kLanguages[i]);
        return read;
    }();
    return catalogs[static_cast<std::size_t>(language)].get();
}

} // namespace

Texts::Texts(Language language, bool keptInLinks, Language configured)
    : m_language(language)
    , m_keptInLinks(keptInLinks)
    , m_configured(configured)
    , m_catalog(catalogOf(language))
{
}

const char* Texts::tr(const char* english) const
{
    if (m_catalog) {
        if (const char* translated = m_catalog->find(english))
            return translated;
    }
    return english;
}

std::string Texts::tr(const char* english, std::initializer_list<std::string_view> values) const
{
    return filledIn(tr(english), values);
}

const char* Texts::trn(const char* singular, const char* plural, long long count) const
{
    if (m_catalog) {
        if (const char* translated = m_catalog->find(singular, count))
            return translated;
    }
    // The English rule also serves a text that the catalog lacks: 1 takes the singular, 0 and
    // negative counts the plural.
    return count == 1 ? singular : plural;
}

std::string Texts::trn(const char* singular, const char* plural, long long count,
                       std::initializer_list<std::string_view> values) const
{
    return filledIn(trn(singular, plural, count), values);
}

std::string Texts::link(std::string_view target) const
{
    return m_keptInLinks ? linkIn(target, m_language) : std::string(target);
}

std::string Texts::pinnedLink(std::string_view target) const
{
    return m_keptInLinks || m_language != m_configured ? linkIn(target, m_language) : std::string(target);
}

std::string Texts::linkIn(std::string_view target, Language language)
{
    std::string linked(target);
    // "/?page=2" goes on with "&lang=", "/server/aden" with "?lang=". A lang already in target is
    // not replaced.
    linked += target.find('?') == std::string_view::npos ? "?lang=" : "&lang=";
    linked += languageTag(language);
    return linked;
}

std::string filledIn(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    std::string text;
    text.reserve(pattern.size() + 16);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only {1} to {9} are markers. One without a value, such as {3} with two values, is copied
        // as it stands, and inserted values are not searched for markers again.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
            pattern[i + 2] == '}') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (index < values.size()) {
                text += values.begin()[index];
                i += 2;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

} // namespace quellary::status
