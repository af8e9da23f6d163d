/*
 * Runs a program as a child process through posix_spawn, with its output in a file that the test
 * reads back while the child still runs. The child's end is noticed when running() reaps it with
 * waitpid; m_ended then keeps stop() and the destructor from signalling or waiting for a process
 * id that the system may have given to another process. exporterPort() works on top of this,
 * polling the output until the exporter has named its port.
 */
#include "tests/exporter/child_program.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quellary::testkit {

ChildProgram::ChildProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& outputFile)
    : m_outputFile(outputFile)
{
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv holds pointers into words, so words must not change from here until the spawn.
    for (std::string& word : words)
        argv.push_back(word.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error becomes a copy of descriptor 1, so this must follow the action that opens the
    // file as 1.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The test's blocked signals must not reach the child's mask.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0)
        m_pid = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProgram::~ChildProgram()
{
    if (started() && !m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool ChildProgram::running()
{
    if (!started() || m_ended)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_ended = true;
        // A child ended by a signal has no exit code and is given as -1.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

int ChildProgram::stop(std::chrono::milliseconds limit)
{
    if (!running())
        return m_exitCode;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    // Asked once more, since the child may have ended between the last poll and the deadline; its
    // own exit code then still counts.
    if (running()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_ended = true;
        return -1;
    }
    return m_exitCode;
}

std::string ChildProgram::output() const
{
    std::ifstream file(m_outputFile, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool ChildProgram::waitForOutput(const std::string& text, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

int freePort(const std::string& address)
{
    boost::asio::io_context io;
    // Port 0 lets the system choose. The acceptor closes on return, so the port is free again but
    // not reserved.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address(address), 0});
    return acceptor.local_endpoint().port();
}

int exporterPort(ChildProgram& exporter, const std::string& address)
{
    // The dots of address match any character in the pattern, which does no harm to finding the
    // line.
    const std::regex listening("listening on " + address + ":([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && exporter.running()) {
        std::smatch match;
        const std::string output = exporter.output();
        if (std::regex_search(output, match, listening))
            return std::stoi(match[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

} // namespace quellary::testkit
