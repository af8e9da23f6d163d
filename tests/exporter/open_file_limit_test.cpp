#include "process/open_file_limit.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quellary {
namespace {

TEST(OpenFileLimitTest, PlacesFitTheFilesTheyNeed)
{
    for (const std::size_t limit : {0u, 100u, 600u, 1024u, 4096u, 1048576u}) {
        const std::size_t places = maxConcurrentWithin(limit);
        EXPECT_GE(places, 1u);
        if (places > 1) {
            EXPECT_LE(filesNeededFor(places), limit) << limit;
        }
        EXPECT_GT(filesNeededFor(places + 1), limit) << limit;
        // Every probe of one scraper has its connection, and more besides.
        EXPECT_GT(connectionsPerAddressFor(places), places);
        EXPECT_GE(maxConnectionsFor(places), 2 * connectionsPerAddressFor(places));
    }
}

#ifndef _WIN32
// In a child with the soft and hard open-file limits given: 0 when fitMaxConcurrentToOpenFileLimit(512)
// allowed `expected` places, said so only when lowering, and left the soft limit room for them.
int fitInChild(rlim_t soft, rlim_t hard, std::size_t expected)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{soft, hard};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(10);
        const ProbesAllowed allowed = fitMaxConcurrentToOpenFileLimit(512);
        rlimit now{};
        ::getrlimit(RLIMIT_NOFILE, &now);
        const bool noticed = allowed.notice.find("--max-concurrent lowered from 512 to") != std::string::npos;
        ::_exit(allowed.units == expected && noticed == (expected < 512) &&
                        now.rlim_cur >= filesNeededFor(allowed.units)
                    ? 0
                    : 20);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OpenFileLimitTest, RaisesTheSoftLimitOrLowersThePlaces)
{
    EXPECT_EQ(fitInChild(1024, 1024, maxConcurrentWithin(1024)), 0);
    EXPECT_EQ(fitInChild(1024, 8192, 512), 0); // below any hard limit a test runs under
}
#endif

} // namespace
} // namespace quellary
