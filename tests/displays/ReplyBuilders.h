// Monitor replies built by hand for the display-row tests: trend,
// conversation and summary replies made through the reply classes from rows
// the test describes, over hosts from the shared test name tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/TimeRange.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"
#include "monitor/ConversationArray.h"
#include "monitor/MonitorConversationReply.h"
#include "monitor/MonitorDataStatistic.h"
#include "monitor/MonitorSummaryReply.h"
#include "monitor/MonitorTrendReply.h"
#include "monitor/StatisticArray.h"
#include "monitor/SummaryArray.h"
#include "tests/capture/NameTableTestSupport.h"

namespace displays_test {

// Octets and packets (every size class 0); the last time when given.
struct Counts {
    std::int64_t m_Octets = 0;
    std::int64_t m_Packets = 0;
    Timestamp m_Last = g_NullTime;
};

inline void SetCounts(MonitorDataStatistic& statistic, const Counts& counts)
{
    statistic.Set(counts.m_Octets, counts.m_Packets, 0, 0, 0, 0, 0, 0, 0, 0, counts.m_Last, counts.m_Last);
}

inline Timestamp AtSecond(std::int64_t second)
{
    return Timestamp::FromCTime(1'700'000'000 + second);
}

inline TimeSpan Milliseconds(std::int64_t milliseconds)
{
    return TimeSpan(milliseconds, TimeUnitMilliseconds);
}

// One trend item: the host its tuple has as source, and its statistic.
struct TrendItem {
    HostAddress* m_Source;
    Counts m_Counts;
};

inline std::unique_ptr<MonitorTrendReply> MakeTrendReply(const std::vector<TrendItem>& items,
                                                         std::uint64_t identifier = 1)
{
    StatisticArray rows;
    for (const TrendItem& item : items) {
        auto row = std::make_unique<StatisticElement>(TimeSpan(1, TimeUnitSeconds), MonitorDataStatistic::MODE_OCTETS,
                                                      MonitorDataStatistic::EVALUATE_RAW, 0.0);
        SetCounts(row->GetStatistic(), item.m_Counts);
        Tuple selector(item.m_Source, KEY_Source);
        rows.AddElement(std::move(row), &selector, -1, SafeObject::DeepCopy);
    }
    return std::make_unique<MonitorTrendReply>(identifier, rows, MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
}

// One partner of a conversation element (null partner: a protocol row's
// one item): station -> partner (primary) and partner -> station
// (secondary).
struct PartnerItem {
    HostAddress* m_Partner;
    Counts m_Primary;
    Counts m_Secondary;
};

// Conversation rows built element by element, then copied into a reply.
class ConversationReplyBuilder {
public:
    ConversationReplyBuilder& Element(const Tuple& selector, const std::vector<PartnerItem>& items)
    {
        auto element = std::make_unique<ConversationElement>();
        for (const PartnerItem& given : items) {
            auto item = std::make_unique<ConversationItem>(given.m_Partner);
            SetCounts(item->m_Primary, given.m_Primary);
            SetCounts(item->m_Secondary, given.m_Secondary);
            element->GetList()->Add(std::move(item));
        }
        Tuple copy(selector, SafeObject::ShallowCopy);
        copy.SetKey(selector.GetKey());
        m_Rows.AddElement(std::move(element), &copy, -1, SafeObject::DeepCopy);
        return *this;
    }
    // A watched station: the host as source of the element's tuple.
    ConversationReplyBuilder& Station(HostAddress* station, const std::vector<PartnerItem>& items)
    {
        return Element(Tuple(station, KEY_Source), items);
    }
    // One protocol row: a tuple with these fields and one item without partner.
    ConversationReplyBuilder& Protocol(const TupleFields& fields, const Counts& primary, const Counts& secondary = {})
    {
        return Element(Tuple(fields), {{nullptr, primary, secondary}});
    }
    std::unique_ptr<MonitorConversationReply> Build(std::uint64_t identifier = 1) const
    {
        return std::make_unique<MonitorConversationReply>(identifier, m_Rows, MonitorDataReply::MODE_UPDATE,
                                                          g_EmptyTimeRange);
    }

private:
    ConversationArray m_Rows;
};

// One summary window: its length, whether it is ready, its traffic and the
// capacity its bandwidth use is measured against.
struct SummaryWindow {
    std::int64_t m_LengthMs;
    bool m_Ready;
    std::int64_t m_Octets;
    double m_Capacity = 0.0;
};

// Summary rows built element by element (a station as source or as
// destination, with its windows), then copied into a reply.
class SummaryReplyBuilder {
public:
    SummaryReplyBuilder& Element(HostAddress* station, TupleKey side, const std::vector<SummaryWindow>& windows)
    {
        auto list = std::make_unique<SummaryList>();
        for (const SummaryWindow& given : windows) {
            auto window = std::make_unique<SummaryItem>(Milliseconds(given.m_LengthMs), Milliseconds(300'000), 97);
            window->m_Ready = given.m_Ready;
            SetCounts(window->m_Statistic, {given.m_Octets, given.m_Octets / 100});
            window->m_Statistic.SetCapacity(given.m_Capacity);
            list->Add(std::move(window));
        }
        Tuple selector(station, side);
        m_Rows.AddElement(std::make_unique<SummaryElement>(std::move(list)), &selector, -1, SafeObject::DeepCopy);
        return *this;
    }
    // The pair of a device: as source (sent), then as destination (received).
    SummaryReplyBuilder& Device(HostAddress* station, const std::vector<SummaryWindow>& sent,
                                const std::vector<SummaryWindow>& received)
    {
        Element(station, KEY_Source, sent);
        return Element(station, KEY_Destination, received);
    }
    std::unique_ptr<MonitorSummaryReply> Build(std::uint64_t identifier = 1) const
    {
        return std::make_unique<MonitorSummaryReply>(identifier, m_Rows, MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
    }

private:
    SummaryArray m_Rows;
};

} // namespace displays_test
