/*
 * Sorts a failed replace by its error number: 1176 and 1177 finish the move, others discard the
 * temporary file.
 */
#include "serverlist/replace_failure.h"

namespace quellary {

AfterReplaceFailure afterReplaceFailure(unsigned long error)
{
    const bool oldFileMoved = error == kUnableToMoveReplacement || error == kUnableToMoveReplacement2;
    return oldFileMoved ? AfterReplaceFailure::FinishWithMove : AfterReplaceFailure::RemoveTemporaryFile;
}

} // namespace quellary
