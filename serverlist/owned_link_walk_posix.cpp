/*
 * Walks a path one part at a time on O_PATH descriptors, so that each symbolic link is seen and
 * judged here instead of being followed by the system. openFollowing and followLink call each
 * other for links among the folders, while placeIn deals with a link in the file's own place. One
 * LinkBudget passes by reference through a whole look-up and so bounds that recursion. Failures
 * come back as an empty optional or false, with the reason left in errno.
 */
#include "serverlist/owned_link_walk_posix.h"

#include <cerrno>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace quellary {

Descriptor::~Descriptor()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

// The source is left at -1, so only one of the two objects closes the descriptor.
Descriptor::Descriptor(Descriptor&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

namespace {

constexpr int kMostLinks = 40; // as the system's own limit on a chain of links
// With O_PATH, O_NOFOLLOW opens a link itself instead of failing with ELOOP, so fstat can then
// tell a link from a file or folder.
constexpr int kPathOnly = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// How many links one look-up may still follow.
struct LinkBudget {
    int left = kMostLinks;

    bool take()
    {
        // Forty calls succeed; the 41st finds left at 0 and fails with ELOOP, which also ends
        // links that point at each other.
        if (left-- > 0) {
            return true;
        }
        errno = ELOOP;
        return false;
    }
};

// With effective user 0, a link owned by 1000 is followed to a file owned by 1000 but refused to
// one owned by 0. A link owned by 0 is followed to either.
bool mayFollow(const struct stat& link, const struct stat& target)
{
    return link.st_uid == ::geteuid() || link.st_uid == target.st_uid;
}

Descriptor openFolderPath(int base, std::string_view name)
{
    return Descriptor(::openat(base, std::string(name).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The text of the link open (O_PATH | O_NOFOLLOW) as link; none, errno set, on failure.
std::optional<std::filesystem::path> linkText(const Descriptor& link)
{
    std::string text(256, '\0');
    for (;;) {
        // The empty name makes readlinkat read the very link that is open, so a link swapped in
        // under the same name meanwhile cannot change the answer.
        const ssize_t length = ::readlinkat(link.get(), "", text.data(), text.size());
        if (length < 0) {
            return std::nullopt;
        }
        // readlinkat cuts a long text short without an error. A length equal to the buffer may
        // therefore be a cut text, and is read again with twice the room.
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return std::filesystem::path(text);
        }
        text.resize(text.size() * 2);
    }
}

std::optional<Descriptor> openFollowing(int base, const std::filesystem::path& path, LinkBudget& budget);

// What the link open as link, in folder, leads to, when the rule lets it be followed.
std::optional<Descriptor> followLink(int folder, const Descriptor& link, const struct stat& linkStatus,
                                     LinkBudget& budget)
{
    if (!budget.take()) {
        return std::nullopt;
    }
    const auto text = linkText(link);
    if (!text) {
        return std::nullopt;
    }
    // A relative link text counts from the folder that holds the link, not from the working
    // directory. Links inside that text go through the same checks and spend the same budget.
    auto target = openFollowing(folder, *text, budget);
    struct stat targetStatus { };
    if (!target || ::fstat(target->get(), &targetStatus) != 0) {
        return std::nullopt;
    }
    // The target here is where the whole chain ends, so each link in a chain is compared with the
    // final owner.
    if (!mayFollow(linkStatus, targetStatus)) {
        errno = EACCES;
        return std::nullopt;
    }
    return target;
}

// Opens (O_PATH) what path names, relative to the folder base when it is relative, following
// links by the rule; the last part too.
std::optional<Descriptor> openFollowing(int base, const std::filesystem::path& path, LinkBudget& budget)
{
    // Opening "." gives the walk a descriptor of its own, leaving base to the caller. An empty
    // path thus yields base itself, as for a bare file name whose parent_path is empty.
    Descriptor current = path.is_absolute() ? Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC))
                                            : openFolderPath(base, ".");
    if (!current) {
        return std::nullopt;
    }
    for (const auto& part : path.relative_path()) {
        const std::string name = part.native();
        // A trailing slash shows up as an empty last part. A ".." is not skipped: it is opened
        // from the folder reached so far, so after a link it means the parent of the link's
        // target.
        if (name.empty() || name == ".") {
            continue;
        }
        Descriptor next(::openat(current.get(), name.c_str(), kPathOnly));
        struct stat status { };
        if (!next || ::fstat(next.get(), &status) != 0) {
            return std::nullopt;
        }
        if (S_ISLNK(status.st_mode)) {
            auto target = followLink(current.get(), next, status, budget);
            if (!target) {
                return std::nullopt;
            }
            next = std::move(*target);
        }
        // The assignment closes the previous folder, so a deep path does not pile up open
        // descriptors.
        current = std::move(next);
    }
    return current;
}

bool isPlainName(const std::filesystem::path& name)
{
    return !name.empty() && name != "." && name != "..";
}

// The place of name in folder. Reached through a link, a missing file is a dangling link.
std::optional<FilePlace> placeIn(Descriptor folder, std::string name, bool throughLink, LinkBudget& budget)
{
    Descriptor entry(::openat(folder.get(), name.c_str(), kPathOnly));
    if (!entry) {
        // Only a name that was asked for directly may be missing, as a save then creates it. Every
        // place found through a link therefore has a status.
        if (errno != ENOENT || throughLink) {
            return std::nullopt;
        }
        return FilePlace{std::move(folder), std::move(name), std::nullopt};
    }
    struct stat status { };
    if (::fstat(entry.get(), &status) != 0) {
        return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) {
        return FilePlace{std::move(folder), std::move(name), status};
    }

    if (!budget.take()) {
        return std::nullopt;
    }
    const auto text = linkText(entry);
    if (!text) {
        return std::nullopt;
    }
    // A text ending in a slash, "." or ".." can only name a folder, so there is no file name to
    // hand on.
    if (!isPlainName(text->filename())) {
        errno = EISDIR;
        return std::nullopt;
    }
    auto targetFolder = openFollowing(folder.get(), text->parent_path(), budget);
    if (!targetFolder) {
        return std::nullopt;
    }
    // The recursion resolves a chain of links down to a place that is no link; its folder and name
    // replace those of the link.
    auto place = placeIn(std::move(*targetFolder), text->filename().native(), true, budget);
    if (!place) {
        return std::nullopt;
    }
    // Reading the status is valid because the call above passed throughLink as true, which rules
    // out a place without one.
    if (!mayFollow(status, *place->status)) {
        errno = EACCES;
        return std::nullopt;
    }
    return place;
}

} // namespace

std::optional<FilePlace> findFilePlace(const std::filesystem::path& file)
{
    if (!isPlainName(file.filename())) {
        errno = EISDIR;
        return std::nullopt;
    }
    LinkBudget budget;
    auto folder = openFollowing(AT_FDCWD, file.parent_path(), budget);
    if (!folder) {
        return std::nullopt;
    }
    return placeIn(std::move(*folder), file.filename().native(), false, budget);
}

// Works upwards until a folder opens, then creates on the way back. For "x/y/z" with only x
// present, the calls for x/y/z and x/y fail with ENOENT, x opens, and y and then z are made. A
// relative path ends at the empty path, which opens the working directory.
bool createFoldersFollowingOwnedLinks(const std::filesystem::path& folder)
{
    LinkBudget budget;
    if (openFollowing(AT_FDCWD, folder, budget)) {
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    const std::filesystem::path name = folder.filename();
    if (!isPlainName(name)) {
        return false;
    }
    if (!createFoldersFollowingOwnedLinks(folder.parent_path())) {
        return false;
    }
    // The parent is walked again with a full budget, and its open descriptor ties mkdirat to the
    // folder that passed the link checks.
    LinkBudget parentBudget;
    const auto parent = openFollowing(AT_FDCWD, folder.parent_path(), parentBudget);
    if (!parent) {
        return false;
    }
    // mkdirat never follows a link in the new folder's place.
    return ::mkdirat(parent->get(), name.c_str(), 0777) == 0 || errno == EEXIST;
}

} // namespace quellary
