/*
 * Gives tests a folder of their own on disk and helpers that work on exact bytes. The constructor
 * makes the folder and the destructor deletes it with its content; in between, a test writes and
 * reads files there and lists the names. Trouble is reported as a GoogleTest failure, not as an
 * exception, so a test may go on with an empty path.
 */
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace quellary::testkit {
namespace {

int processId()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

} // namespace

ScratchFolder::ScratchFolder()
{
    // Shared by all folders of the process and raised at each attempt, so a retry gets a new name;
    // atomic, so threads do not draw the same number.
    static std::atomic<unsigned> made{0};
    std::random_device entropy;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() /
            ("quellary-test-" + std::to_string(processId()) + "-" + std::to_string(made++) + "-" +
             std::to_string(entropy()));
        std::error_code error;
        // A folder that exists already gives false, so only one made here is taken over; the
        // destructor would otherwise delete a stranger's files.
        if (std::filesystem::create_directory(candidate, error)) {
            m_path = candidate;
        }
    }
    if (m_path.empty()) {
        ADD_FAILURE() << "no scratch folder could be made";
    }
}

ScratchFolder::~ScratchFolder()
{
    if (m_path.empty()) {
        return;
    }
    // A test may have taken away the folder's write permission; removal needs it back.
    std::error_code error;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
}

void writeBytes(const std::filesystem::path& file, std::string_view bytes)
{
    // Binary mode keeps Windows from turning "\n" into "\r\n", which would spoil byte comparisons.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << file;
}

std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << file;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string visible(std::string_view bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            // A real line break follows the visible one, so the message keeps the lines of the
            // content.
            out += "\\n\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            // High half first: byte 0x1B becomes \x1B.
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::vector<std::string> folderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator promises no order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quellary::testkit
