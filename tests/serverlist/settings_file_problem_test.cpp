/*
 * Sets settings files of many kinds against the answer of settingsFileProblem: no value when the
 * file can serve, else the words that say why it cannot. Each case lays out its file in a fresh
 * scratch folder, and where a problem is expected, loading that same file must give an empty list.
 * A missing or empty file is no problem.
 */
#include "serverlist/server_list_file.h"

#include "tests/support/scratch_folder.h"
#include "serverlist/file_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quellary {
namespace {

using testkit::ScratchFolder;
using testkit::writeBytes;

struct ProblemCase {
    const char* name;
    // Lays out the settings file in the folder.
    std::function<void(const std::filesystem::path& file)> prepare;
    std::optional<std::string> problem;
};

TEST(SettingsFileProblem, SaysWhyTheFileCannotServe)
{
    // Contents with zero bytes are given with their length, as a std::string made from the bare
    // literal would end at the first zero byte.
    const ProblemCase cases[] = {
        {"missing", [](const auto&) {}, std::nullopt},
        {"empty", [](const auto& file) { writeBytes(file, ""); }, std::nullopt},
        {"a list", [](const auto& file) { writeBytes(file, "[Servers]\r\nsrv1=a\r\nCount=1\r\n"); },
         std::nullopt},
        {"no list in it", [](const auto& file) { writeBytes(file, "[Other]\r\nkey=value\r\n"); },
         std::nullopt},
        {"UTF-16", [](const auto& file) { writeBytes(file, std::string("\xFF\xFE[\0]\0", 6)); },
         std::nullopt},
        {"folder", [](const auto& file) { std::filesystem::create_directory(file); }, "is a folder"},
        {"16 MiB", [](const auto& file) { writeBytes(file, std::string(kMaxSettingsFileBytes, ' ')); },
         std::nullopt},
        {"16 MiB of zero bytes",
         [](const auto& file) {
             // resize_file needs an existing file, hence the empty write; growing it fills it with
             // zero bytes. The size is just within the limit, so the answer is about the content.
             writeBytes(file, "");
             std::filesystem::resize_file(file, kMaxSettingsFileBytes);
         },
         "is not in a text form that can be read"},
        {"one byte over 16 MiB",
         [](const auto& file) {
             // Also all zero bytes, but one byte over the limit: the size is reported, not the
             // text form.
             writeBytes(file, "");
             std::filesystem::resize_file(file, kMaxSettingsFileBytes + 1);
         },
         "is larger than 16 MiB"},
        {"UTF-16 big-endian", [](const auto& file) { writeBytes(file, std::string("\xFE\xFF\0[\0]", 6)); },
         "is not in a text form that can be read"},
        {"zero byte outside a value",
         [](const auto& file) { writeBytes(file, std::string("[Servers\0]\r\n", 12)); },
         "is not in a text form that can be read"},
#ifndef _WIN32 // neither links nor FIFOs can be made here under Wine
        {"link to a folder",
         [](const auto& file) {
             std::filesystem::create_directory(file.parent_path() / "real");
             std::filesystem::create_directory_symlink(file.parent_path() / "real", file);
         },
         "is a folder"},
        {"FIFO", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); },
         "is not a regular file"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        c.prepare(folder.settingsFile());
        EXPECT_EQ(settingsFileProblem(folder.settingsFile()), c.problem);
        // A file with a problem loads as an empty list.
        if (c.problem) {
            // For the FIFO this also shows that loading does not block, as a plain open for
            // reading would with no writer.
            EXPECT_TRUE(loadServerList(folder.settingsFile()).empty());
        }
    }
}

TEST(SettingsFileProblem, MissingFolderIsAMissingFile)
{
    ScratchFolder folder;
    EXPECT_EQ(settingsFileProblem(folder.path() / "missing" / "quellary.ini"), std::nullopt);
}

} // namespace
} // namespace quellary
