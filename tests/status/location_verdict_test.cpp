/*
 * Runs verdictOf() on one check per location and compares the single state it gives the server.
 * Locations in maintenance, not done or silent for too long cast no vote. The rest are the voters,
 * and the server counts as failing only once a quorum of them sees it fail. A failure seen by
 * fewer is listed in unreachableFrom while the state comes from the locations that answer. The
 * later tests move the clocks, since check times and the judging time may come from different
 * machines.
 */
#include "app/status/location_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellary::status {
namespace {

// A fixed time in seconds, so that no result depends on when the tests run.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr ServerState U = ServerState::Up;
constexpr ServerState S = ServerState::Degraded;
constexpr ServerState P = ServerState::Partial;
constexpr ServerState D = ServerState::Down;
constexpr ServerState M = ServerState::Maintenance;
constexpr ServerState N = ServerState::NotDone;

LocationCheck at(std::string location, ServerState state, std::int64_t secondsAgo = 0)
{
    return {std::move(location), kNow - secondsAgo, state, 0.01};
}

TEST(LocationVerdict, FailingOnlyWhenAQuorumOfTheLocationsCountedSeesIt)
{
    struct Case {
        const char* what;
        std::vector<LocationCheck> checks;
        std::optional<int> quorum;
        ServerState state;
        std::vector<std::string> unreachableFrom;
    };
    // With no quorum given, more than half of the voters must fail: 2 of 3, 2 of 2, 1 of 1.
    // Partial counts as failing, and one partial among the failing makes the verdict partial. A
    // given quorum is not lowered to the number of voters, so one location down with a quorum of 2
    // still gives up.
    const std::vector<Case> cases{
        {"one location, as before", {at("fra", D)}, {}, D, {}},
        {"one location up", {at("fra", U)}, {}, U, {}},
        {"one of three down", {at("fra", D), at("msk", U), at("sao", U)}, {}, U, {"fra"}},
        {"two of three down", {at("fra", D), at("msk", D), at("sao", U)}, {}, D, {}},
        {"two of three failing, one partial", {at("fra", D), at("msk", P), at("sao", U)}, {}, P, {}},
        {"two of three partial", {at("fra", P), at("msk", P), at("sao", U)}, {}, P, {}},
        {"one of two down: no majority", {at("fra", D), at("msk", U)}, {}, U, {"fra"}},
        {"both of two down", {at("fra", D), at("msk", D)}, {}, D, {}},
        {"a quorum of one", {at("fra", D), at("msk", U), at("sao", U)}, 1, D, {}},
        {"a quorum of three, two failing", {at("sao", D), at("fra", P), at("msk", U)}, 3, U, {"fra", "sao"}},
        {"a quorum beyond the locations", {at("fra", D)}, 2, U, {"fra"}},
        {"slow where it answers", {at("fra", S), at("msk", D), at("sao", S)}, {}, S, {"msk"}},
        {"up anywhere is up", {at("fra", S), at("msk", U)}, {}, U, {}},
        {"maintenance votes for neither", {at("fra", M), at("msk", D), at("sao", U)}, {}, U, {"msk"}},
        {"maintenance votes for neither, down", {at("fra", M), at("msk", D)}, {}, D, {}},
        {"not done votes for neither", {at("fra", N), at("msk", N), at("sao", D)}, {}, D, {}},
        {"maintenance alone", {at("fra", M), at("msk", N)}, {}, M, {}},
        {"not done alone", {at("fra", N)}, {}, N, {}},
        {"no check", {}, {}, ServerState::Unknown, {}},
        {"a silent location drops out", {at("fra", D), at("msk", D, 3 * 60 + 11), at("sao", U)}, {}, U, {"fra"}},
        {"within three intervals and the margin", {at("fra", D), at("msk", D, 3 * 60 + 10), at("sao", U)}, {}, D, {}},
    };
    for (const Case& c : cases) {
        const LocationVerdict verdict = verdictOf(c.checks, kNow, {60, c.quorum});
        EXPECT_EQ(stateName(verdict.state), stateName(c.state)) << c.what;
        EXPECT_EQ(verdict.unreachableFrom, c.unreachableFrom) << c.what;
        // Locations without a vote stay in the list, so its size is that of the input.
        EXPECT_EQ(verdict.locations.size(), c.checks.size()) << c.what;
    }
}

TEST(LocationVerdict, LocationsComeByNameWithTheSilentOnesMarkedSinceTheirLastCheck)
{
    const LocationVerdict verdict = verdictOf({at("sao", U), at("fra", D, 600), at("msk", U, 30)}, kNow, {60, {}});
    ASSERT_EQ(verdict.locations.size(), 3u);
    EXPECT_EQ(verdict.locations[0].check.location, "fra");
    EXPECT_TRUE(verdict.locations[0].silent);
    EXPECT_EQ(verdict.locations[0].check.time, kNow - 600);
    EXPECT_EQ(verdict.locations[1].check.location, "msk");
    EXPECT_FALSE(verdict.locations[1].silent);
    EXPECT_EQ(verdict.locations[2].check.location, "sao");
    EXPECT_EQ(verdict.voters, 2);
    // The majority is taken of the 2 voters left, not of the 3 locations.
    EXPECT_EQ(verdict.quorum, 2);
    EXPECT_EQ(verdict.state, U);
    EXPECT_TRUE(verdict.unreachableFrom.empty()); // the silent one's down is not heard
}

// Every machine judges with its own clock; those a few seconds apart must reach the same verdict.
TEST(LocationVerdict, ClocksAFewSecondsApartGiveTheSameVerdict)
{
    // Three locations checked a server within a second of each other, 2 intervals of 10 s ago
    // and now; fra's clock is 8 s ahead, sao's 8 s behind.
    const std::int64_t interval = 10;
    // If msk dropped out, one down against one up would miss the quorum of 2 and the state would
    // be up.
    const std::vector<LocationCheck> checks{
        {"fra", kNow + 8, D, {}},
        {"msk", kNow - 2 * interval, D, {}},
        {"sao", kNow - 8, U, 0.02},
    };
    // At skew 30 the local clock alone makes msk's check 50 s old, past three intervals and 10 s
    // (40 s), yet it must still vote.
    for (const std::int64_t skew : {-8, 0, 8, 30, -30}) {
        const LocationVerdict verdict = verdictOf(checks, kNow + skew, {interval, {}});
        EXPECT_EQ(verdict.state, D) << "local clock " << skew << " s off";
        EXPECT_EQ(verdict.voters, 3) << "local clock " << skew << " s off";
    }
    // msk has not checked for 4 intervals: silent, whichever clock judges (within the margin).
    std::vector<LocationCheck> late = checks;
    // At skew -8 this check is just 40 s old by the local clock, but 56 s older than fra's, and
    // must be silent.
    late[1].time = kNow - 4 * interval - 8;
    for (const std::int64_t skew : {-8, 0, 8}) {
        const LocationVerdict verdict = verdictOf(late, kNow + skew, {interval, {}});
        EXPECT_EQ(verdict.state, U) << "local clock " << skew << " s off";
        EXPECT_TRUE(verdict.locations[1].silent) << "local clock " << skew << " s off";
        EXPECT_EQ(verdict.unreachableFrom, (std::vector<std::string>{"fra"})) << "local clock " << skew << " s off";
    }
}

// A clock an hour ahead counts its own check, but cannot make the others' look old.
TEST(LocationVerdict, AClockFarAheadSilencesNoOne)
{
    const LocationVerdict verdict =
        verdictOf({{"fra", kNow + 3600, D, {}}, at("msk", D, 5), at("sao", U, 5)}, kNow, {60, {}});
    EXPECT_EQ(verdict.state, D);
    // The state alone would not show a fault here: with the other two silenced, fra's own down
    // would still give down, but with 1 voter.
    EXPECT_EQ(verdict.voters, 3);
}

} // namespace
} // namespace quellary::status
