/*
 * Makes a wished number of parallel checks fit the process's limit of open files, first by raising
 * the soft limit, then by lowering the number. If the limit cannot be read, the number stays as
 * asked.
 */
#include "app/companion/open_file_limit.h"

#include <algorithm>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace quellary {

JobsAllowed fitJobsToOpenFileLimit(std::size_t jobs)
{
    JobsAllowed allowed{jobs, {}};
#ifndef _WIN32
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return allowed;
    const rlim_t needed = static_cast<rlim_t>(jobs * kFilesPerCheck + kFilesBesidesChecks);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        // The hard limit is passed back unchanged, since an ordinary process could not raise it
        // again.
        rlimit wanted{raised, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &wanted) == 0)
            limit.rlim_cur = raised;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        // For 600 jobs 1264 files are needed; a limit of 1024 leaves 960, enough for 480 jobs.
        const rlim_t room = limit.rlim_cur > kFilesBesidesChecks ? limit.rlim_cur - kFilesBesidesChecks : 0;
        allowed.jobs = std::max<std::size_t>(1, static_cast<std::size_t>(room / kFilesPerCheck));
        allowed.notice = "--jobs lowered from " + std::to_string(jobs) + " to " +
            std::to_string(allowed.jobs) + ": the limit of open files is " + std::to_string(limit.rlim_cur);
    }
#endif
    return allowed;
}

} // namespace quellary
