#pragma once

#include "text/code_page.h"

#include <QString>

#include <string>

namespace quellary {

// Entries, host texts and log lines pass through QString without losing a byte, so that an entry
// loaded from a file in another code page is probed and saved as it was loaded; bytes the code
// page has no character for show as stand-ins.
inline QString fromProgramText(const std::string& text)
{
    return QString::fromStdU16String(utf16KeepingBytes(text));
}

// The reverse of fromProgramText.
inline std::string toProgramText(const QString& text)
{
    return programTextKeepingBytes(text.toStdU16String());
}

} // namespace quellary
