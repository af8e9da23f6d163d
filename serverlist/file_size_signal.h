#pragma once

namespace quellary {

// Makes a write beyond the process's file-size limit (ulimit -f) fail with an error instead of
// ending the program with SIGXFSZ, so that a save reports "Unable to write to ..." and removes
// its temporary file. Programs call it first thing; on systems without the signal it does
// nothing.
void ignoreFileSizeSignal();

} // namespace quellary
