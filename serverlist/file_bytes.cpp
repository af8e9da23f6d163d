/*
 * Loads a whole regular file into a string, up to a byte limit, and reports the reason when it
 * can't. readFileBytes checks the kind of file by its path first, then hands over to the
 * readRegularFile built for the platform. Both variants read in chunks and test the limit before
 * each append, so a file that grows meanwhile can't exceed it. Failures leave through failWith,
 * which fills the caller's optional report and yields the empty result.
 */
#include "serverlist/file_bytes.h"

#include <array>
#include <cerrno>
#include <cstdint>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quellary {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// Returns nullopt itself, so a caller can fill the report and leave in one return statement. A
// null failure just skips the report.
std::nullopt_t failWith(FileReadFailure* failure, FileReadFailure::Kind kind, std::error_code error = {})
{
    if (failure != nullptr) {
        *failure = FileReadFailure{kind, error};
    }
    return std::nullopt;
}

// Call it straight after the failed call, since a later library call may overwrite errno.
std::error_code lastSystemError()
{
    return std::error_code(errno, std::generic_category());
}

#ifdef _WIN32

std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           FileReadFailure* failure)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return failWith(failure, FileReadFailure::Kind::SystemError, lastSystemError());
    }
    // Read in chunks rather than trusting the size up front: the file may change meanwhile.
    std::string bytes;
    std::array<char, kChunkBytes> chunk{};
    // A short last read sets eof and fail together, but gcount still counts its bytes, so they are
    // appended before the loop ends.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > maxBytes - bytes.size()) {
            return failWith(failure, FileReadFailure::Kind::TooLarge);
        }
        bytes.append(chunk.data(), got);
    }
    if (in.bad() || !in.eof()) {
        return failWith(failure, FileReadFailure::Kind::SystemError,
                        std::make_error_code(std::errc::io_error));
    }
    return bytes;
}

#else

class Descriptor {
public:
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           FileReadFailure* failure)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; should the file have been
    // swapped for one since it was looked at, the check below still finds out in time.
    const Descriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0) {
        return failWith(failure, FileReadFailure::Kind::SystemError, lastSystemError());
    }
    struct stat status { };
    if (::fstat(in.get(), &status) != 0) {
        return failWith(failure, FileReadFailure::Kind::SystemError, lastSystemError());
    }
    // fstat asks about the open file, so the answer holds for what is read below even if the path
    // now names something else.
    if (!S_ISREG(status.st_mode)) {
        return failWith(failure, FileReadFailure::Kind::NotRegularFile);
    }
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        return failWith(failure, FileReadFailure::Kind::TooLarge);
    }
    // Read to the end rather than trusting the size: the file may change meanwhile.
    std::string bytes;
    std::array<char, kChunkBytes> chunk{};
    for (;;) {
        const ssize_t got = ::read(in.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return failWith(failure, FileReadFailure::Kind::SystemError, lastSystemError());
        }
        if (got == 0) {
            return bytes;
        }
        // bytes never exceeds maxBytes, so the subtraction can't wrap. With a limit of 100000 and
        // 65536 bytes held, 34464 more still fit and 34465 fail.
        if (static_cast<std::size_t>(got) > maxBytes - bytes.size()) {
            return failWith(failure, FileReadFailure::Kind::TooLarge);
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

#endif

} // namespace

std::optional<std::string> readFileBytes(const std::filesystem::path& file, std::size_t maxBytes,
                                         FileReadFailure* failure)
{
    // Looked at before it is opened: opening some devices has effects of its own.
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() != std::filesystem::file_type::regular) {
        // A missing file has the type not_found, not none, so it is reported as NotRegularFile;
        // none means the status query itself failed.
        const bool unknown = status.type() == std::filesystem::file_type::none;
        return unknown ? failWith(failure, FileReadFailure::Kind::SystemError, error)
                       : failWith(failure, FileReadFailure::Kind::NotRegularFile);
    }
    return readRegularFile(file, maxBytes, failure);
}

} // namespace quellary
