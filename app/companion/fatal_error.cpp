#include "app/companion/fatal_error.h"

#include "app/companion/exit_codes.h"
#include "app/companion/standard_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace quellary {
namespace {

// Atomic because the terminate handler may run on any thread.
std::atomic<bool> g_nagios{false};

// Runs when an exception escapes, perhaps for want of memory: it writes with stdio alone and
// allocates nothing.
[[noreturn]] void endOnTermination()
{
    const char* what = "internal error";
    // Null when terminate was called without an exception; the text then stays "internal error".
    const std::exception_ptr error = std::current_exception();
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        what = exception.what();
    } catch (...) {
    }
    std::fputs("quellary-check: cannot check the hosts: ", stderr);
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (g_nagios) {
        std::fputs("QUELLARY UNKNOWN - cannot check the hosts: ", stdout);
        std::fputs(what, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    // Runs no destructors or exit handlers and need not flush stdio, hence the flushes above.
    std::_Exit(kCheckNotDone);
}

#if defined(__GLIBC__)
// Before the other files' static objects are built (CLI11's validators allocate): with too little
// memory for them, the program ends as on any other failure, not with an abort. glibc hands
// constructors the program's arguments.
__attribute__((constructor(101))) void installBeforeStaticObjects(int argc, char** argv, char**)
{
    std::set_terminate(endOnTermination);
    setFatalErrorFormat(argc, argv);
}
#endif

} // namespace

void installFatalErrorHandler()
{
    std::set_terminate(endOnTermination);
}

void setFatalErrorFormat(OutputFormat format)
{
    g_nagios = format == OutputFormat::Nagios;
}

void setFatalErrorFormat(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--format=nagios") == 0 ||
            (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc &&
             std::strcmp(argv[i + 1], "nagios") == 0))
            g_nagios = true;
    }
}

int checkNotDone(const std::string& problem)
{
    reportProblem(problem);
    if (g_nagios) {
        const std::string line = nagiosUnknownLine(problem);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    return kCheckNotDone;
}

} // namespace quellary
