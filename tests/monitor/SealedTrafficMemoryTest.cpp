// Packing a closed interval's counts when memory runs out at any one of its
// allocations: the set keeps its records as they were and reads the same.
// This test lives with the monitor tests for their test program's operator
// new, which fails on demand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture/accounting/Environment.h"
#include "capture/accounting/Traffic.h"
#include "capture/accounting/TupleCounter.h"
#include "tests/monitor/FailingAllocation.h"

namespace {

using monitor_test::FailAfter;

TEST(SealedTrafficMemory, ASealThatRunsOutOfMemoryAnywhereKeepsTheRecordsAsTheyWere)
{
    Environment environment;
    TuplePool& pool = environment.GetTuplePool();
    Traffic sample(&environment);
    std::vector<Tuple*> tuples;
    std::int64_t octets = 0;
    for (std::uint16_t session = 1; session <= 600; ++session) {
        TupleFields fields;
        fields.m_Session = session;
        tuples.push_back(pool.FindOrAddTuple(fields));
        ASSERT_NE(tuples.back(), nullptr);
        ASSERT_TRUE(sample.CountTupleInSample(*tuples.back(), 60u + session, Timestamp::FromFileTime(1000u + session)));
        octets += 60 + session;
    }
    bool sealed = false;
    for (long allowed = 0; allowed < 100 && !sealed; ++allowed) {
        SCOPED_TRACE(allowed);
        Traffic set(&environment);
        TupleCounter counter;
        counter.MergeSample(set, sample);
        {
            FailAfter failure(allowed);
            set.SealFlat();
        }
        sealed = set.IsSealed();
        EXPECT_TRUE(set.IsFlat());
        ASSERT_EQ(set.GetFlatCount(), tuples.size());
        EXPECT_EQ(set.SumFlat().GetOctets(), octets);
        set.Materialize();
        ASSERT_EQ(set.GetCount(), static_cast<int>(tuples.size()));
        for (std::size_t i = 0; i < tuples.size(); ++i) {
            const Conversation* conversation = set.GetConversation(static_cast<int>(i));
            ASSERT_EQ(conversation->GetTuple(), tuples[i]) << i;
            ASSERT_EQ(conversation->GetTraffic().GetOctets(), static_cast<std::int64_t>(61 + i)) << i;
        }
        set.RemoveAll();
    }
    EXPECT_TRUE(sealed);
    sample.ClearSample();
}

} // namespace
