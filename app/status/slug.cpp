/*
 * Makes address slugs from names and keeps them unique within a list, where the order of names
 * decides who gets the plain slug.
 */
#include "app/status/slug.h"

#include <set>

namespace quellary::status {

std::string slugOf(std::string_view name)
{
    std::string slug;
    bool pendingDash = false;
    for (const char c : name) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        // Works on bytes, so a letter outside ASCII counts as a separator: "Zürich" gives
        // "z-rich".
        const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (!kept) {
            pendingDash = true;
            continue;
        }
        // The dash waits for the next kept character, so runs at either end leave none.
        if (pendingDash && !slug.empty())
            slug += '-';
        pendingDash = false;
        slug += lower;
    }
    return slug.empty() ? std::string("server") : slug;
}

std::vector<std::string> uniqueSlugs(const std::vector<std::string>& names)
{
    std::vector<std::string> bases;
    std::set<std::string> taken;
    for (const std::string& name : names) {
        bases.push_back(slugOf(name));
        taken.insert(bases.back());
    }
    // A base slug belongs to its first name; later repeats take the next free number.
    std::set<std::string> given;
    std::vector<std::string> slugs;
    for (const std::string& base : bases) {
        std::string slug = base;
        if (given.count(slug)) {
            for (int n = 2;; ++n) {
                slug = base + "-" + std::to_string(n);
                // Names "A", "A", "A-2" give "a", "a-3", "a-2": the second skips "a-2", which the
                // third name gives by itself.
                if (!given.count(slug) && !taken.count(slug))
                    break;
            }
        }
        given.insert(slug);
        slugs.push_back(slug);
    }
    return slugs;
}

} // namespace quellary::status
