/*
 * Checks that readFileBytes returns a regular file's exact bytes when they fit the limit, and
 * otherwise std::nullopt with an optional reason. The first test varies size and limit together;
 * the second keeps the limit at 4 and varies what stands at the path.
 */
#include "serverlist/file_bytes.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quellary {
namespace {

using testkit::ScratchFolder;
using testkit::writeBytes;

TEST(ReadFileBytes, GivesWholeContentUpToTheLimit)
{
    // Sizes around the reading chunk, so a content split across chunks is checked too.
    const std::size_t sizes[] = {0, 1, 65535, 65536, 65537, 200000};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The i / 251 term keeps chunks from looking alike: i = 0 gives 0 but i = 65536 gives
            // 5, so a repeated or swapped chunk shows.
            content[i] = static_cast<char>(i * 7 + i / 251);
        }
        ScratchFolder folder;
        writeBytes(folder.settingsFile(), content);
        EXPECT_EQ(readFileBytes(folder.settingsFile(), size), content);
        // For size 0, size - 1 would wrap round to the largest std::size_t.
        if (size > 0) {
            EXPECT_EQ(readFileBytes(folder.settingsFile(), size - 1), std::nullopt);
        }
    }
}

TEST(ReadFileBytes, GivesNoneAndWhyForWhatIsNotARegularFileOrTooLarge)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "folder");
    writeBytes(folder.path() / "five.ini", "12345");
#ifndef _WIN32
    // A plain blocking open of a FIFO for reading waits for a writer, and there is none here.
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0644), 0);
#endif
    using Kind = FileReadFailure::Kind;
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"missing.ini", Kind::NotRegularFile},
        {"folder", Kind::NotRegularFile},
        {"five.ini", Kind::TooLarge},
#ifndef _WIN32
        {"fifo", Kind::NotRegularFile},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a kind no row expects, so a reason left unset fails the test.
        FileReadFailure failure{Kind::SystemError, {}};
        EXPECT_EQ(readFileBytes(folder.path() / c.name, 4, &failure), std::nullopt);
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(readFileBytes(folder.path() / c.name, 4), std::nullopt);
    }
}

} // namespace
} // namespace quellary
