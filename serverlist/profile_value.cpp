#include "serverlist/profile_value.h"

namespace quellary {

namespace {

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isQuotedPair(std::string_view text)
{
    return text.size() >= 2 && isQuote(text.front()) && text.back() == text.front();
}

} // namespace

std::string_view decodeProfileValue(std::string_view rawValue)
{
    return isQuotedPair(rawValue) ? rawValue.substr(1, rawValue.size() - 2) : rawValue;
}

std::string storableProfileValue(std::string_view value)
{
    std::string text(value);
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

std::string encodeProfileValue(std::string_view storableValue)
{
    const bool changedByReader = !storableValue.empty() &&
        (isBlank(storableValue.front()) || isBlank(storableValue.back()) || isQuotedPair(storableValue));
    if (!changedByReader) {
        return std::string(storableValue);
    }
    std::string quoted;
    quoted.reserve(storableValue.size() + 2);
    quoted += '"';
    quoted += storableValue;
    quoted += '"';
    return quoted;
}

} // namespace quellary
