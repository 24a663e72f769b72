// The gate of new-station events: the first few stations of each second
// are told one by one, the rest as one count once their second is over,
// on the clock the caller reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "events/NewDeviceEventGate.h"

namespace {

// A whole second of the 100-ns scale, and times from it in milliseconds.
constexpr std::uint64_t kSecond = 133'000'000'000'000'000ULL;

Timestamp At(std::int64_t milliseconds)
{
    return Timestamp::FromFileTime(kSecond + static_cast<std::uint64_t>(milliseconds) * 10'000);
}

// One step: a report at a time (admitted or held), or the count due at a time.
struct Step {
    bool m_Report;
    std::int64_t m_Milliseconds;
    std::uint64_t m_Expected; // 1/0: admitted or not; for TakeDue the count
};

Step Report(std::int64_t ms, bool admitted)
{
    return {true, ms, admitted ? 1u : 0u};
}

Step Due(std::int64_t ms, std::uint64_t count)
{
    return {false, ms, count};
}

struct GateCase {
    const char* m_Name;
    std::vector<Step> m_Steps;
};

std::vector<Step> Reports(std::int64_t fromMs, int count, int admitted)
{
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back(Report(fromMs + i, i < admitted));
    return steps;
}

std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> steps;
    for (const auto& part : parts)
        steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

class NewDeviceEventGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(NewDeviceEventGateTest, AdmitsTheFirstFewOfASecondAndCountsTheRest)
{
    NewDeviceEventGate gate;
    int step = 0;
    for (const Step& s : GetParam().m_Steps) {
        if (s.m_Report)
            EXPECT_EQ(gate.Admit(At(s.m_Milliseconds)) ? 1u : 0u, s.m_Expected) << "step " << step;
        else
            EXPECT_EQ(gate.TakeDue(At(s.m_Milliseconds)), s.m_Expected) << "step " << step;
        ++step;
    }
}

static_assert(NewDeviceEventGate::kSinglePerSecond == 5, "the cases count on five a second");

INSTANTIATE_TEST_SUITE_P(
    Seconds, NewDeviceEventGateTest,
    ::testing::Values(
        GateCase{"FewerThanFiveAreAllTold", Join({Reports(0, 4, 4), {Due(999, 0), Due(1000, 0)}})},
        GateCase{"TheCountWaitsUntilItsSecondIsOver",
                 Join({Reports(100, 40, 5), {Due(999, 0), Due(1000, 35), Due(1500, 0)}})},
        GateCase{"ANewSecondAdmitsFiveAgainAndKeepsTheCountBefore",
                 Join({Reports(0, 7, 5), Reports(1000, 6, 5), {Due(1999, 2), Due(2000, 1)}})},
        GateCase{"ACountTakenInItsOwnSecondIsNotDueYet",
                 Join({Reports(0, 6, 5), {Due(500, 0)}, Reports(600, 2, 0), {Due(3000, 3)}})},
        GateCase{"AClockSetBackStartsANewSecond", Join({Reports(5000, 6, 5), Reports(1000, 6, 5), {Due(1000, 1),
                                                                                               Due(7000, 1)}})}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.m_Name); });

TEST(NewDeviceEventGateText, NamesTheCount)
{
    EXPECT_EQ(NewDeviceEventGate::CountText(35), "35 new local devices");
    EXPECT_EQ(NewDeviceEventGate::CountText(1), "1 new local device");
}

} // namespace
