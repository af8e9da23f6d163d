#include "app/exporter/probe_plan.h"

#include <gtest/gtest.h>

#include <cctype>

namespace quellary {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// No header and an empty header are different cases: the first is usable, the second is refused.
// Both expect no total, so usable is what tells them apart.
struct BudgetCase {
    std::optional<std::string> header;
    std::optional<milliseconds> total;
    bool usable;
};

// Names the case in gtest's messages by its header, not by the object's bytes.
void PrintTo(const BudgetCase& c, std::ostream* out)
{
    *out << "header " << (c.header ? '"' + *c.header + '"' : std::string("none"));
}

class ProbeBudgetTest : public ::testing::TestWithParam<BudgetCase> { };

std::string budgetCaseName(const ::testing::TestParamInfo<BudgetCase>& info)
{
    // gtest needs unique test names, and "-10", "+10" and " 10" all turn into "_10". The index
    // keeps them apart; "9.5" at place 3 becomes "3_9_5".
    std::string name = std::to_string(info.index) + "_";
    // The cast matters because isalnum is undefined for negative char values.
    for (const char c : info.param.header.value_or("none"))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

TEST_P(ProbeBudgetTest, KeepsHalfASecondOfTheScrapeTimeout)
{
    const BudgetCase& c = GetParam();
    // The view points into the case's own string, which outlives the call. An empty header stays
    // present here and does not turn into a missing one.
    const ProbeBudget budget = probeBudget(c.header ? std::optional<std::string_view>(*c.header)
                                                    : std::optional<std::string_view>());
    EXPECT_EQ(budget.problem.empty(), c.usable) << budget.problem;
    EXPECT_EQ(budget.total, c.total);
}

// The total is the header in milliseconds less 500, with fractions cut and not rounded: "2.9999"
// gives 2499 ms, where rounding would give 2500. "0.501" leaves 1 ms and is usable, while "0.5"
// leaves nothing and is refused. A decimal point needs digits on both sides.
INSTANTIATE_TEST_SUITE_P(
    Headers, ProbeBudgetTest,
    ::testing::Values(BudgetCase{std::nullopt, std::nullopt, true}, BudgetCase{"10", 9500ms, true},
                      BudgetCase{"1", 500ms, true}, BudgetCase{"9.5", 9000ms, true},
                      BudgetCase{"0.501", 1ms, true}, BudgetCase{"2.9999", 2499ms, true},
                      BudgetCase{"120", 119500ms, true}, BudgetCase{"0.5", std::nullopt, false},
                      BudgetCase{"0.4", std::nullopt, false}, BudgetCase{"0", std::nullopt, false},
                      BudgetCase{"", std::nullopt, false}, BudgetCase{"-10", std::nullopt, false},
                      BudgetCase{"+10", std::nullopt, false}, BudgetCase{"1e3", std::nullopt, false},
                      BudgetCase{"10.", std::nullopt, false}, BudgetCase{".5", std::nullopt, false},
                      BudgetCase{" 10", std::nullopt, false}, BudgetCase{"nan", std::nullopt, false},
                      BudgetCase{"inf", std::nullopt, false}, BudgetCase{"1.2.3", std::nullopt, false},
                      BudgetCase{"9999999999", std::nullopt, false},
                      BudgetCase{"999999999", 999999999000ms - 500ms, true}),
    budgetCaseName);

TEST(TargetsOfQueryTest, KeepsEveryTargetInOrder)
{
    using Targets = std::vector<std::string>;
    EXPECT_EQ(targetsOfQuery(""), Targets{});
    EXPECT_EQ(targetsOfQuery("module=x"), Targets{});
    EXPECT_EQ(targetsOfQuery("target=10.0.0.5"), Targets{"10.0.0.5"});
    // Repeated targets are not merged, so planProbe can see that a query named more than one.
    EXPECT_EQ(targetsOfQuery("target=A&target=A"), (Targets{"A", "A"}));
    EXPECT_EQ(targetsOfQuery("target=127.0.0.1;target=127.0.9.9"), (Targets{"127.0.0.1", "127.0.9.9"}));
    // Parameter names are decoded too, so "t%61rget" counts as target. A bare "target" without "="
    // yields an empty target.
    EXPECT_EQ(targetsOfQuery("x=1&t%61rget=a%2Eb+c&target"), (Targets{"a.b c", ""}));
    // Broken escapes stay as written, and decoding goes on after them: "%zz" is kept while "%41"
    // becomes "A".
    EXPECT_EQ(targetsOfQuery("target=%4&target=%zz%41"), (Targets{"%4", "%zzA"}));
}

// Both timeouts lie between the 2.5 s and 59.5 s budgets used below, so one test can show them cut
// and left alone.
CheckLimits baseLimits()
{
    CheckLimits limits;
    limits.connectTimeout = 21s;
    limits.readTimeout = 10s;
    limits.totalTimeout = 99s; // never kept: the total comes from the scrape
    return limits;
}

AllowList allowOnly(const std::string& entries)
{
    std::string error;
    return AllowList::parse({entries}, error).value();
}

TEST(PlanProbeTest, ProbesOneGoodTargetWithinTheScrapeTimeout)
{
    // 3 s less the half second leaves 2500 ms, which caps both the 21 s connect and the 10 s read
    // timeout.
    const ProbePlan plan = planProbe({{"10.0.0.5"}, "3"}, AllowList{}, baseLimits());
    ASSERT_TRUE(plan.probes()) << plan.problem;
    EXPECT_EQ(plan.target, "10.0.0.5");
    EXPECT_EQ(plan.limits.totalTimeout, 2500ms);
    EXPECT_EQ(plan.limits.connectTimeout, 2500ms);
    EXPECT_EQ(plan.limits.readTimeout, 2500ms);

    const ProbePlan roomy = planProbe({{"10.0.0.5"}, "60"}, AllowList{}, baseLimits());
    EXPECT_EQ(roomy.limits.totalTimeout, 59500ms);
    EXPECT_EQ(roomy.limits.connectTimeout, 21s);
    EXPECT_EQ(roomy.limits.readTimeout, 10s);

    // Without a header the total is zero, meaning no overall limit. It must not act as a cap, or
    // the connect timeout would drop to zero as well.
    const ProbePlan unbounded = planProbe({{"10.0.0.5"}, std::nullopt}, AllowList{}, baseLimits());
    EXPECT_EQ(unbounded.limits.totalTimeout, 0ms);
    EXPECT_EQ(unbounded.limits.connectTimeout, 21s);
}

TEST(PlanProbeTest, TakesOneGameHandshakeOfAKnownChronicle)
{
    const auto planned = [](std::vector<std::string> handshakes) {
        ProbeQuery query{{"10.0.0.5"}, "10"};
        query.gameHandshakes = std::move(handshakes);
        return planProbe(query, AllowList{}, baseLimits());
    };
    EXPECT_FALSE(planned({}).gameHandshake);
    const ProbePlan interlude = planned({"interlude:744"});
    ASSERT_TRUE(interlude.probes());
    ASSERT_TRUE(interlude.gameHandshake);
    EXPECT_EQ(interlude.gameHandshake->chronicle, "interlude");
    EXPECT_EQ(interlude.gameHandshake->protocol, 744);
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"kamael"}, {""}, {"interlude:x"},
                                                  {"interlude", "interlude"}}) {
        const ProbePlan plan = planned(wrong);
        EXPECT_EQ(plan.status, 400) << wrong.front();
        EXPECT_FALSE(plan.gameHandshake);
    }
    EXPECT_EQ(parameterValuesOfQuery("target=a&game_handshake=high-five&game%5Fhandshake=c4", "game_handshake"),
              (std::vector<std::string>{"high-five", "c4"}));
}

TEST(PlanProbeTest, TakesTheLoginPortAndTheGameServerWithinTheAllowList)
{
    const AllowList allow = allowOnly("10.0.0.0/8, game.example.org");
    struct Case {
        std::vector<std::string> loginPorts;
        std::vector<std::string> games;
        int status;
        ServerPlaces places = {};
        const char* problemPart = "";
    };
    const std::vector<Case> cases = {
        {{}, {}, 200},
        {{"2107"}, {}, 200, {2107, "", 7777}},
        {{}, {"10.0.0.9"}, 200, {2106, "10.0.0.9", 7777}},
        {{}, {"10.0.0.9:7778"}, 200, {2106, "10.0.0.9", 7778}},
        {{"1"}, {"game.example.org:65535"}, 200, {1, "game.example.org", 65535}},
        {{}, {"GAME.example.org.:7778"}, 200, {2106, "GAME.example.org.", 7778}},
        // The target's own host keeps the short form.
        {{}, {"10.0.0.5:7778"}, 200, {2106, "", 7778}},
        {{"0"}, {}, 400, {}, "login_port: expected a port number from 1 to 65535"},
        {{"65536"}, {}, 400, {}, "login_port"},
        {{"2106x"}, {}, 400, {}, "login_port"},
        {{""}, {}, 400, {}, "login_port"},
        {{"2106", "2107"}, {}, 400, {}, "one login_port"},
        {{}, {""}, 400, {}, "game: expected HOST or HOST:PORT"},
        {{}, {":7777"}, 400, {}, "game: expected"},
        {{}, {"10.0.0.9:"}, 400, {}, "game: expected"},
        {{}, {"10.0.0.9:0"}, 400, {}, "game: expected"},
        {{}, {"10.0.0.9:7777:1"}, 400, {}, "game: expected"},
        {{}, {"http://10.0.0.9"}, 400, {}, "game: expected"},
        {{}, {"0x0a000009"}, 400, {}, "game: expected"},
        {{}, {"[::1]:7777"}, 400, {}, "game: expected"},
        {{}, {"10.0.0.9", "10.0.0.8"}, 400, {}, "one game"},
        // Both addresses the probe connects to must be allowed.
        {{}, {"11.0.0.9"}, 403, {}, "game is not allowed"},
        {{}, {"other.example.org:7777"}, 403, {}, "game is not allowed"},
        // A bad request stays a bad request even for a game host the list would refuse.
        {{"0"}, {"11.0.0.9"}, 400, {}, "login_port"},
    };
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(c.loginPorts) + " " + ::testing::PrintToString(c.games);
        ProbeQuery query{{"10.0.0.5"}, "10"};
        query.loginPorts = c.loginPorts;
        query.games = c.games;
        const ProbePlan plan = planProbe(query, allow, baseLimits());
        EXPECT_EQ(plan.status, c.status) << shown;
        EXPECT_EQ(plan.places, c.places) << shown;
        EXPECT_NE(std::string(plan.problem).find(c.problemPart), std::string::npos) << shown << ": " << plan.problem;
        EXPECT_EQ(plan.problem.empty(), c.status == 200) << shown;
    }
    // An allowed game server does not make a refused target allowed.
    ProbeQuery refusedTarget{{"11.0.0.5"}, "10"};
    refusedTarget.games = {"10.0.0.9"};
    EXPECT_EQ(planProbe(refusedTarget, allow, baseLimits()).status, 403);
}

TEST(PlanProbeTest, RefusesWithTheRightStatus)
{
    const AllowList allow = allowOnly("10.0.0.0/8");
    // Each row holds the targets and header, then the status: 400 for a faulty request, 403 for a
    // target outside the list. Two targets are refused even though both lie in the allowed
    // network.
    const std::vector<std::pair<ProbeQuery, int>> cases = {
        {{{}, "10"}, 400},
        {{{""}, "10"}, 400},
        {{{"10.0.0.5", "10.0.0.6"}, "10"}, 400},
        {{{"10.0.0.5:7777"}, "10"}, 400},
        {{{"10.0.0.5"}, "soon"}, 400},
        {{{"10.0.0.5"}, "0.5"}, 400},
        {{{"11.0.0.5"}, "10"}, 403},
        {{{"game.example.org"}, "10"}, 403},
        // A bad request stays a bad request even for a target the list would refuse.
        {{{"11.0.0.5"}, "x"}, 400},
        {{{"10.0.0.5"}, "10"}, 200},
    };
    for (const auto& [query, status] : cases) {
        const ProbePlan plan = planProbe(query, allow, baseLimits());
        EXPECT_EQ(plan.status, status) << (query.targets.empty() ? "(none)" : query.targets.front());
        EXPECT_EQ(plan.problem.empty(), status == 200);
        // A refused plan carries no target, so nothing is left in it to probe.
        if (status != 200) {
            EXPECT_TRUE(plan.target.empty());
        }
    }
}

} // namespace
} // namespace quellary
