#pragma once

namespace quellary {

// Makes libgcrypt ready for use: once per process, however many threads ask at the same time.
// False when the library in use is older than the headers the program was built with; nothing
// may then call libgcrypt.
bool gcryptReady();

} // namespace quellary
