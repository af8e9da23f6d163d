#include "check/gcrypt_ready.h"

#include <gcrypt.h>

namespace quellary {
namespace {

bool startGcrypt()
{
    if (!gcry_check_version(GCRYPT_VERSION))
        return false;
    // Nothing secret passes through it (a public key, a key every client knows), so no locked
    // memory. Another part of the program may have finished the set-up already.
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
}

} // namespace

bool gcryptReady()
{
    // Initialised by the first caller while any others wait: the checker decodes on several threads.
    static const bool ready = startGcrypt();
    return ready;
}

} // namespace quellary
