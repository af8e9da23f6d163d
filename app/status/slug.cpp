#include "app/status/slug.h"

#include "text/percent_decoding.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace quellary::status {

namespace {

// What a character is in a slug: a separator, dropped, spelled in Latin letters, or kept as it is.
struct Spelling {
    enum Kind { Separator, Dropped, Latin, Kept } kind;
    std::string_view latin;
};

// U+00C0..U+017F: Latin letters with marks, as plain letters; "" is a separator (× and ÷).
constexpr std::array<std::string_view, 192> kLatinMarked{
    "a",  "a", "a", "a", "a", "a", "ae", "c",  "e", "e", "e", "e", "i", "i", "i", "i", // C0
    "d",  "n", "o", "o", "o", "o", "o",  "",   "o", "u", "u", "u", "u", "y", "th", "ss", // D0
    "a",  "a", "a", "a", "a", "a", "ae", "c",  "e", "e", "e", "e", "i", "i", "i", "i", // E0
    "d",  "n", "o", "o", "o", "o", "o",  "",   "o", "u", "u", "u", "u", "y", "th", "y", // F0
    "a",  "a", "a", "a", "a", "a", "c",  "c",  "c", "c", "c", "c", "c", "c", "d", "d", // 100
    "d",  "d", "e", "e", "e", "e", "e",  "e",  "e", "e", "e", "e", "g", "g", "g", "g", // 110
    "g",  "g", "g", "g", "h", "h", "h",  "h",  "i", "i", "i", "i", "i", "i", "i", "i", // 120
    "i",  "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l", // 130
    "l",  "l", "l", "n", "n", "n", "n",  "n",  "n", "n", "ng", "ng", "o", "o", "o", "o", // 140
    "o",  "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s", // 150
    "s",  "s", "t", "t", "t", "t", "t",  "t",  "u", "u", "u", "u", "u", "u", "u", "u", // 160
    "u",  "u", "u", "u", "w", "w", "y",  "y",  "y", "z", "z", "z", "z", "z", "z", "s", // 170
};

// U+0400..U+045F: Cyrillic, as Russian, Ukrainian, Belarusian, Serbian and Bulgarian names are
// usually spelled in Latin letters; the hard and soft signs are dropped.
constexpr std::array<std::string_view, 96> kCyrillic{
    "e", "yo", "dj", "g", "ye", "dz", "i", "yi", "j", "lj", "nj", "c", "k", "i", "u", "dz",       // 400
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",             // 410
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "-", "y", "-", "e", "yu", "ya",     // 420
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",             // 430
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "-", "y", "-", "e", "yu", "ya",     // 440
    "e", "yo", "dj", "g", "ye", "dz", "i", "yi", "j", "lj", "nj", "c", "k", "i", "u", "dz",       // 450
};

// U+0386..U+03CE: Greek; "" where no letter is.
constexpr std::array<std::string_view, 73> kGreek{
    "a", "",  "e", "i", "i", "",  "o", "",  "y", "o", "i",                                        // 386
    "a", "v", "g", "d", "e", "z", "i", "th", "i", "k", "l", "m", "n", "x", "o", "p", "r", "",   // 391
    "s", "t", "y", "f", "ch", "ps", "o", "i", "y",                                                // 3A3
    "a", "e", "i", "i", "y",                                                                      // 3AC
    "a", "v", "g", "d", "e", "z", "i", "th", "i", "k", "l", "m", "n", "x", "o", "p", "r", "s",  // 3B1
    "s", "t", "y", "f", "ch", "ps", "o", "i", "y", "o", "y", "o",                                 // 3C3
};

bool isSeparatorRange(char32_t c)
{
    return c < 0xC0                        // C1 controls, Latin-1 punctuation and signs
           || (c >= 0x2000 && c <= 0x2BFF) // punctuation, symbols, arrows, shapes
           || (c >= 0x2E00 && c <= 0x2E7F) // more punctuation
           || (c >= 0x3000 && c <= 0x303F) // CJK punctuation and the ideographic space
           || (c >= 0xE000 && c <= 0xF8FF) // private use
           || (c >= 0xFE10 && c <= 0xFE6F) // vertical and small forms
           || (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65) // full-width punctuation
           || (c >= 0xFFF0 && !(c >= 0x10000 && c < 0x1F000) && !(c >= 0x20000 && c < 0x40000));
    // the last: specials, non-characters, emoji, tags; the letters of the planes above are kept
}

Spelling spellingOf(char32_t c)
{
    if (c >= 0x300 && c <= 0x36F)
        return {Spelling::Dropped, {}}; // combining marks: "e" and U+0301 is "e"
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F))
        return {Spelling::Dropped, {}}; // joiners and variation selectors
    if (c >= 0xC0 && c <= 0x17F) {
        const std::string_view latin = kLatinMarked[c - 0xC0];
        return latin.empty() ? Spelling{Spelling::Separator, {}} : Spelling{Spelling::Latin, latin};
    }
    if (c >= 0x218 && c <= 0x21B)
        return {Spelling::Latin, c < 0x21A ? "s" : "t"}; // Romanian comma letters
    if (c >= 0x400 && c <= 0x45F) {
        const std::string_view latin = kCyrillic[c - 0x400];
        return latin == "-" ? Spelling{Spelling::Dropped, {}} : Spelling{Spelling::Latin, latin};
    }
    if (c >= 0x386 && c <= 0x3CE) {
        const std::string_view latin = kGreek[c - 0x386];
        return latin.empty() ? Spelling{Spelling::Separator, {}} : Spelling{Spelling::Latin, latin};
    }
    if (c >= 0xFF21 && c <= 0xFF3A)
        return {Spelling::Latin, std::string_view("abcdefghijklmnopqrstuvwxyz").substr(c - 0xFF21, 1)};
    if (c >= 0xFF41 && c <= 0xFF5A)
        return {Spelling::Latin, std::string_view("abcdefghijklmnopqrstuvwxyz").substr(c - 0xFF41, 1)};
    if (c >= 0xFF10 && c <= 0xFF19)
        return {Spelling::Latin, std::string_view("0123456789").substr(c - 0xFF10, 1)};
    if (isSeparatorRange(c))
        return {Spelling::Separator, {}};
    return {Spelling::Kept, {}}; // a letter of another script: kept (percent-encoded in addresses)
}

// The next character of text at i, or none for a byte that starts no well-formed sequence
// (i then moves one byte on).
std::optional<char32_t> nextCharacter(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return std::nullopt;
    }
    if (i + length > text.size()) {
        ++i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += length;
    return c;
}

// The slug as names were given theirs before letters beyond a-z were spelled: each of them one
// separator.
std::string asciiOnlySlugOf(std::string_view name)
{
    std::string slug;
    bool pendingDash = false;
    for (const char c : name) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (!((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))) {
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

// Base slugs made unique as they always were: a base belongs to its first name, repeats take the
// next free number, skipping any that another name has as its base; linear in the names.
std::vector<std::string> numbered(const std::vector<std::string>& bases)
{
    const std::unordered_set<std::string> taken(bases.begin(), bases.end());
    std::unordered_set<std::string> given;
    std::unordered_map<std::string, int> nextNumber;
    std::vector<std::string> slugs;
    slugs.reserve(bases.size());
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

} // namespace

std::string slugOf(std::string_view name)
{
    std::string slug;
    bool pendingDash = false;
    const auto add = [&](std::string_view piece) {
        if (pendingDash && !slug.empty())
            slug += '-';
        pendingDash = false;
        slug += piece;
    };
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))
                add(std::string_view(&lower, 1));
            else
                pendingDash = true;
            continue;
        }
        const std::size_t start = i;
        const std::optional<char32_t> character = nextCharacter(name, i);
        if (!character) {
            pendingDash = true;
            continue;
        }
        const Spelling spelling = spellingOf(*character);
        switch (spelling.kind) {
        case Spelling::Separator: pendingDash = true; break;
        case Spelling::Dropped: break;
        case Spelling::Latin: add(spelling.latin); break;
        case Spelling::Kept: add(name.substr(start, i - start)); break;
        }
    }
    return slug.empty() ? std::string("server") : slug;
}

std::string slugInPath(std::string_view segment)
{
    return percentDecoded(segment).value_or(std::string());
}

bool isValidSlug(std::string_view slug)
{
    if (slug.empty() || slug.size() > 100 || slug.front() == '-' || slug.back() == '-')
        return false;
    for (std::size_t i = 0; i < slug.size(); ++i) {
        const char c = slug[i];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed || (c == '-' && slug[i + 1] == '-'))
            return false;
    }
    return true;
}

std::vector<std::string> uniqueSlugs(const std::vector<std::string>& names)
{
    std::vector<SlugWish> wishes;
    wishes.reserve(names.size());
    for (const std::string& name : names)
        wishes.push_back({{name, {}, {}}, {}});
    return settleSlugs(wishes, {}).slugs;
}

SlugSettlement settleSlugs(const std::vector<SlugWish>& wishes, const std::vector<SlugRecord>& records)
{
    const std::size_t count = wishes.size();
    SlugSettlement settled;
    settled.slugs.assign(count, {});
    std::unordered_set<std::string> given;
    const auto give = [&](std::size_t i, const std::string& slug) {
        settled.slugs[i] = slug;
        given.insert(slug);
    };

    // What history remembers: each slug's server, if it knows it.
    std::unordered_map<std::string, const SlugOwner*> ownerOf;
    std::unordered_map<std::string, std::vector<const SlugRecord*>> byFullOwner, byNameAndGroup;
    const auto fullKey = [](const SlugOwner& o) { return o.name + '\n' + o.group + '\n' + o.host; };
    const auto nameGroupKey = [](const SlugOwner& o) { return o.name + '\n' + o.group; };
    for (const SlugRecord& record : records) {
        ownerOf[record.slug] = record.owner ? &*record.owner : nullptr;
        if (record.owner) {
            byFullOwner[fullKey(*record.owner)].push_back(&record);
            byNameAndGroup[nameGroupKey(*record.owner)].push_back(&record);
        }
    }

    // First the slugs chosen in the configuration, then those that history gives back to the very
    // server (its name, group and host), then to a server of that name and group whose host moved.
    for (std::size_t i = 0; i < count; ++i)
        if (!wishes[i].chosen.empty())
            give(i, wishes[i].chosen);
    const auto reclaim = [&](auto& index, auto key) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!settled.slugs[i].empty())
                continue;
            const auto found = index.find(key(wishes[i].owner));
            if (found == index.end())
                continue;
            for (const SlugRecord* record : found->second)
                if (!given.count(record->slug)) {
                    give(i, record->slug);
                    break;
                }
        }
    };
    reclaim(byFullOwner, fullKey);
    reclaim(byNameAndGroup, nameGroupKey);

    // History from before owners were kept: each server takes back the slug that the earlier way
    // (letters beyond a-z made "-", numbered over the whole list) gave it in this list, so that the
    // first start after an upgrade shows every server the history it showed before.
    {
        std::vector<std::string> oldBases;
        oldBases.reserve(count);
        for (const SlugWish& wish : wishes)
            oldBases.push_back(asciiOnlySlugOf(wish.owner.name));
        const std::vector<std::string> oldSlugs = numbered(oldBases);
        for (std::size_t i = 0; i < count; ++i) {
            if (!settled.slugs[i].empty() || given.count(oldSlugs[i]))
                continue;
            const auto found = ownerOf.find(oldSlugs[i]);
            if (found != ownerOf.end() && !found->second)
                give(i, oldSlugs[i]);
        }
    }

    // The rest from their names: a base slug belongs to the first name that has it, repeats take
    // the next free number (counted on from the last one given, so that many repeats stay cheap).
    // A slug that history keeps for another server is never given: its history stays its own.
    std::vector<std::string> bases(count);
    std::unordered_set<std::string> allBases;
    for (std::size_t i = 0; i < count; ++i)
        if (settled.slugs[i].empty()) {
            bases[i] = slugOf(wishes[i].owner.name);
            allBases.insert(bases[i]);
        }
    const auto keptForAnother = [&](const std::string& slug, const SlugOwner& owner) {
        const auto found = ownerOf.find(slug);
        return found != ownerOf.end() && found->second &&
               nameGroupKey(*found->second) != nameGroupKey(owner);
    };
    std::unordered_map<std::string, int> nextNumber;
    for (std::size_t i = 0; i < count; ++i) {
        if (!settled.slugs[i].empty())
            continue;
        const std::string& base = bases[i];
        std::string slug = base;
        if (given.count(slug) || keptForAnother(slug, wishes[i].owner)) {
            int& n = nextNumber.try_emplace(base, 2).first->second;
            for (;; ++n) {
                slug = base + "-" + std::to_string(n);
                if (!given.count(slug) && !allBases.count(slug) && !keptForAnother(slug, wishes[i].owner))
                    break;
            }
            ++n;
        }
        give(i, slug);
    }

    // What history is to remember from now on.
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = ownerOf.find(settled.slugs[i]);
        const SlugOwner& owner = wishes[i].owner;
        if (found == ownerOf.end() || !found->second || fullKey(*found->second) != fullKey(owner))
            settled.changed.push_back({settled.slugs[i], owner});
    }
    return settled;
}

} // namespace quellary::status
