/*
 * Loads a logo into memory and tells its image type from its first bytes, so the file's name plays
 * no part. readPageLogo opens the path, reads it whole under a size limit and then hands the bytes
 * to sniffedImageType, which tries PNG, WebP and SVG in turn. An error is a phrase without a
 * subject, so that it reads on after a name; on success error is left untouched.
 */
#include "app/status/page_logo.h"

#include "app/status/status_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quellary::status {

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

void skipBlanks(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
}

// Drops text up to and including end; false when end never comes.
bool skipPast(std::string_view& text, std::string_view end)
{
    const std::size_t at = text.find(end);
    if (at == std::string_view::npos)
        return false;
    text.remove_prefix(at + end.size());
    return true;
}

// Works on its own copy of the view, so skipping the prolog moves nothing for the caller.
// Declarations, comments and DOCTYPEs may come in any order and number; one that is never closed
// makes the answer false.
bool isSvg(std::string_view text)
{
    if (startsWith(text, "\xEF\xBB\xBF"))
        text.remove_prefix(3);
    for (;;) {
        skipBlanks(text);
        if (startsWith(text, "<?xml")) {
            if (!skipPast(text, "?>"))
                return false;
        } else if (startsWith(text, "<!--")) {
            if (!skipPast(text, "-->"))
                return false;
        } else if (startsWith(text, "<!DOCTYPE")) {
            if (!skipPast(text, ">"))
                return false;
        } else {
            break;
        }
    }
    if (!startsWith(text, "<svg") || text.size() < 5)
        return false;
    // The size check above makes index 4 valid. This byte has to end the name, so "<svgfoo>" is
    // refused.
    const char after = text[4];
    return after == ' ' || after == '>' || after == '\n' || after == '\r' || after == '\t' || after == '/';
}

} // namespace

std::string_view sniffedImageType(std::string_view bytes)
{
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return "image/png";
    // Bytes 4 to 7 are the RIFF chunk's size, which is not looked at.
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
        return "image/webp";
    if (isSvg(bytes))
        return "image/svg+xml";
    return {};
}

std::optional<PageLogo> readPageLogo(const std::string& path, std::string& error)
{
    // O_NONBLOCK keeps open from waiting for a FIFO's writer, so control reaches the fstat that
    // turns the FIFO down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "is not a regular file";
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Taken before close, which may change errno.
            error = std::string("cannot be read: ") + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        // Checked before appending, so bytes never outgrows the limit; a file of exactly
        // kMostLogoBytes still passes.
        if (bytes.size() + static_cast<std::size_t>(got) > kMostLogoBytes) {
            ::close(fd);
            error = "is larger than " + std::to_string(kMostLogoBytes >> 10) + " KiB, too large for a logo";
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // The view is of a literal, not of bytes, so it outlives the move below.
    const std::string_view type = sniffedImageType(bytes);
    if (type.empty()) {
        error = "is neither a PNG, a WebP nor an SVG image";
        return std::nullopt;
    }
    return PageLogo{std::string(type), std::make_shared<const std::string>(std::move(bytes))};
}

} // namespace quellary::status
