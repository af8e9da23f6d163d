#pragma once

namespace quellary {

// ReplaceFileW's errors after which the old file is no longer where it was (its own numbers, so
// that the decision below builds and is tested on every system).
inline constexpr unsigned long kUnableToMoveReplacement = 1176;  // ERROR_UNABLE_TO_MOVE_REPLACEMENT
inline constexpr unsigned long kUnableToMoveReplacement2 = 1177; // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2

// What a save does when ReplaceFileW, given no backup file name, fails to put the temporary file
// in the settings file's place.
enum class AfterReplaceFailure {
    // The old file is still in place: the temporary file is not needed.
    RemoveTemporaryFile,
    // The old file is gone (1176) or renamed (1177), and the temporary file holds the only copy
    // of the file's content under its own name: move it into place, and keep it unless that
    // succeeds.
    FinishWithMove,
};

AfterReplaceFailure afterReplaceFailure(unsigned long error);

} // namespace quellary
