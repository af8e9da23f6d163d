#include "serverlist/file_replace.h"

#include "serverlist/owned_link_walk_posix.h"
#include "serverlist/temp_name.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellary {

namespace {

constexpr int kTempNameAttempts = 100;

struct TempFile {
    int descriptor = -1;
    std::string name; // in the place's folder
};

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name in folder still names the file open as descriptor.
bool stillNamed(int folder, const std::string& name, int descriptor)
{
    struct stat named { };
    struct stat open { };
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(descriptor, &open) == 0 &&
        sameFile(named, open);
}

// Opens a new file with an unused name beside the place's file; sets errno and gives none on
// failure. The file stays locked while it is written, so that another save's clean-up (see
// removeLeftoverTempFiles) leaves it alone.
std::optional<TempFile> createTempBeside(const FilePlace& place)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        TempFile temp;
        temp.name = tempFileBeside(place.name, static_cast<std::uint32_t>(entropy())).native();
        // 0666 lets the umask decide the bits of a file that did not exist before.
        temp.descriptor = ::openat(place.folder.get(), temp.name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (temp.descriptor < 0) {
            if (errno != EEXIST) {
                return std::nullopt;
            }
            continue;
        }
        // A clean-up may have taken the new file for a leftover before it was locked. Where the
        // file system has no locks, no clean-up removes anything either.
        const bool locked = ::flock(temp.descriptor, LOCK_EX) == 0;
        if (!locked || stillNamed(place.folder.get(), temp.name, temp.descriptor)) {
            return temp;
        }
        ::close(temp.descriptor);
    }
    errno = EEXIST;
    return std::nullopt;
}

// Removes the temporary files that saves ended part way (killed, or the machine stopped) left
// beside the place's file. A file another save is still writing is locked and stays.
void removeLeftoverTempFiles(const FilePlace& place)
{
    const int listing = ::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    DIR* folder = ::fdopendir(listing);
    if (folder == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(folder)) {
        if (isTempNameOf(entry->d_name, place.name)) {
            leftovers.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : leftovers) {
        const int descriptor =
            ::openat(place.folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            continue;
        }
        struct stat status { };
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && stillNamed(place.folder.get(), name, descriptor)) {
            ::unlinkat(place.folder.get(), name.c_str(), 0);
        }
        ::close(descriptor);
    }
    ::closedir(folder);
}

// Writes into the place's file itself, when it is still the file that was found there.
bool writeInPlace(const FilePlace& place, std::string_view contents, std::string_view previous)
{
    const int descriptor = ::openat(place.folder.get(), place.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat now { };
    if (::fstat(descriptor, &now) != 0 || !place.status || !sameFile(now, *place.status)) {
        ::close(descriptor);
        return false;
    }
    const auto put = [descriptor](std::string_view bytes) {
        return ::lseek(descriptor, 0, SEEK_SET) == 0 && writeAll(descriptor, bytes) &&
            ::ftruncate(descriptor, static_cast<off_t>(bytes.size())) == 0 && ::fsync(descriptor) == 0;
    };
    const bool written = put(contents);
    if (!written) {
        put(previous); // best effort: the file may still be brought back as it was
    }
    return (::close(descriptor) == 0) && written;
}

// Makes the rename itself last across a power cut; not every file system allows it.
void syncFolder(const FilePlace& place)
{
    const int descriptor = ::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// Whether the system would let this process write into the file itself. Renaming a new file
// over it needs only a writable folder, so without this a read-only file would be replaced.
// Root may write anything, so for root the mode bits decide: a file nobody may write is
// read-only for root too.
bool fileIsWritable(const FilePlace& place, const struct stat& file)
{
    if (::geteuid() == 0) {
        return (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    return ::faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) == 0;
}

// Gives the new file the old one's owner, group and permission bits. False when this process
// may not give it that owner or group (only root may give a file away).
bool takeOverOwnerAndMode(int descriptor, const struct stat& old)
{
    struct stat made { };
    if (::fstat(descriptor, &made) != 0) {
        return false;
    }
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    // After fchown, which clears the set-user and set-group bits.
    return ::fchmod(descriptor, old.st_mode & 07777) == 0;
}

} // namespace

bool replaceFileContents(const std::filesystem::path& file, std::string_view contents,
                         std::string_view previous)
{
    // Links are followed by the owner rule of findFilePlace; from here on the save works on
    // the folder it found and the name there, so a link put in the way later is not followed.
    const auto place = findFilePlace(file);
    if (!place) {
        return false;
    }
    const bool existed = place->status.has_value();
    if (existed && (!S_ISREG(place->status->st_mode) || !fileIsWritable(*place, *place->status))) {
        return false;
    }

    const auto temp = createTempBeside(*place);
    if (!temp) {
        const bool folderRefused = errno == EACCES || errno == EPERM;
        return existed && folderRefused && writeInPlace(*place, contents, previous);
    }

    bool ok = writeAll(temp->descriptor, contents);
    if (ok && existed && !takeOverOwnerAndMode(temp->descriptor, *place->status)) {
        // Another user's file that this user may write (a shared, group-writable file): a new
        // file would be this user's, so the file is written in place and stays its owner's,
        // at the cost of a save that a crash could leave half done.
        ::close(temp->descriptor);
        ::unlinkat(place->folder.get(), temp->name.c_str(), 0);
        return writeInPlace(*place, contents, previous);
    }
    ok = ok && ::fsync(temp->descriptor) == 0;
    ok = (::close(temp->descriptor) == 0) && ok;
    // renameat replaces whatever has the name then, a link too, and never follows it.
    ok = ok && ::renameat(place->folder.get(), temp->name.c_str(), place->folder.get(), place->name.c_str()) == 0;
    if (!ok) {
        ::unlinkat(place->folder.get(), temp->name.c_str(), 0);
        return false;
    }
    syncFolder(*place);
    removeLeftoverTempFiles(*place);
    return true;
}

} // namespace quellary
