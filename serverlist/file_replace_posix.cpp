#include "serverlist/file_replace.h"

#include "serverlist/temp_name.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellary {

namespace {

constexpr int kTempNameAttempts = 100;

struct TempFile {
    int descriptor = -1;
    std::filesystem::path path;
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

// Whether path still names the file open as descriptor.
bool stillNamed(const std::filesystem::path& path, int descriptor)
{
    struct stat named { };
    struct stat open { };
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(descriptor, &open) == 0 && sameFile(named, open);
}

// Opens a new file with an unused name beside target; sets errno and gives none on failure.
// The file stays locked while it is written, so that another save's clean-up (see
// removeLeftoverTempFiles) leaves it alone.
std::optional<TempFile> createTempBeside(const std::filesystem::path& target)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        TempFile temp;
        temp.path = tempFileBeside(target, static_cast<std::uint32_t>(entropy()));
        // 0666 lets the umask decide the bits of a file that did not exist before.
        temp.descriptor = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temp.descriptor < 0) {
            if (errno != EEXIST) {
                return std::nullopt;
            }
            continue;
        }
        // A clean-up may have taken the new file for a leftover before it was locked. Where the
        // file system has no locks, no clean-up removes anything either.
        const bool locked = ::flock(temp.descriptor, LOCK_EX) == 0;
        if (!locked || stillNamed(temp.path, temp.descriptor)) {
            return temp;
        }
        ::close(temp.descriptor);
    }
    errno = EEXIST;
    return std::nullopt;
}

// Removes the temporary files that saves ended part way (killed, or the machine stopped) left
// beside target. A file another save is still writing is locked and stays.
void removeLeftoverTempFiles(const std::filesystem::path& target)
{
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (!isTempNameOf(entry->path().filename(), target)) {
            continue;
        }
        const int descriptor = ::open(entry->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            continue;
        }
        struct stat status { };
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && stillNamed(entry->path(), descriptor)) {
            ::unlink(entry->path().c_str());
        }
        ::close(descriptor);
    }
}

bool writeInPlace(const std::filesystem::path& target, std::string_view contents, std::string_view previous)
{
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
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
void syncFolder(const std::filesystem::path& folder)
{
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// The file a link leads to, even one that does not exist yet, so that saving keeps the link a
// link, and a link into a missing folder fails like any path there.
std::filesystem::path followLink(const std::filesystem::path& file)
{
    constexpr int kMostLinks = 40; // as the system's own limit on link chains
    std::filesystem::path path = file;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) {
            return path;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            return path;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// Whether the system would let this process write into the file itself. Renaming a new file
// over it needs only a writable folder, so without this a read-only file would be replaced.
// Root may write anything, so for root the mode bits decide: a file nobody may write is
// read-only for root too.
bool fileIsWritable(const std::filesystem::path& target, const struct stat& file)
{
    if (::geteuid() == 0) {
        return (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

bool replaceFileContents(const std::filesystem::path& file, std::string_view contents,
                         std::string_view previous)
{
    const std::filesystem::path target = followLink(file);
    struct stat old { };
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && (!S_ISREG(old.st_mode) || !fileIsWritable(target, old))) {
        return false;
    }

    const auto temp = createTempBeside(target);
    if (!temp) {
        const bool folderRefused = errno == EACCES || errno == EPERM;
        return existed && folderRefused && writeInPlace(target, contents, previous);
    }

    bool ok = writeAll(temp->descriptor, contents);
    if (ok && existed) {
        ok = ::fchmod(temp->descriptor, old.st_mode & 07777) == 0;
        if (::fchown(temp->descriptor, old.st_uid, old.st_gid) != 0) {
            // Only a privileged user may give the file away; the content matters more.
        }
    }
    ok = ok && ::fsync(temp->descriptor) == 0;
    ok = (::close(temp->descriptor) == 0) && ok;
    ok = ok && ::rename(temp->path.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp->path.c_str());
        return false;
    }
    syncFolder(target.parent_path());
    removeLeftoverTempFiles(target);
    return true;
}

} // namespace quellary
