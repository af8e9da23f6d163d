#pragma once

#include "app/companion/command_line.h"

#include <string>

namespace quellary {

// Ends the program on any unexpected failure with a message and a defined exit code rather than
// an abort: an exception that nobody catches, on any thread, ends it as checkNotDone does.
void installFatalErrorHandler();

// The format asked for, so that a check not done also writes the nagios format's UNKNOWN line.
void setFatalErrorFormat(OutputFormat format);
// The same, from the program's arguments as main gets them, allocating nothing: a failure before
// the command line is read still speaks the nagios format.
void setFatalErrorFormat(int argc, char** argv);

// Reports problem on standard error ("quellary-check: " + problem), writes the UNKNOWN line to
// standard output in the nagios format, and returns kCheckNotDone (UNKNOWN too).
int checkNotDone(const std::string& problem);

} // namespace quellary
