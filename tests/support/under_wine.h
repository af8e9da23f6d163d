#pragma once

#ifdef _WIN32
#include <winsock2.h> // before windows.h, which would otherwise bring the old winsock.h that Asio refuses
#include <windows.h>
#endif

namespace quellary::testkit {

// Whether the Windows build runs under Wine, whose socket layer sits on this machine's and
// differs from Windows in a few places that tests must step around.
inline bool runningUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace quellary::testkit
