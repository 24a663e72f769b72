// An action kind for the thread tests: one merged row over every tuple whose
// replies travel as trend messages to the requesting thread and carry the
// frames and octets the row counted in the period (the row is cleared after
// each update).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionReply.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace monitor_harness {

class CountingReply final : public MonitorActionReply {
public:
    CountingReply(std::uint64_t identifier, std::int32_t mode, const TimeRange& range, std::int64_t frames,
                  std::int64_t octets)
        : MonitorActionReply(identifier, mode, range)
        , m_Frames(frames)
        , m_Octets(octets)
    {
    }
    std::int64_t m_Frames;
    std::int64_t m_Octets;
};

class CountingAction final : public MonitorAction {
public:
    // A cumulative action reports everything since it was installed.
    CountingAction(std::uint64_t identifier, const TimeSpan& period, std::uint32_t repetitions,
                   const DataSetClock& clock, bool cumulative = false)
        : MonitorAction(identifier, 3, 2, TARGET_CURRENT, cumulative ? DATA_CUMULATIVE : DATA_PERIODIC, period,
                        repetitions, clock)
        , m_Cumulative(cumulative)
    {
        m_Data = std::make_unique<MonitorActionArray>();
        AddSelection(std::make_unique<Tuple>());
        SplitSelections(std::make_unique<monitor_test::TestElement>());
    }

    void SendInitialize() override { Send<MonitorTrendInitializeMessage>(MonitorDataReply::MODE_INITIALIZE); }
    void SendUpdate() override { Send<MonitorTrendUpdateMessage>(MonitorDataReply::MODE_UPDATE); }
    void FinishPeriod() override
    {
        if (!m_Cumulative && m_Data && m_Data->GetSize() > 0)
            m_Data->GetAt(0)->Clear();
    }
    std::unique_ptr<MonitorAction> CloneForSelection(int) override { return nullptr; }
    std::unique_ptr<MonitorActionElement> CreateElement(const MonitorActionElement& templateElement) const override
    {
        return std::make_unique<monitor_test::TestElement>(
            static_cast<const monitor_test::TestElement&>(templateElement), SafeObject::PointerAssignment);
    }

private:
    bool m_Cumulative;

    template <class Message>
    void Send(std::int32_t mode)
    {
        std::int64_t frames = 0, octets = 0;
        if (m_Data && m_Data->GetSize() > 0) {
            const auto* row = static_cast<const monitor_test::TestElement*>(m_Data->GetAt(0));
            frames = row->m_Statistic.GetPackets();
            octets = row->m_Statistic.GetOctets();
        }
        auto message = std::make_unique<Message>(
            std::make_unique<CountingReply>(GetIdentifier(), mode, TimeRange(), frames, octets), false, true);
        SendOwned(message, m_ReplyThread);
    }
};

} // namespace monitor_harness
