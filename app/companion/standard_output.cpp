/*
 * Output passes through one StandardOutput, which stops writing at the first failure and keeps
 * that failure's reason until the end. StandardOutputBuffer translates its yes or no into what a
 * stream expects. Problem reports bypass both and go straight to standard error, so they still
 * work after output has failed.
 */
#include "app/companion/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quellary {

std::optional<std::string> prepareStandardStreams()
{
#ifndef _WIN32
    bool outputClosed = false;
    // Ascending order matters: with 0 and 2 closed, the first open takes 0, which leaves 2 as the
    // lowest free number when its turn comes.
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        outputClosed = outputClosed || stream == STDOUT_FILENO;
        // open() takes the lowest free number: this one.
        ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    std::signal(SIGPIPE, SIG_IGN);
    if (outputClosed)
        return "standard output is closed";
#endif
    return std::nullopt;
}

StandardOutput::StandardOutput(bool binary)
{
#ifdef _WIN32
    if (binary)
        _setmode(_fileno(stdout), _O_BINARY);
#else
    (void)binary;
#endif
}

bool StandardOutput::write(std::string_view text)
{
    if (m_failed)
        return false;
    // A short write need not set errno. Clearing it first keeps fail() from reporting the reason
    // of some earlier, unrelated call.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        fail();
    return !m_failed;
}

bool StandardOutput::finish()
{
    errno = 0;
    if (!m_failed && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        fail();
    return !m_failed;
}

void StandardOutput::fail()
{
    // Copied before anything else here can change errno.
    const int error = errno;
    m_failed = true;
    m_problem = error != 0 ? std::strerror(error) : "write failed";
}

StandardOutputBuffer::int_type StandardOutputBuffer::overflow(int_type c)
{
    // An end-of-file argument means there is no character to write, and the reply must differ from
    // eof, which would signal failure.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    return m_output.write(std::string_view(&character, 1)) ? c : traits_type::eof();
}

std::streamsize StandardOutputBuffer::xsputn(const char* text, std::streamsize count)
{
    // A failed write counts as zero characters, even if part of the text got out.
    return m_output.write(std::string_view(text, static_cast<std::size_t>(count))) ? count : 0;
}

void reportProblem(const std::string& message)
{
    const std::string line = "quellary-check: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace quellary
