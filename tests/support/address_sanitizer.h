#pragma once

namespace quellary::testkit {

// True when this program was built with AddressSanitizer; the programs it starts are built alike.
inline bool builtWithAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace quellary::testkit
