#pragma once

#include <atomic>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace quellary {

// Gets the standard streams ready before anything else opens a file or socket. A closed standard
// input or error is opened on the null device, so that no file or socket takes its number (a
// socket as standard error would receive the program's messages); a reader that closes its end
// of the output pipe makes writes fail instead of ending the program silently. Returns why the
// program cannot run when standard output itself is closed.
std::optional<std::string> prepareStandardStreams();

// Writes the program's output to standard output and remembers the first failed write, so that
// a full disk or a closed pipe ends the program with an error rather than a false success.
class StandardOutput {
public:
    // binary keeps "\n" line ends on Windows, where text mode would write CR LF.
    explicit StandardOutput(bool binary);

    // Writes text unless an earlier write failed. Returns false once any write has failed.
    bool write(std::string_view text);
    // Flushes what is buffered. Returns false when any write has failed.
    bool finish();
    // The same, for output that a reader waits for before the end.
    bool flush() { return finish(); }
    // Safe from any thread.
    bool failed() const { return m_failed; }
    // The system's reason for the failed write ("No space left on device").
    const std::string& problem() const { return m_problem; }

private:
    void fail();

    std::atomic<bool> m_failed{false};
    std::string m_problem;
};

// A stream buffer that passes what it gets to a StandardOutput, for writers that take an ostream.
class StandardOutputBuffer : public std::streambuf {
public:
    explicit StandardOutputBuffer(StandardOutput& output)
        : m_output(output)
    {
    }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    StandardOutput& m_output;
};

// Writes "quellary-check: " + message and a line end to standard error; a failure to do so is
// ignored, as there is nowhere left to tell.
void reportProblem(const std::string& message);

} // namespace quellary
