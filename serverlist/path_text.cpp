/*
 * Converts a path to 8-bit text: on Windows by measuring and then filling a buffer, elsewhere by
 * handing over the bytes unchanged.
 */
#include "serverlist/path_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quellary {

#ifdef _WIN32
std::string pathText(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    // WideCharToMultiByte treats a length of 0 as an error, so an empty path is answered first.
    if (wide.empty())
        return {};
    const int wideLength = static_cast<int>(wide.size());
    // With an explicit input length, the count returned includes no terminating zero.
    const int length =
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
    return text;
}
#else
std::string pathText(const std::filesystem::path& path)
{
    return path.string(); // the bytes as the system gave them
}
#endif

} // namespace quellary
