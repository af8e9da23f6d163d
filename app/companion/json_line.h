#pragma once

#include "check/host_check.h"

#include <string>

namespace quellary {

// One result as one line of JSON, without its line end:
//   {"host", "address", "ok", "duration_s", "resolve_s", "login", "game"}
// login and game each hold "ok", "state", "connect_s" and "error" ({"code", "message"} or null);
// login also holds "greeting_s", "bytes", "data" (lower-case hex of the greeting) and "greeting"
// ({"form", "revision", "session_id", "key_fingerprint"} or null). Values that were not measured
// are null; seconds are rounded to the microsecond. Texts that are not valid UTF-8 have each
// stray byte replaced by U+FFFD (validUtf8), so any host text gives a line a JSON parser reads.
std::string jsonLineOf(const HostCheckResult& result);

// The same line appended to out, so that a writer of many lines can keep one buffer.
void appendJsonLine(std::string& out, const HostCheckResult& result);

} // namespace quellary
