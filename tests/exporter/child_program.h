#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quellary::testkit {

// A program started in the background for a test, its standard output and error going to a
// file. Stopped by stop(), or killed by the destructor. POSIX only.
class ChildProgram {
public:
    ChildProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& outputFile);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return m_pid > 0; }
    // Its process id; -1 when it did not start.
    int pid() const { return m_pid; }
    // Whether it is still running.
    bool running();
    // Sends SIGTERM and waits for the end, at most limit, then kills it. Gives its exit code, or
    // -1 when it did not exit by itself within limit (or ended by a signal).
    int stop(std::chrono::milliseconds limit);
    // What it wrote so far.
    std::string output() const;
    // Whether text is in its output within limit, looked for every 50 ms.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit) const;

private:
    int m_pid = -1;
    int m_exitCode = -1;
    bool m_ended = false;
    std::filesystem::path m_outputFile;
};

// The port quellary-exporter says it listens on at address ("listening on ADDRESS:PORT"),
// waiting up to 10 s for the line; 0 when it does not come or the program ends first.
int exporterPort(ChildProgram& exporter, const std::string& address);

// A loopback port nothing listens on at the moment of asking.
int freePort(const std::string& address);

} // namespace quellary::testkit
