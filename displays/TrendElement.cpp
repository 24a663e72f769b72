// TrendElement and TrendElementList: trend items and their update from a
// trend reply.
#include "displays/TrendElement.h"

#include <algorithm>
#include <iterator>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "displays/AdvanceStatistic.h"
#include "monitor/StatisticArray.h"

namespace {

// A deep copy of the host whose owner is `owner`.
std::unique_ptr<HostAddress> OwnedCopy(const HostAddress& host, const void* owner)
{
    auto copy = std::make_unique<HostAddress>(host, SafeObject::DeepCopy);
    copy->SetOwner(owner);
    return copy;
}

} // namespace

TrendElement::TrendElement() = default;

TrendElement::~TrendElement()
{
    ClearSamples();
}

void TrendElement::Advance(const MonitorDataStatistic& statistic)
{
    AdvanceStatistic(m_Total, m_Current, statistic);
}

// Updating an existing copy in place keeps its address, so pointers taken earlier through GetHost
// stay valid across replies.
void TrendElement::RefreshHost(const HostAddress* host)
{
    if (host == nullptr)
        return;
    if (m_Host)
        m_Host->UpdateFrom(*host);
    else
        m_Host = OwnedCopy(*host, this);
}

// The old copy is deleted before the new one is made, so the argument must not be this element's
// own GetHost(), and pointers handed out earlier become invalid.
void TrendElement::ReplaceHost(const HostAddress* host)
{
    m_Host.reset();
    if (host != nullptr)
        m_Host = OwnedCopy(*host, this);
}

void TrendElement::ReleaseHost()
{
    m_Host.reset();
}

void TrendElement::Reset()
{
    m_SampleOctetSum = 0.0;
    m_Total.Reset();
    m_Current.Reset();
    ReleaseHost();
}

TrendElement& TrendElementList::Append()
{
    m_Elements.push_back(std::make_unique<TrendElement>());
    return *m_Elements.back();
}

// Only the owning pointers move, so references to existing elements stay valid, but the elements
// behind the position get higher indexes. A position of 7 in a list of 3 is clamped to 3 and
// appends.
void TrendElementList::InsertAt(std::size_t position, std::size_t count)
{
    position = std::min(position, m_Elements.size());
    std::vector<std::unique_ptr<TrendElement>> added;
    added.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        added.push_back(std::make_unique<TrendElement>());
    m_Elements.insert(m_Elements.begin() + static_cast<std::ptrdiff_t>(position), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
}

// Never shrinks the list: with 3 elements, a count of 5 appends two and a count of 2 changes
// nothing.
void TrendElementList::AddMissingElements(std::size_t count)
{
    if (count > m_Elements.size())
        m_Elements.reserve(count);
    while (m_Elements.size() < count)
        Append();
}

void TrendElementList::UpdateTrendElements(const StatisticArray& items)
{
    // Items beyond the last element are ignored, so a caller that wants them taken has to call
    // AddMissingElements first.
    const std::size_t count = std::min(items.GetSize(), m_Elements.size());
    for (std::size_t i = 0; i < count; ++i) {
        const StatisticElement* item = items.GetAt(i);
        // A null item leaves its element as it was; later items still match by index.
        if (item == nullptr)
            continue;
        TrendElement& element = *m_Elements[i];
        element.Advance(item->GetStatistic());
        const Tuple* tuple = item->GetSelector();
        element.RefreshHost(tuple != nullptr ? tuple->GetSource() : nullptr);
    }
}

void TrendElementList::ResetTrendElements()
{
    for (const auto& element : m_Elements)
        element->Reset();
}
