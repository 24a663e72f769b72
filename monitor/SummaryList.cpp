// SummaryList: the windows of one element, each operation passed on in order.
#include "monitor/SummaryList.h"

#include <utility>

#include "foundation/StringPrintf.h"

// Owns the windows of one summary row and repeats each row operation on all of them. Copies are
// deep: every window is cloned, so a copied list shares no window with its source. Frames, samples
// and interval ends take the same path, from the row through this list to each SummaryItem. The
// loops dereference the windows unchecked, which relies on Add refusing null pointers.
SummaryList::SummaryList(const SummaryList& other) : m_Index(other.m_Index)
{
    // A throwing copy destroys the vector with the copies made.
    m_Windows.reserve(other.m_Windows.size());
    for (const auto& window : other.m_Windows)
        m_Windows.push_back(std::make_unique<SummaryItem>(*window));
}

// Only windows already in the list receive the key index. Add does not set it on a new window, so
// a window appended later needs another SetIndex call.
void SummaryList::SetIndex(int index)
{
    m_Index = index;
    for (const auto& window : m_Windows)
        window->m_Statistic.SetKeyIndex(index);
}

void SummaryList::CopyStatistics(const MonitorDataStatistic& statistic, bool withParameters)
{
    // Replaces the traffic of each window but leaves its counter and readiness alone; the same
    // holds for AddStatistic, which sums instead of replacing.
    for (const auto& window : m_Windows)
        window->m_Statistic.Copy(statistic, withParameters);
}

void SummaryList::AddStatistic(const MonitorDataStatistic& statistic)
{
    for (const auto& window : m_Windows)
        window->Add(statistic);
}

bool SummaryList::Add(std::unique_ptr<SummaryItem> window)
{
    // A null window is skipped, yet the result is still true, so the return value does not tell
    // whether the list grew.
    if (window)
        m_Windows.push_back(std::move(window));
    return true;
}

SummaryItem* SummaryList::GetNext(std::size_t& position) const
{
    SummaryItem* window = GetAt(position);
    // The position stops at the end. With two windows and a start of 0, the calls return the first
    // window, the second, then null, and the position stays at 2 from there on.
    if (window != nullptr)
        ++position;
    return window;
}

void SummaryList::AccountConversation(const Conversation& conversation, const MonitorAction& action)
{
    for (const auto& window : m_Windows)
        window->AccountConversation(conversation, action);
}

void SummaryList::AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action)
{
    for (const auto& window : m_Windows)
        window->AccountPacket(packet, conversation, action);
}

void SummaryList::AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action)
{
    for (const auto& window : m_Windows)
        window->AccountSample(traffic, conversation, action);
}

void SummaryList::PrepareUpdate()
{
    for (const auto& window : m_Windows)
        window->PrepareUpdate();
}

void SummaryList::Clear()
{
    for (const auto& window : m_Windows)
        window->Clear();
}

void SummaryList::SetCapacity(double capacity)
{
    // Each window gets the same capacity per interval and scales it by its own period, so windows
    // of 6 and 30 intervals end up with different totals.
    for (const auto& window : m_Windows)
        window->SetCapacity(capacity);
}

void SummaryList::SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation,
                                double rateBase, double capacity)
{
    // Goes straight to the statistic, so an override of SummaryItem::SetParameters would not be
    // called from here.
    for (const auto& window : m_Windows)
        window->m_Statistic.SetParameters(interval, mode, evaluation, rateBase, capacity);
}

std::string SummaryList::FormatElements(std::uint32_t flags, int level) const
{
    std::string text;
    for (std::size_t i = 0; i < m_Windows.size(); ++i) {
        text += FormatElementIndex(i);
        // Windows are dumped one level deeper than the list, each after its position, such as "0 "
        // for the first.
        text += m_Windows[i]->FormatDump(flags, level + 1);
    }
    return text;
}

std::string SummaryList::FormatElementIndex(std::size_t position) const
{
    return StringPrintf("%zu ", position);
}

std::string SummaryList::FormatElementRow(std::size_t, std::uint32_t, int) const
{
    return std::string();
}

namespace {

const MemberDumpRow<SummaryList> s_ListRows[] = {
    {"m_Index", "Index", 6, "%d",
     [](const SummaryList& list, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<std::int32_t>(list.GetIndex()), format);
     }},
};

} // namespace

const MemberDumpTable<SummaryList> SummaryList::s_MemberTable{{"SummaryList", "SummaryList", "SummaryList"},
                                                              s_ListRows};
