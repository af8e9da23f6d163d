/*
 * Completes what is typed into the host box from its items. completeTyped builds the prefix the
 * field would hold after the key, firstItemStartingWith scans the items from the top for it, and
 * the rest of the match comes back selected.
 */
#include "app/window/completion.h"

#include "text/letter_case.h"

#include <algorithm>

namespace quellary {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // The length test must come first, because std::equal reads prefix.size() characters from
    // text. An empty prefix matches every text.
    return text.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), text.begin(),
                   [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

} // namespace

std::optional<std::size_t> firstItemStartingWith(const std::vector<std::string>& items,
                                                 std::string_view prefix)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (startsWithIgnoringCase(items[i], prefix))
            return i;
    }
    return std::nullopt;
}

std::optional<Completion> completeTyped(const std::vector<std::string>& items, const TypingField& field,
                                        std::string_view typed)
{
    const bool selected = field.selectionLength > 0 && field.selectionStart <= field.text.size();
    // Text from the selection onward is dropped: "local" selected from offset 2, with "g" typed,
    // gives "log".
    std::string prefix = selected ? field.text.substr(0, field.selectionStart) : field.text;
    prefix += typed;
    const std::optional<std::size_t> item = firstItemStartingWith(items, prefix);
    if (!item)
        return std::nullopt;

    Completion completion;
    completion.item = *item;
    // Both offsets are taken before prefix is moved from. With "log" and the item "Login1", the
    // selection starts at 3, is 3 long, and the text becomes "login1".
    completion.selectionStart = prefix.size();
    completion.selectionLength = items[*item].size() - prefix.size();
    completion.text = std::move(prefix) + items[*item].substr(completion.selectionStart);
    return completion;
}

} // namespace quellary
