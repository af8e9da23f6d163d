// Runs quellary-check as a user would, against loopback fake servers.

#include "tests/support/fake_server.h"
#include "tests/support/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quellary {
namespace {

namespace fs = std::filesystem;
using testing::FakeServer;
using namespace std::chrono_literals;

using Finished = testing::ProgramRun;

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A scratch folder per test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() / ("quellary-companion-" + std::string(test->name()));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ScratchFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

Finished runCompanion(const fs::path& program, const std::vector<std::string>& arguments,
                      const fs::path& scratch)
{
    return testing::runProgram(program, arguments, scratch);
}

Finished runCompanion(const std::vector<std::string>& arguments, const fs::path& scratch)
{
    return runCompanion(QUELLARY_CHECK_PROGRAM, arguments, scratch);
}

std::string exampleLog(const std::string& host)
{
    return "Checking status of the Lineage II server on host \"" + host +
        "\"\n"
        "\n"
        "Checking login server...\n"
        "Login server seems to be online\n"
        "Server replied with 3 bytes of data\n"
        "Data: 0x03 0xAB 0x0C\n"
        "\n"
        "Checking game server...\n"
        "Game server seems to be online\n"
        "\n";
}

TEST(Companion, PrintsTheLogOfAnAnsweringHostAndSucceeds)
{
    ScratchFolder scratch;
    FakeServer login("127.0.3.1", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.3.1", 7777, {});

    const Finished finished = runCompanion({"127.0.3.1"}, scratch.path());

    EXPECT_EQ(finished.out, exampleLog("127.0.3.1"));
    EXPECT_EQ(finished.err, "");
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(login.bytesReceived() + game.bytesReceived(), 0u);
}

TEST(Companion, RefusedLoginServerPrintsTheFailureAndExitsWithOne)
{
    ScratchFolder scratch;
    FakeServer game("127.0.3.2", 7777, {});

    const Finished finished = runCompanion({"127.0.3.2"}, scratch.path());

    EXPECT_EQ(finished.out,
              "Checking status of the Lineage II server on host \"127.0.3.2\"\n"
              "\n"
              "Checking login server...\n"
              "Connection failed, login server offline or unreachable\n"
              "\n"
              "Error message:\n"
              "Socket Error # 10061\n"
              "Connection refused.\n"
              "\n"
              "Checking game server...\n"
              "Game server seems to be online\n"
              "\n");
    EXPECT_EQ(finished.exitCode, 1);
}

TEST(Companion, ChecksEveryHostInOrderAndFailsWhenAnyFails)
{
    ScratchFolder scratch;
    FakeServer login("127.0.3.3", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.3.3", 7777, {});

    const Finished finished = runCompanion({"127.0.3.3", "127.0.3.4", "127.0.3.3"}, scratch.path());

    const std::string second = "Checking status of the Lineage II server on host \"127.0.3.4\"\n";
    ASSERT_NE(finished.out.find(second), std::string::npos);
    EXPECT_EQ(finished.out.substr(0, finished.out.find(second)), exampleLog("127.0.3.3"));
    EXPECT_EQ(finished.out.substr(finished.out.size() - exampleLog("127.0.3.3").size()),
              exampleLog("127.0.3.3"));
    EXPECT_EQ(finished.exitCode, 1);
}

TEST(Companion, WithoutHostsChecksTheSavedListAndLeavesTheFileAlone)
{
    ScratchFolder scratch;
    const fs::path program = scratch.path() / fs::path(QUELLARY_CHECK_PROGRAM).filename();
    fs::copy_file(QUELLARY_CHECK_PROGRAM, program);
    const std::string settings =
        "[Servers]\r\nsrv1=127.0.3.5\r\nsrv2=127.0.3.6\r\nsrv3=127.0.3.5\r\nCount=3\r\n";
    std::ofstream(scratch.path() / "quellary.ini", std::ios::binary) << settings;
    FakeServer login5("127.0.3.5", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game5("127.0.3.5", 7777, {});
    FakeServer login6("127.0.3.6", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game6("127.0.3.6", 7777, {});

    const Finished finished = runCompanion(program, {}, scratch.path());

    // The repeated entry is one host of the list.
    EXPECT_EQ(finished.out, exampleLog("127.0.3.5") + exampleLog("127.0.3.6"));
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(readFile(scratch.path() / "quellary.ini"), settings);
}

TEST(Companion, UsageErrors)
{
    ScratchFolder scratch;
    const fs::path program = scratch.path() / fs::path(QUELLARY_CHECK_PROGRAM).filename();
    fs::copy_file(QUELLARY_CHECK_PROGRAM, program);

    const Finished noList = runCompanion(program, {}, scratch.path());
    EXPECT_EQ(noList.exitCode, 2);
    EXPECT_EQ(noList.out, "");
    EXPECT_NE(noList.err.find("server list"), std::string::npos) << noList.err;
    EXPECT_FALSE(fs::exists(scratch.path() / "quellary.ini"));

    const Finished unknown = runCompanion(program, {"--frobnicate"}, scratch.path());
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("--frobnicate"), std::string::npos) << unknown.err;
}

// Without hosts, a settings file that cannot serve is named with the reason, not taken for an
// empty list.
TEST(Companion, WithoutHostsSaysWhyTheSettingsFileCannotServe)
{
    const struct {
        const char* name;
        void (*prepare)(const fs::path& file);
        std::string says;
    } cases[] = {
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, "is a folder"},
        {"too large",
         [](const fs::path& file) {
             std::ofstream(file, std::ios::binary) << "[Servers]\r\nsrv1=127.0.3.7\r\nCount=1\r\n";
             fs::resize_file(file, 16 * 1024 * 1024 + 1);
         },
         "is larger than 16 MiB"},
        {"UTF-16 big-endian",
         [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string("\xFE\xFF\0[", 4); },
         "is not in a text form that can be read"},
        {"no list", [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "[Servers]\r\n"; },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path program = scratch.path() / fs::path(QUELLARY_CHECK_PROGRAM).filename();
        fs::copy_file(QUELLARY_CHECK_PROGRAM, program);
        const fs::path settings = scratch.path() / "quellary.ini";
        c.prepare(settings);

        const Finished finished = runCompanion(program, {}, scratch.path());

        const std::string expected = c.says.empty()
            ? "quellary-check: no HOST given and the server list in " + settings.string() + " is empty\n"
            : "quellary-check: no HOST given and the settings file " + settings.string() + " " + c.says +
                "\n";
        EXPECT_EQ(finished.err, expected);
        EXPECT_EQ(finished.exitCode, 2);
        EXPECT_EQ(finished.out, "");
    }
}

TEST(Companion, HelpAndVersion)
{
    ScratchFolder scratch;
    const Finished version = runCompanion({"--version"}, scratch.path());
    EXPECT_EQ(version.out, "quellary-check 1.0.0.19\n");
    EXPECT_EQ(version.exitCode, 0);

    const Finished help = runCompanion({"--help"}, scratch.path());
    EXPECT_EQ(help.out.rfind("Usage: quellary-check", 0), 0u) << help.out;
    EXPECT_EQ(help.exitCode, 0);
}

} // namespace
} // namespace quellary
