// quellary-check: the status check of the Quellary window, for a terminal, a script or a monitor.

#include "app/companion/companion_run.h"
#include "app/companion/fatal_error.h"
#include "serverlist/file_size_signal.h"

#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    quellary::installFatalErrorHandler();
    quellary::setFatalErrorFormat(argc, argv);
    // A file-size limit makes a write fail instead of ending the program.
    quellary::ignoreFileSizeSignal();
    try {
        return quellary::runCompanion(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        return quellary::checkNotDone(std::string("cannot check the hosts: ") + error.what());
    } catch (...) {
        return quellary::checkNotDone("cannot check the hosts: internal error");
    }
}
