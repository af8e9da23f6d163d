/*
 * Ignoring SIGXFSZ makes an oversized write return EFBIG to its caller.
 */
#include "serverlist/file_size_signal.h"

#include <csignal>

namespace quellary {

void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace quellary
