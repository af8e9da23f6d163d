#include "serverlist/profile_value.h"

#include <algorithm>
#include <cstring>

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

// The profile functions take and give values as C strings, which end at a zero byte.
std::string_view asCString(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace

std::string_view decodeProfileValue(std::string_view rawValue)
{
    const std::string_view value = asCString(rawValue);
    return isQuotedPair(value) ? value.substr(1, value.size() - 2) : value;
}

std::string storableProfileValue(std::string_view value)
{
    std::string text(asCString(value));
    // Most values hold neither; memchr finds that out without a test per byte.
    if (std::memchr(text.data(), '\r', text.size()) || std::memchr(text.data(), '\n', text.size())) {
        std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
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
