// Removal cost of pool members: N tuples of the tuple pool, or N
// conversations of a traffic set, are all removed again in a shuffled order,
// as flows come and go. Reports the time per removed member, which should
// not grow with N. The second argument says whether the indexes were read
// (so that every member was entered into them) before the removals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "capture/accounting/Conversation.h"
#include "capture/accounting/Traffic.h"
#include "capture/accounting/TuplePool.h"
#include "capture/hosts/HostAddress.h"

namespace {

// A few hundred stations; the tuples between them differ in their hosts and
// session numbers, so the index lists of a busy host grow with N.
class Stations {
public:
    Stations()
    {
        for (int i = 0; i < kCount; ++i) {
            auto host = std::make_unique<HostAddress>();
            host->SetOwner(this);
            m_Hosts.push_back(std::move(host));
        }
    }

    TupleFields Fields(int i) const
    {
        TupleFields fields;
        fields.m_Source = m_Hosts[static_cast<std::size_t>(i % kCount)].get();
        fields.m_Destination = m_Hosts[static_cast<std::size_t>((i / kCount) % kCount)].get();
        fields.m_Interface = 1;
        fields.m_DataLink = 1;
        fields.m_Network = 0x0800;
        fields.m_Transport = 6;
        fields.m_Session = static_cast<std::uint16_t>(1 + (i / (kCount * kCount)) % 4096);
        fields.m_RefSession = fields.m_Session;
        return fields;
    }

private:
    static constexpr int kCount = 256;
    std::vector<std::unique_ptr<HostAddress>> m_Hosts;
};

template <class T>
std::vector<T*> Shuffled(std::vector<T*> members)
{
    std::mt19937 random(7);
    std::shuffle(members.begin(), members.end(), random);
    return members;
}

void BM_TuplePoolRemoveAll(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Stations stations;
    for (auto _ : state) {
        state.PauseTiming();
        auto pool = std::make_unique<TuplePool>();
        std::vector<Tuple*> tuples;
        tuples.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            tuples.push_back(pool->FindOrAddTuple(stations.Fields(i)));
        tuples = Shuffled(std::move(tuples));
        if (state.range(1) != 0)
            benchmark::DoNotOptimize(pool->GetSourceIndex().GetCount());
        state.ResumeTiming();

        for (Tuple* tuple : tuples)
            pool->Remove(tuple);

        state.PauseTiming();
        benchmark::DoNotOptimize(pool->GetCount());
        pool.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TuplePoolRemoveAll)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_TrafficRemoveAll(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Stations stations;
    TuplePool pool;
    std::vector<Tuple*> tuples;
    for (int i = 0; i < count; ++i)
        tuples.push_back(pool.FindOrAddTuple(stations.Fields(i)));
    for (auto _ : state) {
        state.PauseTiming();
        auto traffic = std::make_unique<Traffic>();
        std::vector<TAO*> conversations;
        conversations.reserve(tuples.size());
        for (Tuple* tuple : tuples) {
            auto conversation = std::make_unique<Conversation>(tuple);
            conversations.push_back(conversation.get());
            traffic->Add(std::move(conversation));
        }
        conversations = Shuffled(std::move(conversations));
        if (state.range(1) != 0)
            benchmark::DoNotOptimize(traffic->GetSourceIndex().GetCount());
        state.ResumeTiming();

        for (TAO* conversation : conversations)
            traffic->Remove(conversation);

        state.PauseTiming();
        benchmark::DoNotOptimize(traffic->GetCount());
        traffic.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TrafficRemoveAll)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
