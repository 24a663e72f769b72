// TrendSampler: the items, samples and lines of a trend tab.
#include "displays/TrendSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>

#include "capture/hosts/HostAddress.h"
#include "displays/TrendElement.h"
#include "displays/TrendSettings.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "monitor/MonitorDataStatistic.h"
#include "resources/StringTable.h"

// --- Lines ----------------------------------------------------------------

void TrendSampler::TrendLine::Append(double value)
{
    // Values run from oldest to newest, so a full line loses its front value. The empty test keeps
    // pop_front off an empty deque when the capacity is 0 or less; such a line still holds one
    // value.
    if (static_cast<int>(m_Values.size()) >= m_Capacity && !m_Values.empty())
        m_Values.pop_front();
    m_Values.push_back(value);
}

// NaN marks a point without data, which GetAxisMaximum skips and CompressSeries treats apart from
// a measured 0.
void TrendSampler::TrendLine::AppendEmpty()
{
    Append(std::numeric_limits<double>::quiet_NaN());
}

void TrendSampler::TrendLine::Prefill(int count)
{
    for (int i = 0; i < count; ++i)
        AppendEmpty();
}

bool TrendSampler::TrendLine::IsAllZero() const
{
    return std::all_of(m_Values.begin(), m_Values.end(), [](double v) { return std::isnan(v) || v == 0.0; });
}

// --- Items ----------------------------------------------------------------

namespace {

// String ids in the slot order of m_ClassItems, the order in which AddClassCounts fills them:
// packets, broadcast packets, then the eight sizes. Reordering one side alone would mislabel the
// counts.
constexpr unsigned kClassItemNames[TrendSampler::kClassItemCount] = {567, 569, 568, 560, 561,
                                                                      562, 563, 564, 565, 566};

double Raw(double (MonitorDataStatistic::*getter)(std::int32_t, double) const, const MonitorDataStatistic& s)
{
    return (s.*getter)(MonitorDataStatistic::EVALUATE_RAW, 0.0);
}

bool IsBroadcastHost(const HostAddress* host)
{
    if (host == nullptr)
        return false;
    if (host->HasIp() && host->GetIp() != nullptr)
        return host->GetIp()->GetKind() == IpAddress::KindBroadcast;
    return host->HasMac() && host->GetMac() != nullptr && host->GetMac()->IsBroadcast();
}

} // namespace

TrendSampler::TrendSampler(Client& client) : m_Client(client) {}

TrendSampler::~TrendSampler() = default;

int TrendSampler::GetElementCount() const
{
    const TrendSettings* settings = GetSettings();
    return settings != nullptr ? static_cast<int>(settings->m_Elements.GetCount()) : 0;
}

TrendSampler::CTrendDataSum* TrendSampler::FindItem(const std::string& name) const
{
    const auto it = m_ItemMap.find(name);
    return it != m_ItemMap.end() ? it->second.get() : nullptr;
}

// The setting can only lower the system limit. A negative value is stored back as 0, and 0, like a
// value at or above the system limit, leaves the system limit in force.
void TrendSampler::ApplyMaxPlots()
{
    m_PlotLimit = kSystemPlotLimit;
    TrendSettings* settings = GetSettings();
    if (settings == nullptr)
        return;
    if (settings->m_MaxPlots < 0)
        settings->m_MaxPlots = 0;
    if (settings->m_MaxPlots >= 1 && settings->m_MaxPlots < m_PlotLimit)
        m_PlotLimit = settings->m_MaxPlots;
}

void TrendSampler::SetLineWidth(int width)
{
    for (const auto& line : m_Lines)
        if (line)
            line->m_Width = width;
    if (m_SecondLine)
        m_SecondLine->m_Width = width;
}

int TrendSampler::GetSeriesCount() const
{
    const TrendSettings* settings = GetSettings();
    if (settings == nullptr)
        return 0;
    switch (settings->m_DataType) {
    case DATA_PACKETS:
    case DATA_BYTES:
        return settings->m_NameType >= NAME_MAC && settings->m_NameType <= NAME_DEVICE ? m_PlottedCount : 0;
    case DATA_SIZES:
        return 8;
    case DATA_TOTAL_BROADCAST:
        return 2;
    default:
        return 0;
    }
}

// A fixed axis uses the scale setting for the data type, at least 1. An automatic axis takes the
// highest plotted value plus 10 percent: values of 30 and 20 at the same position give 33 for
// separate lines, but 55 when stacked, because stacked values add up.
double TrendSampler::GetAxisMaximum() const
{
    const TrendSettings* settings = GetSettings();
    if (settings == nullptr)
        return 1;
    if (settings->m_AxisStyle == 0) {
        const int scale = settings->m_DataType == DATA_BYTES ? settings->m_ByteScale : settings->m_PacketScale;
        return std::max(scale, 1);
    }
    const int style = settings->m_ChartStyle;
    const bool stacked = style == STYLE_STACKED_AREA || style == STYLE_STACKED_BAR;
    double top = 0;
    std::vector<double> sums;
    for (const auto& line : m_Lines) {
        if (!line)
            continue;
        if (stacked && sums.size() < line->m_Values.size())
            sums.resize(line->m_Values.size(), 0.0);
        for (std::size_t p = 0; p < line->m_Values.size(); ++p) {
            const double v = line->m_Values[p];
            if (std::isnan(v))
                continue;
            if (stacked)
                sums[p] += v;
            else
                top = std::max(top, v);
        }
    }
    for (const double sum : sums)
        top = std::max(top, sum);
    return top > 0 ? top * 1.1 : 1;
}

// Names and colours are set on the first call only; later calls just zero the counts. The client
// receives addresses inside m_ClassItems, so the items have to stay in place.
void TrendSampler::InitClassItems()
{
    m_NextColourIndex = 0;
    for (int i = 0; i < kClassItemCount; ++i) {
        CTrendDataSum& item = m_ClassItems[static_cast<std::size_t>(i)];
        if (!m_ClassItemsMade) {
            item.m_Name = LoadResourceString(kClassItemNames[i]);
            item.m_ColourIndex = i;
            m_Client.OnClassItemMade(&item, i);
        }
        item.m_Current = 0;
        item.m_Total = 0;
    }
    m_ClassItemsMade = true;
}

void TrendSampler::ResetClassItems()
{
    m_NextColourIndex = 0;
    for (CTrendDataSum& item : m_ClassItems) {
        item.m_Current = 0;
        item.m_Total = 0;
    }
}

void TrendSampler::DeleteItems()
{
    // Told first, while the items still exist: OnItemAdded gave the client raw pointers that
    // become invalid when the map, which owns the items, is cleared.
    m_Client.OnItemsCleared();
    m_ItemList.clear();
    m_ItemMap.clear();
}

// With both counts at 0 the next SyncItems starts again from element 0. DeleteItems alone would
// leave the walk at its old position.
void TrendSampler::ClearItems()
{
    DeleteItems();
    m_PlottedCount = 0;
    m_SyncedCount = 0;
}

void TrendSampler::Reload(bool prefill)
{
    m_PlottedCount = 0;
    m_SyncedCount = 0;
    CreateCharts(true);
    m_Loaded = false;
    SyncItems(prefill, false);
}

// Needs settings to be present. Puts a new line in the slot, deleting one already there; growing
// m_Lines can leave null slots, which is why the loops over it test for null. Each point covers
// divisor times update rate: a divisor of 4 with a rate of 15 gives 60 seconds.
TrendSampler::TrendLine& TrendSampler::MakeLine(std::size_t group, int colour, bool prefill)
{
    const TrendSettings& settings = *GetSettings();
    if (m_Lines.size() <= group)
        m_Lines.resize(group + 1);
    auto line = std::make_unique<TrendLine>();
    line->m_Capacity = settings.m_PlottedPoints;
    line->m_SecondsPerPoint = settings.m_Divisor * settings.m_UpdateRate;
    line->m_Colour = colour;
    line->m_Width = settings.m_ThickLines != 0 ? 2 : 1;
    if (prefill)
        line->Prefill(settings.m_PlottedPoints);
    m_Lines[group] = std::move(line);
    return *m_Lines[group];
}

void TrendSampler::CreateCharts(bool withSecondChart)
{
    const TrendSettings* settings = GetSettings();
    m_Lines.clear();
    m_PlottedCount = 0;
    m_SyncedCount = 0;
    m_SecondLine.reset();
    if (withSecondChart && settings != nullptr && settings->m_HasActiveTest) {
        m_SecondLine = std::make_unique<TrendLine>();
        m_SecondLine->m_Capacity = std::max(settings->m_SampleSize, 1);
        m_SecondLine->m_SecondsPerPoint = settings->m_UpdateRate;
        m_SecondLine->m_Colour = 12;
        m_SecondLine->m_Width = settings->m_ThickLines != 0 ? 2 : 1;
        m_SecondLine->Prefill(settings->m_SampleSize);
    }
    m_Client.OnLinesChanged();
}

void TrendSampler::CreateClassSeries(bool prefill)
{
    const TrendSettings* settings = GetSettings();
    if (settings == nullptr)
        return;
    int lines = 0;
    if (settings->m_DataType == DATA_SIZES)
        lines = 8;
    else if (settings->m_DataType == DATA_TOTAL_BROADCAST)
        lines = 2;
    for (int j = 0; j < lines; ++j)
        MakeLine(static_cast<std::size_t>(j), j, prefill);
}

// Makes the item for a name, or returns null when none was made. Elements whose names are equal
// share one item, so their traffic adds up in a single line; a repeat only raises the element
// count.
TrendSampler::CTrendDataSum* TrendSampler::AddItem(const std::string& name, TrendElement& element, int mark,
                                                   bool quiet)
{
    const TrendSettings& settings = *GetSettings();
    if (CTrendDataSum* existing = FindItem(name)) {
        ++existing->m_ElementCount;
        return nullptr;
    }
    // A quiet pass leaves out elements with neither current octets nor octets in their samples.
    // One with stored octets gets an item and is made active, because a replay passes over
    // inactive elements.
    if (quiet && !(Raw(&MonitorDataStatistic::GetOctets, element.m_Current) > 0)) {
        if (!(element.m_SampleOctetSum > 0))
            return nullptr;
        element.m_Active = true;
    }
    auto owned = std::make_unique<CTrendDataSum>();
    CTrendDataSum* item = owned.get();
    item->m_ColourIndex = m_NextColourIndex++;
    item->m_Mark = mark;
    // Borrowed from the element, so it is valid only until the element's host copy is replaced or
    // released.
    item->m_Host = element.GetHost();
    item->m_Name = name;
    element.m_Index = item->m_ColourIndex;
    m_ItemMap.emplace(name, std::move(owned));
    m_ItemList.push_back(item);
    m_Client.OnItemAdded(item);
    // Quiet items start without a line, and so do all but the isolated name in isolated mode. For
    // packets and bytes the others get the next line at once, whatever the plot limit;
    // TakeTrendUpdate checks the count afterwards.
    if (quiet || (settings.m_Isolated && name != settings.m_IsolatedName)) {
        item->m_Plotted = false;
    } else if (settings.m_DataType == DATA_PACKETS || settings.m_DataType == DATA_BYTES) {
        item->m_PlotIndex = m_PlottedCount++;
        MakeLine(static_cast<std::size_t>(item->m_PlotIndex), item->m_ColourIndex % 16, true);
    }
    return item;
}

// Adds items for elements appended since the last call and returns how many elements it walked. A
// quiet call drops the items first, yet the walk still begins at m_SyncedCount, so its callers
// must have zeroed that count or earlier elements would have no item.
int TrendSampler::SyncItems(bool prefill, bool quiet)
{
    TrendSettings* settings = GetSettings();
    if (settings == nullptr)
        return 0;
    if (quiet || (!m_Loaded && m_SyncedCount == 0)) {
        DeleteItems();
        ResetClassItems();
        CreateClassSeries(prefill);
        m_Loaded = true;
        m_Client.OnLinesChanged();
        m_Client.OnItemsReloaded();
    }
    const int count = GetElementCount();
    int walked = 0;
    for (int i = m_SyncedCount; i < count; ++i, ++walked) {
        TrendElement* element = settings->m_Elements.GetAt(static_cast<std::size_t>(i));
        if (element == nullptr)
            return walked;
        int mark = 0;
        const std::string name = m_Client.GetItemName(i, mark, element);
        if (AddItem(name, *element, mark, quiet) != nullptr)
            AdvanceSamples(*element);
    }
    m_SyncedCount = GetElementCount();
    return walked;
}

TrendSampler::CTrendDataSum* TrendSampler::FindItemForUpdate(int index, const TrendElement& element) const
{
    int mark = 0;
    return FindItem(m_Client.GetItemName(index, mark, &element));
}

// Counts packets even when the chart shows bytes. Broadcast packets are in slot 0 as well as slot
// 1, and slots 2 to 9 take the sizes in the order of kSizes.
void TrendSampler::AddClassCounts(const TrendElement& element, const MonitorDataStatistic& current,
                                  const MonitorDataStatistic& total)
{
    using Getter = double (MonitorDataStatistic::*)(std::int32_t, double) const;
    static constexpr Getter kSizes[8] = {
        &MonitorDataStatistic::GetSizeUnder64,    &MonitorDataStatistic::GetSize64,
        &MonitorDataStatistic::GetSize65To127,    &MonitorDataStatistic::GetSize128To255,
        &MonitorDataStatistic::GetSize256To511,   &MonitorDataStatistic::GetSize512To1023,
        &MonitorDataStatistic::GetSize1024To1518, &MonitorDataStatistic::GetSizeOver1518,
    };
    m_ClassItems[0].m_Current += Raw(&MonitorDataStatistic::GetPackets, current);
    m_ClassItems[0].m_Total += Raw(&MonitorDataStatistic::GetPackets, total);
    if (IsBroadcastHost(element.GetHost())) {
        m_ClassItems[1].m_Current += Raw(&MonitorDataStatistic::GetPackets, current);
        m_ClassItems[1].m_Total += Raw(&MonitorDataStatistic::GetPackets, total);
    }
    for (std::size_t j = 0; j < 8; ++j) {
        m_ClassItems[j + 2].m_Current += Raw(kSizes[j], current);
        m_ClassItems[j + 2].m_Total += Raw(kSizes[j], total);
    }
}

// Brings the sample list to m_PlottedPoints entries, which UpdateSamples relies on when it
// recycles the oldest one. A list of the right length is kept unless marked for resampling, one
// left from before the last doubling of the divisor is merged in pairs, and any other is replaced
// by empty samples.
void TrendSampler::AdvanceSamples(TrendElement& element)
{
    const TrendSettings& settings = *GetSettings();
    const int points = settings.m_PlottedPoints;
    const int divisor = settings.m_Divisor;
    auto& samples = element.m_Samples;
    auto replaceByEmpty = [&] {
        samples.clear();
        samples.resize(static_cast<std::size_t>(points));
        element.m_SampleOctetSum = 0;
    };
    if (element.m_Resample) {
        replaceByEmpty();
        element.m_Resample = false;
        return;
    }
    const int count = static_cast<int>(samples.size());
    if (count == points)
        return;
    // The test is for the length used before the divisor doubled: with a sample size of 120 and a
    // divisor of 2 it expects 120 samples and makes 60. The divisor check comes first because 1 /
    // 2 is 0 in integers and would be divided by.
    if (divisor > 1 && count == settings.m_SampleSize / (divisor / 2)) {
        // Newest first: the oldest are at the back. Pairs merge from there.
        std::list<MonitorDataStatistic> merged;
        auto it = samples.rbegin();
        if (points > 0 && count % points == 1)
            ++it;
        while (it != samples.rend()) {
            MonitorDataStatistic pair;
            pair.Copy(*it, true);
            ++it;
            if (it != samples.rend()) {
                // Samples hold sums, so a pair is added; the chart lines hold rates and are
                // averaged in CompressSeries.
                pair.Add(*it);
                ++it;
            }
            merged.push_front(pair);
        }
        while (static_cast<int>(merged.size()) > points)
            merged.pop_back();
        if (static_cast<int>(merged.size()) == points) {
            samples.swap(merged);
            return;
        }
    }
    replaceByEmpty();
}

// Halves the resolution once the chart would hold more than kMaxChartPoints points. Returns true
// when a line has nothing but zero or empty points after merging, which makes TakeTrendUpdate
// rebuild the items.
bool TrendSampler::CompressSeries()
{
    bool rebuild = false;
    const int lines = GetSeriesCount();
    TrendSettings& s = *GetSettings();
    if (s.m_PlottedPoints * lines > kMaxChartPoints && s.m_PlottedPoints > 10) {
        s.m_Divisor *= 2;
        // Computed from the full sample size, so doubling the divisor halves the points: 600 at
        // divisor 2 gives 300. The minimum of 2 also keeps the modulo below from dividing by 0.
        s.m_PlottedPoints = std::max(s.m_SampleSize / s.m_Divisor, 2);
        s.m_PointPhase = 1;
        for (auto& line : m_Lines) {
            if (!line)
                continue;
            std::deque<double> merged;
            auto it = line->m_Values.begin();
            const std::size_t oldCount = line->m_Values.size();
            if (oldCount % static_cast<std::size_t>(s.m_PlottedPoints) == 1)
                ++it;
            while (it != line->m_Values.end()) {
                const double a = *it++;
                if (it == line->m_Values.end()) {
                    merged.push_back(a);
                    break;
                }
                const double b = *it++;
                // Two empty points stay empty; a single empty one counts as 0, so empty and 8
                // become 4.
                if (std::isnan(a) && std::isnan(b))
                    merged.push_back(a);
                else
                    merged.push_back(((std::isnan(a) ? 0 : a) + (std::isnan(b) ? 0 : b)) / 2);
            }
            while (static_cast<int>(merged.size()) > s.m_PlottedPoints)
                merged.pop_front();
            line->m_Values.swap(merged);
            line->m_Capacity = s.m_PlottedPoints;
            line->m_SecondsPerPoint = s.m_Divisor * s.m_UpdateRate;
            if (line->IsAllZero())
                rebuild = true;
        }
        m_Client.OnLinesChanged();
    }
    for (std::size_t i = 0; i < s.m_Elements.GetCount(); ++i)
        AdvanceSamples(*s.m_Elements.GetAt(i));
    return rebuild;
}

// The total goes after every update because the next one adds the elements' full totals again; the
// current value has to survive until the point is complete.
void TrendSampler::ClearItemSums(bool pointComplete)
{
    for (CTrendDataSum* item : m_ItemList) {
        item->m_Total = 0;
        if (pointComplete)
            item->m_Current = 0;
    }
}

// Live, it takes the current values of the elements into their samples and, once a point is
// complete, into the lines. A replay reads the stored sample at position step - 1 instead and
// treats every step as a complete point. True asks the caller to rebuild.
bool TrendSampler::UpdateSamples(bool replay, int step)
{
    TrendSettings* settings = GetSettings();
    if (settings == nullptr)
        return false;
    TrendSettings& s = *settings;
    if (!replay || step == 1)
        SyncItems(true, false);
    bool complete = true;
    if (!replay) {
        // A point takes as many updates as the divisor says. With a divisor of 2, phase 1 gives a
        // partial update and moves to 2; the next update completes the point and returns to 1.
        if (s.m_PointPhase < s.m_Divisor) {
            complete = false;
            ++s.m_PointPhase;
        } else {
            s.m_PointPhase = 1;
        }
    }
    for (CTrendDataSum& item : m_ClassItems) {
        item.m_Current = 0;
        item.m_Total = 0;
    }
    const bool bytes = s.m_DataType == DATA_BYTES;
    auto value = [bytes](const MonitorDataStatistic& statistic) {
        return bytes ? Raw(&MonitorDataStatistic::GetOctets, statistic) : Raw(&MonitorDataStatistic::GetPackets, statistic);
    };
    bool emptyElement = false;
    const int count = GetElementCount();
    for (int i = 0; i < count; ++i) {
        TrendElement* element = s.m_Elements.GetAt(static_cast<std::size_t>(i));
        if (element == nullptr)
            break;
        if (!replay) {
            const double octets = Raw(&MonitorDataStatistic::GetOctets, element->m_Current);
            if (!element->m_Active && octets == 0)
                continue;
            element->m_Active = true;
            CTrendDataSum* item = FindItemForUpdate(i, *element);
            if (item == nullptr) {
                // An element that was silent when the items were rebuilt
                // gets its item once it carries traffic.
                int mark = 0;
                const std::string name = m_Client.GetItemName(i, mark, element);
                item = AddItem(name, *element, mark, false);
            }
            AdvanceSamples(*element);
            auto& samples = element->m_Samples;
            if (complete) {
                if (!samples.empty()) {
                    // The oldest sample is overwritten and becomes the newest.
                    element->m_SampleOctetSum -= Raw(&MonitorDataStatistic::GetOctets, samples.back());
                    // The old octets must be out of the running sum before this overwrites them: a
                    // sum of 900 with an oldest sample of 200 and a new one of 50 becomes 750. The
                    // splice only relinks the node, so the length stays fixed.
                    samples.back().Copy(element->m_Current, true);
                    samples.splice(samples.begin(), samples, std::prev(samples.end()));
                }
                element->m_SampleOctetSum += octets;
                if (element->m_SampleOctetSum == 0)
                    emptyElement = true;
            } else if (s.m_Divisor > 1 && !samples.empty()) {
                samples.front().Add(element->m_Current);
                element->m_SampleOctetSum += octets;
            }
            if (item != nullptr) {
                item->m_Current += value(element->m_Current);
                item->m_Total += value(element->m_Total);
            }
            AddClassCounts(*element, element->m_Current, element->m_Total);
        } else if (element->m_Active) {
            const std::size_t position = static_cast<std::size_t>(step - 1);
            if (position >= element->m_Samples.size())
                continue;
            const MonitorDataStatistic& sample = *std::next(element->m_Samples.begin(), static_cast<long>(position));
            if (CTrendDataSum* item = FindItemForUpdate(i, *element)) {
                item->m_Current += value(sample);
                item->m_Total += value(element->m_Total);
            }
            AddClassCounts(*element, sample, element->m_Total);
        }
    }
    // Called before ClearItemSums so that the client can still read the sums.
    if (!replay)
        m_Client.OnItemValuesTaken();
    // Turns a point's sum into a rate: 30 and 50 packets over two updates at a rate of 10 give 80
    // / 20 = 4.
    const double perSecond = static_cast<double>(std::max(s.m_Divisor, 1)) * std::max(s.m_UpdateRate, 1);
    if (complete && (s.m_DataType == DATA_PACKETS || s.m_DataType == DATA_BYTES)) {
        for (CTrendDataSum* item : m_ItemList)
            if (item->m_Plotted && static_cast<std::size_t>(item->m_PlotIndex) < m_Lines.size() &&
                m_Lines[static_cast<std::size_t>(item->m_PlotIndex)])
                m_Lines[static_cast<std::size_t>(item->m_PlotIndex)]->Append(item->m_Current / perSecond);
    }
    ClearItemSums(complete);
    if (!replay)
        m_Client.OnClassValuesTaken();
    if (complete && s.m_DataType == DATA_SIZES) {
        for (std::size_t j = 0; j < 8 && j < m_Lines.size(); ++j)
            if (m_Lines[j])
                m_Lines[j]->Append(m_ClassItems[j + 2].m_Current / perSecond);
    }
    if (s.m_HasActiveTest && m_SecondLine)
        m_SecondLine->Append(static_cast<double>(s.m_LastRoundTrip));
    if (!replay)
        m_Client.OnLinesAdvanced();
    // A replay refills the lines; only live updates count towards the
    // compression check.
    if (!replay && ++m_UpdateCounter > 9) {
        m_UpdateCounter = 0;
        if (complete && emptyElement)
            return true;
        return CompressSeries();
    }
    return false;
}

// Keeps the busiest items, as many as m_PlotLimit allows, and gives them fresh lines. Octets
// decide the ranking even in a packet chart. The new lines hold only empty points, so Replot has
// to replay the samples afterwards.
void TrendSampler::SelectPlottedItems()
{
    const TrendSettings* settings = GetSettings();
    if (settings == nullptr || settings->m_Isolated)
        return;
    if (settings->m_DataType != DATA_PACKETS && settings->m_DataType != DATA_BYTES)
        return;
    for (CTrendDataSum* item : m_ItemList)
        item->m_Plotted = false;
    std::vector<CTrendDataSum*> plotted;
    if (static_cast<int>(m_ItemList.size()) > m_PlotLimit) {
        // Weight: the octets of every stored sample of the item's elements.
        std::map<const CTrendDataSum*, double> weights;
        for (int i = 0; i < GetElementCount(); ++i) {
            const TrendElement* element = settings->m_Elements.GetAt(static_cast<std::size_t>(i));
            if (element == nullptr)
                break;
            CTrendDataSum* item = FindItemForUpdate(i, *element);
            if (item == nullptr)
                continue;
            double& weight = weights[item];
            for (const MonitorDataStatistic& sample : element->m_Samples)
                weight += Raw(&MonitorDataStatistic::GetOctets, sample);
        }
        plotted = m_ItemList;
        // Stable: among equal weights the earlier item ranks first.
        std::stable_sort(plotted.begin(), plotted.end(),
                         [&](const CTrendDataSum* a, const CTrendDataSum* b) { return weights[a] > weights[b]; });
        plotted.resize(static_cast<std::size_t>(m_PlotLimit));
    } else {
        plotted = m_ItemList;
    }
    m_Lines.clear();
    for (std::size_t rank = 0; rank < plotted.size(); ++rank) {
        plotted[rank]->m_Plotted = true;
        plotted[rank]->m_PlotIndex = static_cast<int>(rank);
        // The rank decides the line slot, while the colour follows the item, so an item keeps its
        // colour when its rank changes.
        MakeLine(rank, plotted[rank]->m_ColourIndex % 16, true);
    }
    m_PlottedCount = static_cast<int>(plotted.size());
    m_Client.OnPlotSelectionChanged();
    m_Client.OnLinesChanged();
}

bool TrendSampler::TakeTrendUpdate()
{
    if (GetSettings() == nullptr)
        return false;
    // The period is taken first, so that a rebuild forced by too many lines
    // weighs the items with it and loses no data.
    const bool silentElement = UpdateSamples(false, 0);
    // AddItem can go past the limit, and the margin of 4 avoids a rebuild for each new item: with
    // a limit of 10, 14 lines are kept and 15 trigger one.
    if (silentElement || m_PlottedCount > m_PlotLimit + 4) {
        Rebuild();
        Replot();
        return true;
    }
    return false;
}

// Needs settings to be present. Makes new items from the elements, whose stored samples let Replot
// draw the lines again. The divisor is put back before SyncItems, because MakeLine and
// AdvanceSamples read it.
void TrendSampler::Rebuild()
{
    TrendSettings& settings = *GetSettings();
    const int divisor = settings.m_Divisor;
    ClearItems();
    CreateCharts(true);
    settings.m_Divisor = divisor;
    SyncItems(true, true);
}

// Runs from the oldest sample to the newest, because a line appends at its end. There are as many
// steps as prefilled points, so the placeholders of a fresh line are pushed out.
void TrendSampler::Replot()
{
    SelectPlottedItems();
    for (int step = GetSettings()->m_PlottedPoints; step >= 1; --step)
        UpdateSamples(true, step);
    m_Client.OnLinesChanged();
}

void TrendSampler::ResetItems()
{
    TrendSettings& settings = *GetSettings();
    const int divisor = settings.m_Divisor;
    ClearItems();
    for (std::size_t i = 0; i < settings.m_Elements.GetCount(); ++i)
        settings.m_Elements.GetAt(i)->m_Index = -1;
    m_Loaded = false;
    CreateCharts(true);
    settings.m_Divisor = divisor;
    // In isolated mode SelectPlottedItems returns at once, so AddItem has to make the isolated
    // line here, which it does only when not quiet.
    SyncItems(true, !settings.m_Isolated);
    Replot();
}
