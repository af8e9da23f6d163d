// quellary-check: the status check of the Quellary window, for a terminal or a script.

#include "app/console_run_host.h"
#include "app/version.h"
#include "check/tcp_client.h"
#include "serverlist/file_size_signal.h"
#include "serverlist/path_text.h"
#include "serverlist/server_list_file.h"
#include "serverlist/settings_path.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The exit statuses that printUsage promises; a change here needs one in that text. Help and
// version also end with 0.
constexpr int kAllAnswered = 0;
constexpr int kSomeProbeFailed = 1;
constexpr int kUsageError = 2;

// Takes the stream so that --help writes to standard output and a usage error to standard error.
void printUsage(std::ostream& out)
{
    out << "Usage: quellary-check [--] [HOST...]\n"
           "Checks whether the Lineage II login server (port 2106) and game server (port 7777)\n"
           "of each HOST answer, and prints the same log as the Quellary window.\n"
           "Without HOST, checks every host of the server list in quellary.ini beside this\n"
           "program. The settings file is never written.\n"
           "\n"
           "  --help     show this text\n"
           "  --version  show the version\n"
           "\n"
           "Exit status: 0 when every server answered, 1 when a probe failed, 2 on a usage error.\n";
}

// An empty error means no wrong option was met; main looks at it first, so a wrong option wins
// over help and version.
struct Arguments {
    std::vector<std::string> hosts;
    bool help = false;
    bool version = false;
    std::string error;
};

// Goes on after a wrong option, so with two of them error names the last.
Arguments parseArguments(int argc, char** argv)
{
    Arguments arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // After --, text that starts with a dash is a host too; an empty text and a lone dash are
        // hosts anywhere. So "-- -x" gives the host -x, while -x alone is an unknown option.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-')
            arguments.hosts.emplace_back(argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--help" || argument == "-h")
            arguments.help = true;
        else if (argument == "--version")
            arguments.version = true;
        else
            arguments.error = "unknown option " + std::string(argument);
    }
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    // Done before the first write, so that reaching a file-size limit makes the write fail instead
    // of ending the program.
    quellary::ignoreFileSizeSignal();
    const Arguments arguments = parseArguments(argc, argv);
    if (!arguments.error.empty()) {
        std::cerr << "quellary-check: " << arguments.error << "\n";
        printUsage(std::cerr);
        return kUsageError;
    }
    if (arguments.help) {
        printUsage(std::cout);
        return kAllAnswered;
    }
    if (arguments.version) {
        std::cout << "quellary-check " << quellary::kFileVersion << "\n";
        return kAllAnswered;
    }

    std::filesystem::path settingsFile;
    // The path is needed even when HOSTs are given, because the run host below takes the saved
    // list in either case.
    try {
        settingsFile = quellary::settingsFilePath();
    } catch (const std::exception& error) {
        std::cerr << "quellary-check: cannot find the settings file: " << error.what() << "\n";
        return kUsageError;
    }
    std::vector<std::string> serverList = quellary::loadServerList(settingsFile);
    const std::vector<std::string> hosts = arguments.hosts.empty() ? serverList : arguments.hosts;
    if (hosts.empty()) {
        // Without a problem the message reads "the server list in ... is empty"; with one it names
        // the settings file and adds the problem's own words.
        const auto problem = quellary::settingsFileProblem(settingsFile);
        std::cerr << "quellary-check: no HOST given and "
                  << (problem ? "the settings file " : "the server list in ")
                  << quellary::pathText(settingsFile) << " " << problem.value_or("is empty") << "\n";
        return kUsageError;
    }

    quellary::TcpClient tcp;
    quellary::ConsoleRunHost runHost(serverList, std::cout);
    bool allAnswered = true;
    for (const std::string& host : hosts) {
        runHost.setHostText(host);
        const quellary::RunOutcome outcome = quellary::runStatusCheck(runHost, tcp);
        // The check has already run at this point, so a failed host does not stop the later ones;
        // one missing answer makes the status 1 for the whole run.
        allAnswered = allAnswered && outcome.loginServerAnswered && outcome.gameServerAnswered;
    }
    std::cout.flush();
    return allAnswered ? kAllAnswered : kSomeProbeFailed;
}
