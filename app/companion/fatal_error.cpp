#include "app/companion/fatal_error.h"

#include "app/companion/exit_codes.h"
#include "app/companion/standard_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace quellary {
namespace {

std::atomic<bool> g_nagios{false};

[[noreturn]] void endOnTermination()
{
    std::string problem = "internal error";
    try {
        if (const std::exception_ptr error = std::current_exception())
            std::rethrow_exception(error);
    } catch (const std::exception& error) {
        problem = std::string("cannot check the hosts: ") + error.what();
    } catch (...) {
    }
    std::_Exit(checkNotDone(problem));
}

} // namespace

void installFatalErrorHandler()
{
    std::set_terminate(endOnTermination);
}

void setFatalErrorFormat(OutputFormat format)
{
    g_nagios = format == OutputFormat::Nagios;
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
