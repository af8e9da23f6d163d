#include "app/exporter/exporter_options.h"
#include "http/listen_address.h"

#include <gtest/gtest.h>

namespace quellary {
namespace {

using namespace std::chrono_literals;

TEST(ListenAddressTest, ReadsTheFormsOtherExportersTake)
{
    const std::vector<std::tuple<std::string, std::string, int, bool>> good = {
        {"127.0.0.1:9655", "127.0.0.1", 9655, false},
        {":9655", "::", 9655, true},
        {"0.0.0.0:80", "0.0.0.0", 80, true},
        {"[::1]:9655", "::1", 9655, false},
        {"[::]:1", "::", 1, true},
        {"localhost:0", "localhost", 0, false},
        {"127.0.0.1:65535", "127.0.0.1", 65535, false},
    };
    for (const auto& [text, host, port, every] : good) {
        const std::optional<ListenAddress> address = parseListenAddress(text);
        ASSERT_TRUE(address) << text;
        EXPECT_EQ(address->host, host);
        EXPECT_EQ(address->port, port);
        EXPECT_EQ(address->everyInterface, every) << text;
    }
    // 65536 is one past the highest port. "::1:9655" fails because, without brackets, nothing
    // tells the address's colons from the one before the port.
    for (const std::string bad : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:http", "::1:9655",
                                  "[]:9655", "[::1:9655", "127.0.0.1:-1", "127.0.0.1:999999"})
        EXPECT_FALSE(parseListenAddress(bad)) << bad;
    // A host with colons gets its brackets back, so the text can be parsed again: "[::1]:9655" is
    // also a good row above.
    EXPECT_EQ(listenAddressText("::1", 9655), "[::1]:9655");
    EXPECT_EQ(listenAddressText("127.0.0.1", 0), "127.0.0.1:0");
}

OptionsReading read(std::vector<std::string> arguments)
{
    // By convention argv[0] is the program's name; without it the first real argument would stand
    // in that place.
    arguments.insert(arguments.begin(), "quellary-exporter");
    std::vector<const char*> argv;
    // The loop goes by reference because argv keeps pointers into these strings. They stay valid
    // until read returns, and arguments must not change once they are taken.
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return readExporterOptions(static_cast<int>(argv.size()), argv.data(), "1.2.3");
}

TEST(ExporterOptionsTest, DefaultsListenOnLoopbackOnly)
{
    const OptionsReading reading = read({});
    ASSERT_TRUE(reading.options) << reading.errors;
    EXPECT_EQ(reading.options->listen.host, "127.0.0.1");
    EXPECT_EQ(reading.options->listen.port, 9655);
    EXPECT_FALSE(reading.options->listen.everyInterface);
    EXPECT_TRUE(reading.options->allow.empty());
    EXPECT_EQ(reading.options->maxConcurrent, 256u);
    EXPECT_EQ(reading.options->limits.connectTimeout, 21s);
    EXPECT_EQ(reading.options->limits.readTimeout, 10s);
}

TEST(ExporterOptionsTest, ReadsEveryOption)
{
    const OptionsReading reading =
        read({"--web.listen-address=:9100", "--allow", "10.0.0.0/8,login.example.org", "--allow=192.168.1.1",
              "--max-concurrent", "8", "--connect-timeout", "2.5", "--read-timeout=0.25"});
    ASSERT_TRUE(reading.options) << reading.errors;
    EXPECT_TRUE(reading.options->listen.everyInterface);
    EXPECT_EQ(reading.options->listen.port, 9100);
    EXPECT_EQ(reading.options->allow.entries(),
              (std::vector<std::string>{"10.0.0.0/8", "192.168.1.1/32", "login.example.org"}));
    EXPECT_EQ(reading.options->maxConcurrent, 8u);
    EXPECT_EQ(reading.options->limits.connectTimeout, 2500ms);
    EXPECT_EQ(reading.options->limits.readTimeout, 250ms);
}

TEST(ExporterOptionsTest, HelpAndVersionEndWithSuccess)
{
    const OptionsReading help = read({"--help"});
    // Missing options alone do not mean failure; the exit code tells help and version from a usage
    // error.
    EXPECT_FALSE(help.options);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--web.listen-address", "--allow", "--max-concurrent", "--connect-timeout",
                               "--read-timeout", "--version"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;

    const OptionsReading version = read({"--version"});
    EXPECT_FALSE(version.options);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "quellary-exporter 1.2.3\n");
}

TEST(ExporterOptionsTest, UsageErrorsEndWithTwo)
{
    // "nan" and "inf" are words the standard number parsers accept, so they need a refusal of
    // their own. A /40 prefix is longer than the 32 bits of an IPv4 address.
    const std::vector<std::vector<std::string>> bad = {
        {"--max-concurrent", "0"},
        {"--max-concurrent", "many"},
        {"--connect-timeout", "0"},
        {"--connect-timeout", "-1"},
        {"--read-timeout", "nan"},
        {"--read-timeout", "inf"},
        {"--web.listen-address", "9655"},
        {"--allow", "10.0.0.0/40"},
        {"--allow", "http://x"},
        {"--no-such-option"},
        {"stray-argument"},
    };
    for (const std::vector<std::string>& arguments : bad) {
        const OptionsReading reading = read(arguments);
        EXPECT_FALSE(reading.options) << arguments.front();
        EXPECT_EQ(reading.exitCode, 2) << arguments.front();
        EXPECT_FALSE(reading.errors.empty()) << arguments.front();
    }
}

TEST(ExporterOptionsTest, AnEmptyAllowItemIsNamedNotTheNextOption)
{
    // The lone comma splits into two empty items. The option after it is well formed, so its name
    // must not turn up in the errors.
    const OptionsReading reading = read({"--allow=,", "--web.listen-address=:9100"});
    EXPECT_FALSE(reading.options);
    EXPECT_EQ(reading.exitCode, 2);
    EXPECT_NE(reading.errors.find("--allow: an empty item"), std::string::npos) << reading.errors;
    EXPECT_EQ(reading.errors.find("web.listen-address"), std::string::npos) << reading.errors;
}

} // namespace
} // namespace quellary
