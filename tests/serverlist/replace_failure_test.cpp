#include "serverlist/replace_failure.h"

#include <gtest/gtest.h>

namespace quellary {
namespace {

// After ReplaceFileW failed, the temporary file is removed only while the old file is still in
// its place; otherwise it holds the only copy and the move into place is finished by hand.
TEST(AfterReplaceFailure, TemporaryFileStaysWhenTheOldFileHasLeftItsPlace)
{
    const struct {
        unsigned long error;
        AfterReplaceFailure after;
    } cases[] = {
        {1176, AfterReplaceFailure::FinishWithMove},      // old file gone
        {1177, AfterReplaceFailure::FinishWithMove},      // old file under another name
        {1175, AfterReplaceFailure::RemoveTemporaryFile}, // old file could not be removed
        {5, AfterReplaceFailure::RemoveTemporaryFile},    // access denied
        {32, AfterReplaceFailure::RemoveTemporaryFile},   // sharing violation
        {2, AfterReplaceFailure::RemoveTemporaryFile},    // file not found
        {0, AfterReplaceFailure::RemoveTemporaryFile},    {1178, AfterReplaceFailure::RemoveTemporaryFile},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(afterReplaceFailure(c.error), c.after) << c.error;
    }
}

} // namespace
} // namespace quellary
