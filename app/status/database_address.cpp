/*
 * Tells PostgreSQL addresses from file names, and takes the password out of addresses and error
 * messages before people see them. URIs are cut up here as text, so that the rest stays as it was
 * written; keyword/value strings go through libpq's own parser and are put together again from its
 * options. Hiding a password in a message works the other way round: its spellings are gathered
 * from the address, then replaced wherever the message holds them.
 */
#include "app/status/database_address.h"

#include "text/percent_decoding.h"

#include <libpq-fe.h>

#include <cctype>
#include <memory>
#include <vector>

namespace quellary::status {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool isUri(const std::string& database)
{
    return startsWith(database, "postgresql://") || startsWith(database, "postgres://");
}

// libpq's own reading of a keyword/value string; none when it is not one.
std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> keywordsOf(const std::string& database)
{
    // libpq allocates both results. The error text is freed at once, since callers only ask
    // whether parsing worked; the options are freed by the returned pointer, which is null when
    // parsing failed.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(database.c_str(), &error);
    PQfreemem(error);
    return {options, PQconninfoFree};
}

// A keyword/value value as libpq reads it back: quoted when it holds blanks or quotes.
std::string quotedValue(const std::string& value)
{
    // An empty value needs quotes too, or libpq would take the next word as the value. A value
    // such as it's becomes 'it\'s'.
    bool plain = !value.empty();
    for (const char c : value)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '\'' || c == '\\')
            plain = false;
    if (plain)
        return value;
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

std::string uriWithoutPassword(const std::string& uri)
{
    // Counts on "://" being there, which isUri has checked.
    const std::size_t authorityStart = uri.find("://") + 3;
    std::size_t authorityEnd = uri.find_first_of("/?", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = uri.size();
    std::string authority = uri.substr(authorityStart, authorityEnd - authorityStart);
    // The last @ ends the user part, and the first colon before it starts the password: in
    // bob:abc@host:5432 the four characters ":abc" go, leaving bob@host:5432. Comparing the
    // positions keeps a port's colon when there is no password.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::size_t colon = authority.find(':');
        if (colon < at)
            authority.erase(colon, at - colon);
    }
    std::string rest = uri.substr(authorityEnd);
    const std::size_t question = rest.find('?');
    if (question != std::string::npos) {
        std::string query;
        std::size_t from = question + 1;
        // Rebuilds the query without its password items: ?password=x&sslmode=require becomes
        // ?sslmode=require, and the question mark goes too when nothing is left. Keys are compared
        // decoded, because libpq also accepts them percent-encoded.
        while (from <= rest.size()) {
            std::size_t end = rest.find('&', from);
            if (end == std::string::npos)
                end = rest.size();
            const std::string item = rest.substr(from, end - from);
            const std::string key = item.substr(0, item.find('='));
            if (percentDecoded(key).value_or(key) != "password")
                query += (query.empty() ? "" : "&") + item;
            from = end + 1;
        }
        rest = rest.substr(0, question) + (query.empty() ? "" : "?" + query);
    }
    return uri.substr(0, authorityStart) + authority + rest;
}

} // namespace

bool isPostgresAddress(const std::string& database)
{
    if (isUri(database))
        return true;
    // A keyword first, then "=": what a file name hardly ever is.
    std::size_t at = 0;
    // "host = db" passes this scan, while "history.db" stops at the dot. A file named "a=b.db"
    // passes it too, but libpq knows no keyword "a" and refuses it, so it remains a file.
    while (at < database.size() && (std::isalnum(static_cast<unsigned char>(database[at])) || database[at] == '_'))
        ++at;
    while (at < database.size() && database[at] == ' ')
        ++at;
    return at > 0 && at < database.size() && database[at] == '=' && keywordsOf(database) != nullptr;
}

std::string databaseForPeople(const std::string& database)
{
    if (isUri(database))
        return uriWithoutPassword(database);
    if (!isPostgresAddress(database))
        return database;
    std::string shown;
    const auto options = keywordsOf(database);
    // The list ends at an option without a keyword. Options come in libpq's order, not as written,
    // and those without a value are left out.
    for (const PQconninfoOption* option = options.get(); option && option->keyword; ++option) {
        if (!option->val || std::string(option->keyword) == "password")
            continue;
        shown += (shown.empty() ? "" : " ") + std::string(option->keyword) + "=" + quotedValue(option->val);
    }
    return shown;
}

std::string withoutPassword(const std::string& database, std::string message)
{
    std::vector<std::string> secrets;
    if (isUri(database)) {
        // As written in the URI's user part, and as libpq reads it.
        const std::size_t start = database.find("://") + 3;
        // Searches backwards from the end of the authority, so an @ in the path or query is not
        // taken for the end of the user part.
        const std::size_t at = database.rfind('@', database.find_first_of("/?", start));
        const std::size_t colon = database.find(':', start);
        if (at != std::string::npos && at > start && colon < at) {
            // An error may quote either spelling: for p%40ss both that and p@ss are looked for.
            const std::string written = database.substr(colon + 1, at - colon - 1);
            secrets.push_back(written);
            secrets.push_back(percentDecoded(written).value_or(written));
        }
    }
    if (const auto options = keywordsOf(database))
        for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
            if (option->val && std::string(option->keyword) == "password")
                secrets.push_back(option->val);
    for (const std::string& secret : secrets) {
        // An empty text is found at the start of any message, so replacing it would never end.
        if (secret.empty())
            continue;
        for (std::size_t found; (found = message.find(secret)) != std::string::npos;)
            message.replace(found, secret.size(), "(password)");
    }
    return message;
}

} // namespace quellary::status
