#pragma once

namespace quellary {

// The companion's exit codes in the text, jsonl and prometheus formats. The nagios format uses the
// monitoring plugins' states instead (NagiosState), where a usage error is UNKNOWN (3).
inline constexpr int kAllAnswered = 0;
inline constexpr int kSomeProbeFailed = 1;
inline constexpr int kUsageError = 2;
// The check could not be done or its output not written: out of memory, threads or files, a
// failed write to standard output, any other unexpected failure.
inline constexpr int kCheckNotDone = 3;

} // namespace quellary
