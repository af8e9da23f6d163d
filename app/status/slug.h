#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellary::status {

// A name as it appears in addresses: lower-cased, letters with marks, Cyrillic and Greek spelled
// in Latin letters, letters of other scripts kept as they are (percent-encoded in addresses),
// each run of anything else made one "-", trimmed of "-". A name with nothing left gives "server".
// Names of plain Latin letters keep the slugs they always had: history is stored under them.
std::string slugOf(std::string_view name);

// The slug that a path segment of an address names: percent-escapes decoded ("%E6%9D%B1" is
// "東"); empty, which no server has, for a malformed escape.
std::string slugInPath(std::string_view segment);

// Whether slug may be chosen in the configuration: 1 to 100 of a-z, 0-9 and single "-" inside.
bool isValidSlug(std::string_view slug);

// The slugs of names in order, each unique: a repeat of an earlier slug gets "-2", "-3"...
// (skipping any that another name already gives). In time linear in the number of names.
std::vector<std::string> uniqueSlugs(const std::vector<std::string>& names);

// The server that a slug's history belongs to.
struct SlugOwner {
    std::string name;
    std::string group;
    std::string host;
};

// A server of the configuration, and the slug chosen for it there (empty: none).
struct SlugWish {
    SlugOwner owner;
    std::string chosen;
};

// A slug that history holds, and whose it is; none for history from before owners were kept.
struct SlugRecord {
    std::string slug;
    std::optional<SlugOwner> owner;
};

struct SlugSettlement {
    std::vector<std::string> slugs;  // one per wish, in order, each unique
    std::vector<SlugRecord> changed; // slugs whose owner history is to remember from now on
};

// Gives each server its slug, so that a server keeps its history whatever the other servers are
// and in whatever order: a chosen slug first; then the slug history holds for the same server
// (name, group and host; or name and group when the host moved); then the slug the earlier way
// (before letters beyond a-z were spelled) gave it in this list, when history holds it from before
// owners were kept; then one from its name, as uniqueSlugs numbers them, skipping every slug whose
// history belongs to another server.
SlugSettlement settleSlugs(const std::vector<SlugWish>& wishes, const std::vector<SlugRecord>& records);

} // namespace quellary::status
