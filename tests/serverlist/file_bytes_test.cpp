#include "serverlist/file_bytes.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace quellary {
namespace {

using test::ScratchFolder;
using test::writeBytes;

TEST(ReadFileBytes, GivesWholeContentUpToTheLimit)
{
    // Sizes around the reading chunk, so a content split across chunks is checked too.
    const std::size_t sizes[] = {0, 1, 65535, 65536, 65537, 200000};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            content[i] = static_cast<char>(i * 7 + i / 251);
        }
        ScratchFolder folder;
        writeBytes(folder.settingsFile(), content);
        EXPECT_EQ(readFileBytes(folder.settingsFile(), size), content);
        if (size > 0) {
            EXPECT_EQ(readFileBytes(folder.settingsFile(), size - 1), std::nullopt);
        }
    }
}

TEST(ReadFileBytes, GivesNoneForWhatIsNotARegularFile)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "folder");
    EXPECT_EQ(readFileBytes(folder.path() / "missing.ini", 1024), std::nullopt);
    EXPECT_EQ(readFileBytes(folder.path() / "folder", 1024), std::nullopt);
}

} // namespace
} // namespace quellary
