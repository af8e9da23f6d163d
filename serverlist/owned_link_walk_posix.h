#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace quellary {

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_descriptor; }
    explicit operator bool() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

// Where a file is, or is to be made: its folder, held open, and its name there, which is no
// link. A save works on the folder's descriptor and the name (openat, renameat), so that a link
// put in the file's place, or in place of one of its folders, after the place was found is
// never followed.
struct FilePlace {
    Descriptor folder;                 // opened with O_PATH; usable as the folder of *at calls
    std::string name;                  // one name, no slash
    std::optional<struct stat> status; // what is there now (lstat); none when nothing is
};

// The place of file, with each link on the way (the file's own, and any among its folders)
// followed only when this process's user owns the link, or when the link's owner also owns
// what the link leads to: the rule Linux applies in shared folders (fs.protected_symlinks), so
// that a program run as root with another user's home never writes through a link that user
// set up to a file that is not theirs. A link that leads nowhere (a dangling link) is never
// followed, since saving through it would create its target. None, with errno set (EACCES for
// a refused link, ENOENT for a missing folder or a dangling link, ELOOP, ...), otherwise.
std::optional<FilePlace> findFilePlace(const std::filesystem::path& file);

// Creates folder and the folders above it that are missing, following links on the way by the
// same rule. False, errno set, when a folder is missing and cannot be made, or a link is refused.
bool createFoldersFollowingOwnedLinks(const std::filesystem::path& folder);

} // namespace quellary
