#pragma once

#include <filesystem>
#include <string_view>

namespace quellary {

// Makes file hold exactly contents, so that it never holds half of them: writes a new file
// beside it, flushes it to disk and renames it over the old one, keeping the old one's
// permission bits. A file this process may not write (read-only; for root, a file that no one
// may write) is left alone, as the system would refuse to write into it. Only when the folder
// refuses a new file but the file itself is writable is the file written in place; previous
// (its current content) is then put back if that fails. The new file takes the old one's
// owner, group and permission bits; on POSIX systems, where a user may not give a file to
// another (a shared, group-writable file of someone else), the file is written in place instead,
// so that it stays its owner's. On POSIX systems a symbolic link, the file's or one among its
// folders, is followed, so the link stays a link, but only as findFilePlace allows (this user
// owns the link, or its owner owns what it leads to; never a dangling one). False on failure, with no new file left behind, but for
// one case on Windows: when the old file has already left its place, the new file is kept
// under its temporary name if it cannot be moved into place, as it holds the only copy.
// After a successful replace, the temporary files that earlier saves ended part way (killed, or
// the machine stopped) left beside the file are removed: only names that tempFileBeside gives,
// and never one that another save is still writing.
bool replaceFileContents(const std::filesystem::path& file, std::string_view contents,
                         std::string_view previous);

} // namespace quellary
