// The hosts the companion checks: HOST arguments, then the lines of a hosts file, read as needed.

#include "app/companion/host_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quellary {
namespace {

struct Drained {
    std::vector<std::string> hosts;
    std::string problem;
};

// Reads the source to its end, and only then asks for the problem. The extra call to next checks
// that an ended source stays ended.
Drained drain(HostSource& source)
{
    Drained drained;
    // Bounded: a source never gives more hosts than its input has lines and arguments.
    for (int i = 0; i < 10000; ++i) {
        std::optional<std::string> host = source.next();
        if (!host)
            break;
        drained.hosts.push_back(*host);
    }
    EXPECT_FALSE(source.next()) << "a source that ended gives nothing more";
    drained.problem = source.problem();
    return drained;
}

// Also checks that given counts the hosts handed out and not the lines read: arguments A and a
// with the lines a and b give three, since the line a is dropped as a repeat.
Drained drain(std::vector<std::string> arguments, const std::string& fileText)
{
    std::istringstream file(fileText);
    HostSource source(std::move(arguments), &file, "hosts.txt");
    Drained drained = drain(source);
    EXPECT_EQ(source.given(), drained.hosts.size());
    return drained;
}

// The problem is a part to look for in the message, but an empty one demands that there be no
// message at all.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string file;
    std::vector<std::string> hosts;
    std::string problem;
};

TEST(HostSource, ArgumentsThenFileLinesInOrder)
{
    const std::string longest(kLongestHostsFileLine, 'a');
    // A CR before the line end is not part of the length: 2047 characters and a CR pass, 2048 and
    // a CR do not. A repeat keeps the spelling seen first, and arguments are never dropped, though
    // file lines are compared with them. Hosts before a bad line are still given. Some literals
    // are split after a hex escape because the escape would otherwise take in the digits or
    // letters that follow.
    const std::vector<Case> cases = {
        {"empty file", {}, "", {}, ""},
        {"arguments only", {"b", "a", "b"}, "", {"b", "a", "b"}, ""},
        {"lines, no final line end", {}, "a\nb", {"a", "b"}, ""},
        {"comments and blank lines", {}, "# list\n\na\n   \n\t\n  # indented comment\nb\n", {"a", "b"}, ""},
        {"blanks, tabs and CR trimmed", {}, "  a \r\n\tb\t\r\nc\r", {"a", "b", "c"}, ""},
        {"inner blanks kept", {}, "a b\n", {"a b"}, ""},
        {"repeats ignoring ASCII case", {}, "Host\nhost\nHOST\nother\nhost\n", {"Host", "other"}, ""},
        {"non-ASCII letters keep their case", {}, "\xC4\n\xE4\n", {"\xC4", "\xE4"}, ""},
        {"a line repeating an argument", {"A", "a"}, "a\nb\n", {"A", "a", "b"}, ""},
        {"lone CR inside a line", {}, "a\rb\n", {}, "hosts.txt:1: host holds a control character (0x0D)"},
        {"longest line", {}, longest + "\r\nz\n", {longest, "z"}, ""},
        {"line too long",
         {},
         "a\n" + longest + "b\nz\n",
         {"a"},
         "hosts.txt:2: line longer than 2047 characters"},
        {"line too long with CR", {}, longest + "b\r\n", {}, "hosts.txt:1: line longer than 2047 characters"},
        {"too long at the end",
         {},
         "a\n" + longest + "bc",
         {"a"},
         "hosts.txt:2: line longer than 2047 characters"},
        {"comment too long", {}, "#" + longest + "\n", {}, "hosts.txt:1: line longer than 2047 characters"},
        {"tab inside a host",
         {},
         "ok\n\na\tb\nc\n",
         {"ok"},
         "hosts.txt:3: host holds a control character (0x09)"},
        {"NUL", {}, std::string("a\0b\n", 4), {}, "hosts.txt:1: host holds a control character (0x00)"},
        {"escape", {}, "\x1b[2J\n", {}, "(0x1B)"},
        {"DEL", {}, "a\x7f\n", {}, "(0x7F)"},
        {"byte-order mark at the start dropped", {}, "\xEF\xBB\xBF" "127.0.0.1\r\nb\n", {"127.0.0.1", "b"}, ""},
        {"byte-order mark before a comment", {}, "\xEF\xBB\xBF# list\na\n", {"a"}, ""},
        {"byte-order mark alone", {}, "\xEF\xBB\xBF", {}, ""},
        {"byte-order mark later kept", {}, "a\n\xEF\xBB\xBF" "b\n", {"a", "\xEF\xBB\xBF" "b"}, ""},
        {"part of a mark kept", {}, "\xEF\xBB" "a\n", {"\xEF\xBB" "a"}, ""},
    };
    for (const Case& c : cases) {
        const Drained drained = drain(c.arguments, c.file);
        EXPECT_EQ(drained.hosts, c.hosts) << c.name;
        if (c.problem.empty())
            EXPECT_EQ(drained.problem, "") << c.name;
        else
            EXPECT_NE(drained.problem.find(c.problem), std::string::npos)
                << c.name << ": " << drained.problem;
    }
}

// Without a file no repeat is dropped, whether spelled the same or in another case.
TEST(HostSource, WithoutFileGivesTheArgumentsAsGiven)
{
    HostSource source({"a", "A", "a"}, nullptr, "");
    EXPECT_EQ(drain(source).hosts, (std::vector<std::string>{"a", "A", "a"}));
}

TEST(HostSource, ReadsOnlyAsFarAsHostsAreAsked)
{
    std::istringstream file("# hosts\nfirst\nsecond\nthird\n");
    HostSource source({}, &file, "hosts.txt");

    EXPECT_EQ(source.next(), "first");
    // The stream stands at byte 14 after the first host and at 21 after the second, so nothing
    // beyond the line in use has been taken from it. A source that read ahead would fail here.
    EXPECT_EQ(file.tellg(), std::streampos(std::string("# hosts\nfirst\n").size()));
    EXPECT_EQ(source.next(), "second");
    EXPECT_EQ(file.tellg(), std::streampos(std::string("# hosts\nfirst\nsecond\n").size()));
}

#ifndef _WIN32
// The argument is given before the file is touched, so the failure costs only the file's hosts.
// The reason is the system's own text for reading a directory.
TEST(HostSource, ReadErrorEndsTheHostsWithItsReason)
{
    std::ifstream folder(std::filesystem::temp_directory_path(), std::ios::binary);
    ASSERT_TRUE(folder) << "a folder opens for reading here; reading it fails";
    HostSource source({"a"}, &folder, "hosts");

    const Drained drained = drain(source);

    EXPECT_EQ(drained.hosts, std::vector<std::string>{"a"});
    EXPECT_EQ(drained.problem, "cannot read hosts: Is a directory");
}
#endif

// The values 0x00, 0x1F and 0x7F are the ends of the ASCII control ranges. Blanks, the tilde and
// bytes from 0x80 up pass, so UTF-8 names are let through. The NUL needs a string built with a
// length, as a literal would end before it.
TEST(HostSource, ControlCharacters)
{
    EXPECT_EQ(controlCharacterIn("10.0.0.5"), std::nullopt);
    EXPECT_EQ(controlCharacterIn("h\xC3\xA9te ~!"), std::nullopt);
    EXPECT_EQ(controlCharacterIn(std::string(1, '\0')), 0x00);
    EXPECT_EQ(controlCharacterIn("a\x1f"), 0x1F);
    EXPECT_EQ(controlCharacterIn("\x7f"), 0x7F);
}

} // namespace
} // namespace quellary
