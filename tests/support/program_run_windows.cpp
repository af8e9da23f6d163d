/*
 * Starts a program with its three standard handles tied to files, waits for it, and reads the two
 * output files back as text. Windows passes a single command line, so the arguments are widened,
 * quoted and joined first. Since output goes to files and not to pipes, the wait needs no reader
 * beside it. The files have fixed names in scratch, so runs that overlap need folders of their
 * own.
 */
#include "tests/support/program_run.h"

#include <fstream>
#include <sstream>

#include <windows.h>

namespace quellary::testkit {
namespace {

// Bounds the wait for the program and, after a forced end, the wait until it is gone.
constexpr DWORD kLongestRunMilliseconds = 60000;

// One argument in quotes, so that the started program's C runtime splits it back out whole:
// backslashes are doubled only where a quote follows them.
std::wstring quotedArgument(const std::wstring& argument)
{
    std::wstring result = L"\"";
    // Length of the current run of backslashes, held back until the next character shows how to
    // write it.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: a\"b
        // becomes a\\\"b. Before other characters they stay n.
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

// Arguments are 8-bit text in the system's code page, as the program's main() gets them.
std::wstring wideFromAnsi(const std::string& text)
{
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // This first call only measures. As the size is passed, no terminator is counted.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

HANDLE inheritableFile(const std::filesystem::path& path, DWORD access, DWORD disposition)
{
    // TRUE makes the handle inheritable; without it the started program could not use it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file's text with each CR LF as LF.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string raw = bytes.str();
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only a CR right before an LF is dropped; a lone one stays.
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    }
    return text;
}

} // namespace

ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch)
{
    return runProgram(program, arguments, scratch, L"NUL");
}

ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch, const std::filesystem::path& inputFile)
{
    ProgramRun finished;
    const std::filesystem::path outFile = scratch / "stdout.txt";
    const std::filesystem::path errFile = scratch / "stderr.txt";
    const HANDLE input = inheritableFile(inputFile, GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = inheritableFile(outFile, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = inheritableFile(errFile, GENERIC_WRITE, CREATE_ALWAYS);

    // The program's own path comes first, as its argv[0].
    std::wstring commandLine = quotedArgument(program.native());
    for (const std::string& argument : arguments)
        commandLine += L" " + quotedArgument(wideFromAnsi(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    // Nothing is started unless all three files opened; a missing input file ends here.
    const bool started = input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
        error != INVALID_HANDLE_VALUE &&
        ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process);
    // The started program has inherited its own copies, so these are closed whether or not it
    // started.
    for (const HANDLE handle : {input, output, error}) {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    if (!started)
        return finished;

    // After a timeout exitCode stays -1, and whatever was written until then is still returned.
    // The program is ended and waited for before its files are read.
    if (::WaitForSingleObject(process.hProcess, kLongestRunMilliseconds) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (::GetExitCodeProcess(process.hProcess, &code))
            finished.exitCode = static_cast<int>(code);
    } else {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, kLongestRunMilliseconds);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    finished.out = readText(outFile);
    finished.err = readText(errFile);
    return finished;
}

} // namespace quellary::testkit
