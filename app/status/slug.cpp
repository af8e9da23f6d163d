#include "app/status/slug.h"

#include <unordered_map>
#include <unordered_set>

namespace quellary::status {

std::string slugOf(std::string_view name)
{
    std::string slug;
    bool pendingDash = false;
    for (const char c : name) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (!kept) {
            pendingDash = true;
            continue;
        }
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
    bases.reserve(names.size());
    std::unordered_set<std::string> taken;
    for (const std::string& name : names) {
        bases.push_back(slugOf(name));
        taken.insert(bases.back());
    }
    // A base slug belongs to its first name; later repeats take the next free number, counted
    // on from the last one given for that base, so that many repeats cost no more than a few.
    std::unordered_set<std::string> given;
    std::unordered_map<std::string, int> nextNumber;
    std::vector<std::string> slugs;
    slugs.reserve(names.size());
    for (const std::string& base : bases) {
        std::string slug = base;
        if (given.count(slug)) {
            int& n = nextNumber.try_emplace(base, 2).first->second;
            for (;; ++n) {
                slug = base + "-" + std::to_string(n);
                if (!given.count(slug) && !taken.count(slug))
                    break;
            }
            ++n;
        }
        given.insert(slug);
        slugs.push_back(std::move(slug));
    }
    return slugs;
}

} // namespace quellary::status
