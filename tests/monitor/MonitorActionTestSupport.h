// Helpers of the monitor action tests: a concrete action kind and row kind
// (a statistic per row, every call recorded), hosts and tuples built by
// hand, and a decoded frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "capture/accounting/Conversation.h"
#include "capture/accounting/Tuple.h"
#include "capture/decode/Packet.h"
#include "capture/hosts/HostAddress.h"
#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionArray.h"
#include "monitor/MonitorActionElement.h"
#include "monitor/MonitorDataItemDisplay.h"
#include "monitor/MonitorDataStatistic.h"
#include "tests/capture/NameTableTestSupport.h"

namespace monitor_test {

// Test times: whole seconds and milliseconds as spans; points in time on a
// 10-second grid of the file-time scale (kGrid), or after a base time that
// is a whole multiple of 10 s (2023-11-14 22:13:20 UTC).
constexpr std::int64_t kSecond = 10'000'000; // 100-ns units
constexpr std::uint64_t kGrid = 133'000'000'000'000'000ULL;

inline TimeSpan Seconds(double seconds)
{
    return TimeSpan(static_cast<std::int64_t>(seconds * kSecond), TimeUnitRaw);
}
inline TimeSpan Milliseconds(std::int64_t milliseconds)
{
    return TimeSpan(milliseconds, TimeUnitMilliseconds);
}
inline Timestamp AtSeconds(double secondsAfterGrid)
{
    return Timestamp::FromFileTime(kGrid + static_cast<std::uint64_t>(secondsAfterGrid * kSecond));
}
inline Timestamp AtMilliseconds(std::int64_t millisecondsAfterBase)
{
    Timestamp t = Timestamp::FromCTime(1'700'000'000);
    t.AddRaw(static_cast<std::uint64_t>(millisecondsAfterBase * 10'000));
    return t;
}

// A row holding one statistic; it records its index and how often each
// operation ran.
class TestElement : public MonitorActionElement {
public:
    explicit TestElement(Tuple* selector = &g_InvalidTuple, std::int32_t copyMode = SafeObject::PointerAssignment)
        : MonitorActionElement(selector, copyMode)
    {
    }
    TestElement(const TestElement& other, std::int32_t copyMode)
        : MonitorActionElement(other, copyMode)
        , m_Statistic(other.m_Statistic)
        , m_Rows(other.m_Rows)
    {
    }

    void SetIndex(int position) override
    {
        m_Index = position;
        m_Statistic.SetKeyIndex(position);
    }
    void AccountConversation(const Conversation& conversation, const MonitorAction&) override
    {
        m_Statistic.TrafficData::Add(conversation.GetTraffic());
        ++m_Conversations;
    }
    void PrepareUpdate() override { ++m_Prepared; }
    void Clear() override { m_Statistic.Clear(); }
    void SetCapacity(double octets) override { m_Statistic.SetCapacity(octets); }
    void SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase,
                       double) override
    {
        m_Statistic.SetParameters(interval, mode, evaluation, rateBase, 0.0);
    }
    void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action) override
    {
        m_Statistic.AccountPacket(packet, conversation, action);
    }
    void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action) override
    {
        m_Statistic.AccountSample(traffic, conversation, action);
    }
    // Rows of its own: trims the window's rows beyond its first from the end.
    int ApplyDisplayWindow(const MonitorDataItemDisplay& window, const Timestamp&) override
    {
        m_SeenFirst.push_back(window.GetFirst());
        if (!window.HasCount())
            return 0;
        const int keep = std::max(window.GetFirst(), window.GetCount());
        const int removed = std::max(0, m_Rows - keep);
        m_Rows -= removed;
        return removed;
    }
    int GetRowCount() const override { return m_Rows; }

    MonitorDataStatistic m_Statistic;
    int m_Index = -1;
    int m_Conversations = 0;
    int m_Prepared = 0;
    int m_Rows = 1;
    std::vector<int> m_SeenFirst;
};

// A concrete action: replies are counted, sub-actions are TestActions,
// elements TestElements; the element keys can be set.
class TestAction : public MonitorAction {
public:
    TestAction(std::uint64_t identifier, std::int32_t target, std::int32_t dataType, const TimeSpan& period,
               const DataSetClock& clock = GetSteadyWallClock())
        : MonitorAction(identifier, 3, 2, target, dataType, period, 0, clock)
    {
        m_Data = std::make_unique<MonitorActionArray>();
    }
    TestAction(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope, std::int32_t target,
               std::int32_t dataType, const TimeSpan& period, std::uint32_t repetitions, const DataSetClock& clock)
        : MonitorAction(identifier, attachMode, scope, target, dataType, period, repetitions, clock)
    {
        m_Data = std::make_unique<MonitorActionArray>();
    }
    TestAction(TestAction& parent, int selectionIndex)
        : MonitorAction(parent, selectionIndex)
        , m_PacketLog(parent.m_PacketLog)
    {
        m_Data = std::make_unique<MonitorActionArray>();
    }
    ~TestAction() override
    {
        if (m_Deleted != nullptr)
            *m_Deleted = true;
    }

    void AccountPacket(const Packet& packet, TAO* conversation) override
    {
        if (m_PacketLog != nullptr)
            m_PacketLog->push_back(GetIdentifier());
        MonitorAction::AccountPacket(packet, conversation);
    }
    void AccountSample(const TrafficData& traffic, TAO* conversation) override
    {
        if (m_PacketLog != nullptr)
            m_PacketLog->push_back(GetIdentifier());
        MonitorAction::AccountSample(traffic, conversation);
    }
    void SendUpdate() override
    {
        ++m_Updates;
        m_UpdatesDue.push_back(m_UpdateTime);
        if (m_OnUpdate)
            m_OnUpdate(*this);
    }
    void SendInitialize() override { ++m_Initializes; }
    // A period as a kind might set it after construction.
    void SetPeriod(const TimeSpan& period) { m_Period = period; }
    std::unique_ptr<MonitorAction> CloneForSelection(int selectionIndex) override
    {
        return std::make_unique<TestAction>(*this, selectionIndex);
    }
    std::unique_ptr<MonitorActionElement> CreateElement(const MonitorActionElement& templateElement) const override
    {
        if (m_ElementsBeforeFailure == 0)
            throw std::bad_alloc();
        if (m_ElementsBeforeFailure > 0)
            --m_ElementsBeforeFailure;
        return std::make_unique<TestElement>(static_cast<const TestElement&>(templateElement),
                                             SafeObject::PointerAssignment);
    }
    MonitorElementKey GetElementKey(int position) const override
    {
        if (position >= 0 && static_cast<std::size_t>(position) < m_ElementKeys.size())
            return m_ElementKeys[static_cast<std::size_t>(position)];
        return MonitorElementKey{};
    }

    TestElement* Element(std::size_t position) const { return static_cast<TestElement*>(m_Data->GetAt(position)); }

    std::vector<MonitorElementKey> m_ElementKeys;
    // Where every frame routed to the action (or a sub-action) notes the
    // action's identifier.
    std::vector<std::uint64_t>* m_PacketLog = nullptr;
    // The due time of each update sent.
    std::vector<Timestamp> m_UpdatesDue;
    // Runs in every update (it must not delete this action).
    std::function<void(TestAction&)> m_OnUpdate;
    // Set when the action is deleted.
    bool* m_Deleted = nullptr;
    // CreateElement runs out of memory after this many elements (-1: never).
    mutable int m_ElementsBeforeFailure = -1;
    int m_Updates = 0;
    int m_Initializes = 0;
};

// Hosts with addresses from the test's name tables; the test owns them
// (as the host table owns the shared hosts of the tuple pool).
class HostFixture : public ::testing::Test, protected TestHosts {
protected:
    // A tuple of traffic as the tuple pool holds it.
    static std::unique_ptr<Tuple> Traffic(HostAddress* source, HostAddress* destination, std::uint16_t transport = 6,
                                          std::uint16_t interfaceNumber = 1, std::uint16_t session = 80)
    {
        return std::make_unique<Tuple>(TrafficFields(source, destination, transport, session, 0, interfaceNumber));
    }
    // A selection of one kind: the host on its side, or a number.
    static std::unique_ptr<Tuple> Select(HostAddress* host, TupleKey key) { return std::make_unique<Tuple>(host, key); }
    static std::unique_ptr<Tuple> Select(std::uint16_t value, TupleKey key)
    {
        return std::make_unique<Tuple>(value, key);
    }
};

// A decoded frame of `length` captured bytes (IPv4 Ethertype, padding).
struct TestFrame {
    TestFrame(std::size_t length, std::uint64_t time)
        : m_Bytes(length, 0)
        , m_Packet(m_Bytes.data(), static_cast<int>(length), 0, 0, time)
    {
        m_Bytes[12] = 0x08;
        m_Bytes[13] = 0x00;
        m_Packet.Decode();
    }
    std::vector<std::uint8_t> m_Bytes;
    Packet m_Packet;
};

} // namespace monitor_test
