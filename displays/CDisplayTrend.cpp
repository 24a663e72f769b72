// CDisplayTrend: the trend tab of device and network windows.
#include "displays/CDisplayTrend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <list>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DisplayColourTable.h"
#include "displays/DisplayStrings.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "monitor/MonitorDataStatistic.h"
#include "resources/StringTable.h"

CDisplayTrend::CDisplayTrend(QWidget* parent) : ui::View(parent)
{
    m_Layout = new QVBoxLayout(this);
    m_Layout->setContentsMargins(0, 0, 0, 0);
    m_Layout->setSpacing(0);
    m_Splitter = new QSplitter(Qt::Vertical, this);
    m_Splitter->setChildrenCollapsible(false);
    m_Splitter->setHandleWidth(kSplitterHeight);
    // The charts keep 100 pixels above the splitter, the legend 50 below.
    auto* charts = new QWidget(m_Splitter);
    charts->setMinimumHeight(kChartsMinimumHeight);
    auto* chartLayout = new QVBoxLayout(charts);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(0);
    m_SecondChartView = new QChartView(new QChart(), charts);
    m_SecondChartView->setFixedHeight(62);
    m_SecondChartView->hide();
    m_ChartView = new QChartView(new QChart(), charts);
    m_ChartView->chart()->legend()->hide();
    m_SecondChartView->chart()->legend()->hide();
    // The response time is drawn white: on a dark chart, with little room
    // around it in its 62 pixels.
    m_SecondChartView->chart()->setTheme(QChart::ChartThemeDark);
    m_SecondChartView->chart()->setMargins(QMargins(2, 2, 2, 2));
    chartLayout->addWidget(m_SecondChartView);
    chartLayout->addWidget(m_ChartView, 1);
    m_Splitter->addWidget(charts);
    m_Layout->addWidget(m_Splitter);
    connect(m_Splitter, &QSplitter::splitterMoved, this, [this](int position, int) { OnSplitterMoved(position); });
}

namespace {
void RemoveTrendSeries(QChart& chart);
} // namespace

CDisplayTrend::~CDisplayTrend()
{
    Destroy();
    // The chart frees its series, but not the lines under its areas.
    if (m_ChartView != nullptr)
        RemoveTrendSeries(*m_ChartView->chart());
}

CDisplayDoc* CDisplayTrend::GetDisplayDocument() const
{
    return dynamic_cast<CDisplayDoc*>(GetDocument());
}

const HostAddress* CDisplayTrend::GetElementHost(int n) const
{
    if (m_Settings == nullptr || n < 0)
        return nullptr;
    const TrendElement* element = m_Settings->m_Elements.GetAt(static_cast<std::size_t>(n));
    return element != nullptr ? element->GetHost() : nullptr;
}

std::string CDisplayTrend::GetItemName(int, int& mark, const TrendElement*) const
{
    mark = 0;
    return std::string();
}

int CDisplayTrend::GetElementCount() const
{
    return m_Settings != nullptr ? static_cast<int>(m_Settings->m_Elements.GetCount()) : 0;
}

std::string CDisplayTrend::GetResolvedName(const HostAddress& host)
{
    static constexpr int kOrder[3] = {HostAddress::OrderIp, HostAddress::OrderIpx, HostAddress::OrderMac};
    return host.GetPreferredName(kOrder, true);
}

std::string CDisplayTrend::GetDomainSummaryName(const HostAddress& host)
{
    std::string name = GetResolvedName(host);
    if (host.HasIp() && host.GetIp() != nullptr && name == host.GetIp()->GetAddressText())
        return name;
    // Start of each label, last first.
    std::vector<std::size_t> starts;
    std::size_t end = name.size();
    while (true) {
        const std::size_t dot = name.rfind('.', end == 0 ? std::string::npos : end - 1);
        if (end == 0 || dot == std::string::npos) {
            starts.push_back(0);
            break;
        }
        starts.push_back(dot + 1);
        end = dot;
    }
    auto labelLength = [&](std::size_t k) {
        const std::size_t stop = k == 0 ? name.size() : starts[k - 1] - 1;
        return stop - starts[k];
    };
    // Keeps the last `count` labels when the name has more than that.
    auto lastLabels = [&](std::size_t count) { return starts.size() > count ? name.substr(starts[count - 1]) : name; };
    const std::size_t last = labelLength(0);
    if (last == 3)
        return lastLabels(2);
    if (last == 2 && starts.size() >= 2 && labelLength(1) == 2)
        return lastLabels(3);
    return name;
}

// --- Lines ----------------------------------------------------------------

void CDisplayTrend::TrendLine::Append(double value)
{
    if (static_cast<int>(m_Values.size()) >= m_Capacity && !m_Values.empty())
        m_Values.pop_front();
    m_Values.push_back(value);
}

void CDisplayTrend::TrendLine::AppendEmpty()
{
    Append(std::numeric_limits<double>::quiet_NaN());
}

void CDisplayTrend::TrendLine::Prefill(int count)
{
    for (int i = 0; i < count; ++i)
        AppendEmpty();
}

bool CDisplayTrend::TrendLine::IsAllZero() const
{
    return std::all_of(m_Values.begin(), m_Values.end(), [](double v) { return std::isnan(v) || v == 0.0; });
}

// --- Items ----------------------------------------------------------------

namespace {

constexpr unsigned kClassItemNames[CDisplayTrend::kClassItemCount] = {567, 569, 568, 560, 561,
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

std::string FormatCaption(unsigned id, int a, int b = 0, int c = 0)
{
    const std::string format = LoadResourceString(id);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format.c_str(), a, b, c);
    return buffer;
}

} // namespace

CDisplayTrend::CTrendDataSum* CDisplayTrend::FindItem(const std::string& name) const
{
    const auto it = m_ItemMap.find(name);
    return it != m_ItemMap.end() ? it->second.get() : nullptr;
}

void CDisplayTrend::ApplyMaxPlots()
{
    m_PlotLimit = kSystemPlotLimit;
    if (m_Settings == nullptr)
        return;
    if (m_Settings->m_MaxPlots < 0)
        m_Settings->m_MaxPlots = 0;
    if (m_Settings->m_MaxPlots >= 1 && m_Settings->m_MaxPlots < m_PlotLimit)
        m_PlotLimit = m_Settings->m_MaxPlots;
}

int CDisplayTrend::GetSeriesCount() const
{
    if (m_Settings == nullptr)
        return 0;
    switch (m_Settings->m_DataType) {
    case DATA_PACKETS:
    case DATA_BYTES:
        return m_Settings->m_NameType >= NAME_MAC && m_Settings->m_NameType <= NAME_DEVICE ? m_PlottedCount : 0;
    case DATA_SIZES:
        return 8;
    case DATA_TOTAL_BROADCAST:
        return 2;
    default:
        return 0;
    }
}

std::string CDisplayTrend::GetPeriodCaption() const
{
    // The summary beside the trend shows the last update period.
    const int s = m_Settings != nullptr ? m_Settings->m_UpdateRate : 0;
    if (s >= 36000)
        return FormatCaption(kStringPeriodHoursLong, s / 3600, s / 60 % 60, s % 60);
    if (s >= 3600)
        return FormatCaption(kStringPeriodHours, s / 3600, s / 60 % 60, s % 60);
    if (s >= 600)
        return FormatCaption(kStringPeriodMinutesLong, s / 60, s % 60);
    if (s < 60)
        return FormatCaption(kStringPeriodSeconds, s);
    return FormatCaption(kStringPeriodMinutes, s / 60, s % 60);
}

void CDisplayTrend::PostPeriodCaption()
{
    CDisplayDoc* document = GetDisplayDocument();
    QObject* summary = document != nullptr ? document->GetSummaryView() : nullptr;
    // A summary view that registers later (the tabs take their first
    // update one after another) gets the caption with the next update.
    m_CaptionPending = summary == nullptr;
    if (summary == nullptr)
        return;
    // Queued: the summary view takes the text on its next turn of the event
    // loop, whatever the trend view is doing.
    QMetaObject::invokeMethod(summary, "OnSummaryText", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(GetPeriodCaption())));
}

void CDisplayTrend::InitClassItems()
{
    m_NextColourIndex = 0;
    for (int i = 0; i < kClassItemCount; ++i) {
        CTrendDataSum& item = m_ClassItems[static_cast<std::size_t>(i)];
        if (!m_ClassItemsMade) {
            item.m_Name = LoadResourceString(kClassItemNames[i]);
            item.m_ColourIndex = i;
            if (m_Legend != nullptr)
                m_Legend->AddClassItem(&item, i);
        }
        item.m_Current = 0;
        item.m_Total = 0;
    }
    m_ClassItemsMade = true;
}

void CDisplayTrend::ResetClassItems()
{
    m_NextColourIndex = 0;
    for (CTrendDataSum& item : m_ClassItems) {
        item.m_Current = 0;
        item.m_Total = 0;
    }
}

void CDisplayTrend::ClearItems()
{
    // The legend's rows point at the items: they go first.
    if (m_Legend != nullptr)
        m_Legend->ClearDataItems();
    m_ItemList.clear();
    m_ItemMap.clear();
}

CDisplayTrend::TrendLine& CDisplayTrend::MakeLine(std::size_t group, int colour, bool prefill)
{
    if (m_Lines.size() <= group)
        m_Lines.resize(group + 1);
    auto line = std::make_unique<TrendLine>();
    line->m_Capacity = m_Settings->m_PlottedPoints;
    line->m_SecondsPerPoint = m_Settings->m_Divisor * m_Settings->m_UpdateRate;
    line->m_Colour = colour;
    line->m_Width = m_Settings->m_ThickLines != 0 ? 2 : 1;
    if (prefill)
        line->Prefill(m_Settings->m_PlottedPoints);
    m_Lines[group] = std::move(line);
    return *m_Lines[group];
}

void CDisplayTrend::CreateCharts(bool withSecondChart)
{
    m_Lines.clear();
    m_PlottedCount = 0;
    m_SyncedCount = 0;
    m_SecondLine.reset();
    if (withSecondChart && m_Settings != nullptr && m_Settings->m_HasActiveTest) {
        m_SecondLine = std::make_unique<TrendLine>();
        m_SecondLine->m_Capacity = std::max(m_Settings->m_SampleSize, 1);
        m_SecondLine->m_SecondsPerPoint = m_Settings->m_UpdateRate;
        m_SecondLine->m_Colour = 12;
        m_SecondLine->m_Width = m_Settings->m_ThickLines != 0 ? 2 : 1;
        m_SecondLine->Prefill(m_Settings->m_SampleSize);
    }
    OnLinesChanged();
}

void CDisplayTrend::CreateClassSeries(bool prefill)
{
    if (m_Settings == nullptr)
        return;
    int lines = 0;
    if (m_Settings->m_DataType == DATA_SIZES)
        lines = 8;
    else if (m_Settings->m_DataType == DATA_TOTAL_BROADCAST)
        lines = 2;
    for (int j = 0; j < lines; ++j)
        MakeLine(static_cast<std::size_t>(j), j, prefill);
}

CDisplayTrend::CTrendDataSum* CDisplayTrend::AddItem(const std::string& name, TrendElement& element, int mark,
                                                     bool quiet)
{
    if (CTrendDataSum* existing = FindItem(name)) {
        ++existing->m_ElementCount;
        return nullptr;
    }
    if (quiet && !(Raw(&MonitorDataStatistic::GetOctets, element.m_Current) > 0)) {
        if (!(element.m_SampleOctetSum > 0))
            return nullptr;
        element.m_Active = true;
    }
    auto owned = std::make_unique<CTrendDataSum>();
    CTrendDataSum* item = owned.get();
    item->m_ColourIndex = m_NextColourIndex++;
    item->m_Mark = mark;
    item->m_Host = element.GetHost();
    item->m_Name = name;
    element.m_Index = item->m_ColourIndex;
    m_ItemMap.emplace(name, std::move(owned));
    m_ItemList.push_back(item);
    if (m_Legend != nullptr)
        m_Legend->AddDataItem(item);
    if (quiet || (m_Settings->m_Isolated && name != m_Settings->m_IsolatedName)) {
        item->m_Plotted = false;
    } else if (m_Settings->m_DataType == DATA_PACKETS || m_Settings->m_DataType == DATA_BYTES) {
        item->m_PlotIndex = m_PlottedCount++;
        MakeLine(static_cast<std::size_t>(item->m_PlotIndex), item->m_ColourIndex % 16, true);
    }
    return item;
}

int CDisplayTrend::SyncItems(bool prefill, bool quiet)
{
    if (m_Settings == nullptr)
        return 0;
    if (quiet || (!m_Loaded && m_SyncedCount == 0)) {
        ClearItems();
        ResetClassItems();
        CreateClassSeries(prefill);
        m_Loaded = true;
        OnLinesChanged();
        PostPeriodCaption();
    }
    const int count = GetElementCount();
    int walked = 0;
    for (int i = m_SyncedCount; i < count; ++i, ++walked) {
        TrendElement* element = m_Settings->m_Elements.GetAt(static_cast<std::size_t>(i));
        if (element == nullptr)
            return walked;
        int mark = 0;
        const std::string name = GetItemName(i, mark, element);
        if (AddItem(name, *element, mark, quiet) != nullptr)
            AdvanceSamples(*element);
    }
    m_SyncedCount = GetElementCount();
    return walked;
}

CDisplayTrend::CTrendDataSum* CDisplayTrend::FindItemForUpdate(int index, const TrendElement& element) const
{
    int mark = 0;
    return FindItem(GetItemName(index, mark, &element));
}

void CDisplayTrend::AddClassCounts(const TrendElement& element, const MonitorDataStatistic& current,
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

void CDisplayTrend::AdvanceSamples(TrendElement& element)
{
    const int points = m_Settings->m_PlottedPoints;
    const int divisor = m_Settings->m_Divisor;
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
    if (divisor > 1 && count == m_Settings->m_SampleSize / (divisor / 2)) {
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

bool CDisplayTrend::CompressSeries()
{
    bool rebuild = false;
    const int lines = GetSeriesCount();
    TrendSettings& s = *m_Settings;
    if (s.m_PlottedPoints * lines > kMaxChartPoints && s.m_PlottedPoints > 10) {
        s.m_Divisor *= 2;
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
        OnLinesChanged();
    }
    for (std::size_t i = 0; i < s.m_Elements.GetCount(); ++i)
        AdvanceSamples(*s.m_Elements.GetAt(i));
    return rebuild;
}

void CDisplayTrend::ClearItemSums(bool pointComplete)
{
    for (CTrendDataSum* item : m_ItemList) {
        item->m_Total = 0;
        if (pointComplete)
            item->m_Current = 0;
    }
}

bool CDisplayTrend::UpdateSamples(bool replay, int step)
{
    if (m_Settings == nullptr)
        return false;
    TrendSettings& s = *m_Settings;
    if (!replay || step == 1)
        SyncItems(true, false);
    bool complete = true;
    if (!replay) {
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
                const std::string name = GetItemName(i, mark, element);
                item = AddItem(name, *element, mark, false);
            }
            AdvanceSamples(*element);
            auto& samples = element->m_Samples;
            if (complete) {
                if (!samples.empty()) {
                    // The oldest sample is overwritten and becomes the newest.
                    element->m_SampleOctetSum -= Raw(&MonitorDataStatistic::GetOctets, samples.back());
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
    if (!replay && m_Legend != nullptr)
        m_Legend->UpdateDataRows();
    const double perSecond = static_cast<double>(std::max(s.m_Divisor, 1)) * std::max(s.m_UpdateRate, 1);
    if (complete && (s.m_DataType == DATA_PACKETS || s.m_DataType == DATA_BYTES)) {
        for (CTrendDataSum* item : m_ItemList)
            if (item->m_Plotted && static_cast<std::size_t>(item->m_PlotIndex) < m_Lines.size() &&
                m_Lines[static_cast<std::size_t>(item->m_PlotIndex)])
                m_Lines[static_cast<std::size_t>(item->m_PlotIndex)]->Append(item->m_Current / perSecond);
    }
    ClearItemSums(complete);
    if (!replay && m_Legend != nullptr)
        m_Legend->UpdateClassRows();
    if (complete && s.m_DataType == DATA_SIZES) {
        for (std::size_t j = 0; j < 8 && j < m_Lines.size(); ++j)
            if (m_Lines[j])
                m_Lines[j]->Append(m_ClassItems[j + 2].m_Current / perSecond);
    }
    if (s.m_HasActiveTest && m_SecondLine)
        m_SecondLine->Append(static_cast<double>(s.m_LastRoundTrip));
    if (!replay)
        OnLinesAdvanced();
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

void CDisplayTrend::SelectPlottedItems()
{
    if (m_Settings == nullptr || m_Settings->m_Isolated)
        return;
    if (m_Settings->m_DataType != DATA_PACKETS && m_Settings->m_DataType != DATA_BYTES)
        return;
    for (CTrendDataSum* item : m_ItemList)
        item->m_Plotted = false;
    std::vector<CTrendDataSum*> plotted;
    if (static_cast<int>(m_ItemList.size()) > m_PlotLimit) {
        // Weight: the octets of every stored sample of the item's elements.
        std::map<const CTrendDataSum*, double> weights;
        for (int i = 0; i < GetElementCount(); ++i) {
            const TrendElement* element = m_Settings->m_Elements.GetAt(static_cast<std::size_t>(i));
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
        MakeLine(rank, plotted[rank]->m_ColourIndex % 16, true);
    }
    m_PlottedCount = static_cast<int>(plotted.size());
    if (m_Legend != nullptr)
        m_Legend->RefreshImages();
    OnLinesChanged();
}

bool CDisplayTrend::TakeTrendUpdate()
{
    if (m_Settings == nullptr)
        return false;
    // The period is taken first, so that a rebuild forced by too many lines
    // weighs the items with it and loses no data.
    const bool silentElement = UpdateSamples(false, 0);
    if (silentElement || m_PlottedCount > m_PlotLimit + 4) {
        Rebuild();
        Replot();
        return true;
    }
    return false;
}

void CDisplayTrend::Rebuild()
{
    const int divisor = m_Settings->m_Divisor;
    ClearItems();
    m_PlottedCount = 0;
    m_SyncedCount = 0;
    CreateCharts(true);
    m_Settings->m_Divisor = divisor;
    SyncItems(true, true);
}

void CDisplayTrend::Replot()
{
    SelectPlottedItems();
    for (int step = m_Settings->m_PlottedPoints; step >= 1; --step)
        UpdateSamples(true, step);
    OnLinesChanged();
}

void CDisplayTrend::ResetItems()
{
    const int divisor = m_Settings->m_Divisor;
    ClearItems();
    m_PlottedCount = 0;
    m_SyncedCount = 0;
    for (std::size_t i = 0; i < m_Settings->m_Elements.GetCount(); ++i)
        m_Settings->m_Elements.GetAt(i)->m_Index = -1;
    m_Loaded = false;
    CreateCharts(true);
    m_Settings->m_Divisor = divisor;
    SyncItems(true, !m_Settings->m_Isolated);
    Replot();
}

void CDisplayTrend::Restart(bool requestAgain)
{
    const int divisor = m_Settings->m_Divisor;
    CDisplayDoc* document = GetDisplayDocument();
    if (requestAgain && document != nullptr) {
        document->CancelTrend(true);
        ClearItems();
        if (TrendSettings* settings = document->RequestTrend(true))
            m_Settings = settings;
    } else {
        m_Settings->m_Elements.ResetTrendElements();
        m_Settings->m_Divisor = divisor;
        ClearItems();
    }
    m_PlottedCount = 0;
    m_SyncedCount = 0;
    CreateCharts(true);
    m_Loaded = false;
    SyncItems(true, false);
}

// --- Chart ----------------------------------------------------------------

namespace {

QColor ToQColor(int index)
{
    const DisplayColour& colour = DisplayColourAt(index);
    return QColor(colour.m_Red, colour.m_Green, colour.m_Blue);
}

// The points of a line: x = position, empty values as 0 (the chart cannot
// leave a gap in a line that is refreshed in place).
QList<QPointF> PointsOf(const std::deque<double>& values, const std::vector<double>* base = nullptr)
{
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t p = 0; p < values.size(); ++p) {
        double v = std::isnan(values[p]) ? 0.0 : values[p];
        if (base != nullptr && p < base->size())
            v += (*base)[p];
        points.append(QPointF(static_cast<double>(p), v));
    }
    return points;
}

// Empties the chart. An area series does not own the line series it spans
// (the upper one is even its parent): they are freed with it, or every
// rebuild of an area chart would leave its lines behind.
void RemoveTrendSeries(QChart& chart)
{
    for (QAbstractSeries* series : chart.series()) {
        auto* area = qobject_cast<QAreaSeries*>(series);
        if (area == nullptr)
            continue;
        QLineSeries* upper = area->upperSeries();
        QLineSeries* lower = area->lowerSeries();
        chart.removeSeries(area);
        delete area;
        delete upper;
        delete lower;
    }
    chart.removeAllSeries();
}

} // namespace

std::string CDisplayTrend::FormatPointAge(int p, int n, int s)
{
    const long long span = static_cast<long long>(n) * s;
    const long long age = static_cast<long long>(n - p) * s;
    const int h = static_cast<int>(age / 3600);
    const int m = static_cast<int>(age / 60 % 60);
    const int sec = static_cast<int>(age % 60);
    char buffer[64];
    if (span >= 36000)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, sec);
    else if (span >= 3600)
        std::snprintf(buffer, sizeof buffer, "%01d:%02d:%02d", h, m, sec);
    else if (span < 60)
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(age));
    else if (span < 600)
        std::snprintf(buffer, sizeof buffer, "%01d:%02d", static_cast<int>(age / 60), sec);
    else
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(age / 60), sec);
    return buffer;
}

double CDisplayTrend::GetAxisMaximum() const
{
    if (m_Settings == nullptr)
        return 1;
    if (m_Settings->m_AxisStyle == 0) {
        const int scale = m_Settings->m_DataType == DATA_BYTES ? m_Settings->m_ByteScale : m_Settings->m_PacketScale;
        return std::max(scale, 1);
    }
    const int style = m_Settings->m_ChartStyle;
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

void CDisplayTrend::ApplyAxisRange()
{
    // Set outright: an axis without a range of its own would take the
    // lowest and highest value drawn, and a steady rate would then fill the
    // chart from top to bottom as if it dropped to nothing.
    const double top = GetAxisMaximum();
    for (QAbstractAxis* axis : m_ChartView->chart()->axes(Qt::Vertical))
        if (auto* y = qobject_cast<QValueAxis*>(axis))
            y->setRange(0, top);
}

void CDisplayTrend::RefreshAxes(QChart& chart, const TrendLine* sample, double yMaximum)
{
    // A removed axis is the caller's to delete.
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
    const int n = sample != nullptr ? sample->m_Capacity : (m_Settings != nullptr ? m_Settings->m_PlottedPoints : 2);
    const int s = sample != nullptr ? sample->m_SecondsPerPoint : 1;
    auto* x = new QCategoryAxis();
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(0, std::max(n - 1, 1));
    constexpr int kLabels = 6;
    for (int k = 0; k <= kLabels; ++k) {
        const int p = (n - 1) * k / kLabels;
        x->append(QString::fromStdString(FormatPointAge(p, n, s)), p);
    }
    auto* y = new QValueAxis();
    x->setGridLineColor(QColor(0xC0, 0xC0, 0xC0));
    y->setGridLineColor(QColor(0xC0, 0xC0, 0xC0));
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart.series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    // Last: attaching fits the axis to the series.
    y->setRange(0, yMaximum);
}

void CDisplayTrend::BuildMainChart()
{
    QChart* chart = m_ChartView->chart();
    RemoveTrendSeries(*chart);
    if (m_Settings == nullptr)
        return;
    const int style = m_Settings->m_ChartStyle;
    const int width = m_Settings->m_ThickLines != 0 ? 2 : 1;
    const TrendLine* first = nullptr;
    if (style == STYLE_BAR || style == STYLE_3D_BAR || style == STYLE_STACKED_BAR) {
        QAbstractBarSeries* bars = style == STYLE_STACKED_BAR ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries())
                                                              : static_cast<QAbstractBarSeries*>(new QBarSeries());
        for (const auto& line : m_Lines) {
            if (!line)
                continue;
            first = first != nullptr ? first : line.get();
            auto* set = new QBarSet(QString());
            set->setColor(ToQColor(line->m_Colour));
            for (const double v : line->m_Values)
                set->append(std::isnan(v) ? 0.0 : v);
            bars->append(set);
        }
        chart->addSeries(bars);
    } else {
        std::vector<double> base;
        for (const auto& line : m_Lines) {
            if (!line)
                continue;
            first = first != nullptr ? first : line.get();
            const bool stacked = style == STYLE_STACKED_AREA;
            auto* upper = new QLineSeries();
            upper->replace(PointsOf(line->m_Values, stacked ? &base : nullptr));
            QPen pen(ToQColor(line->m_Colour));
            pen.setWidth(width);
            upper->setPen(pen);
            if (style == STYLE_AREA || stacked) {
                QLineSeries* lower = nullptr;
                if (stacked && !base.empty()) {
                    lower = new QLineSeries();
                    lower->replace(PointsOf(std::deque<double>(base.size(), 0.0), &base));
                }
                auto* area = new QAreaSeries(upper, lower);
                area->setPen(pen);
                area->setBrush(ToQColor(line->m_Colour));
                chart->addSeries(area);
            } else {
                chart->addSeries(upper);
            }
            if (stacked) {
                base.resize(std::max(base.size(), line->m_Values.size()), 0.0);
                for (std::size_t p = 0; p < line->m_Values.size(); ++p)
                    base[p] += std::isnan(line->m_Values[p]) ? 0.0 : line->m_Values[p];
            }
        }
    }
    RefreshAxes(*chart, first, GetAxisMaximum());
}

void CDisplayTrend::BuildSecondChart()
{
    QChart* chart = m_SecondChartView->chart();
    chart->removeAllSeries();
    const bool shown = m_SecondLine != nullptr;
    m_SecondChartView->setVisible(shown);
    if (!shown)
        return;
    auto* series = new QLineSeries();
    series->replace(PointsOf(m_SecondLine->m_Values));
    QPen pen(ToQColor(m_SecondLine->m_Colour));
    pen.setWidth(m_SecondLine->m_Width);
    series->setPen(pen);
    chart->addSeries(series);
    RefreshAxes(*chart, m_SecondLine.get(), 1);
    // Too low for time labels: the main chart below carries them.
    for (QAbstractAxis* axis : chart->axes(Qt::Horizontal))
        axis->setLabelsVisible(false);
    FitSecondChartScale();
}

void CDisplayTrend::OnLinesChanged()
{
    BuildMainChart();
    BuildSecondChart();
}

void CDisplayTrend::OnLinesAdvanced()
{
    if (m_Settings == nullptr)
        return;
    const int style = m_Settings->m_ChartStyle;
    QChart* chart = m_ChartView->chart();
    const QList<QAbstractSeries*> series = chart->series();
    std::size_t k = 0;
    bool rebuilt = style != STYLE_LINE;
    if (!rebuilt) {
        // Line style: each line's points replaced in place.
        for (const auto& line : m_Lines) {
            if (!line)
                continue;
            auto* xy = k < static_cast<std::size_t>(series.size())
                           ? qobject_cast<QXYSeries*>(series[static_cast<qsizetype>(k)])
                           : nullptr;
            if (xy == nullptr) {
                rebuilt = true;
                break;
            }
            xy->replace(PointsOf(line->m_Values));
            ++k;
        }
        if (!rebuilt && k != static_cast<std::size_t>(series.size()))
            rebuilt = true;
    }
    if (rebuilt)
        BuildMainChart();
    else
        ApplyAxisRange();
    if (m_SecondLine != nullptr && !m_SecondChartView->chart()->series().isEmpty()) {
        if (auto* xy = qobject_cast<QXYSeries*>(m_SecondChartView->chart()->series().front()))
            xy->replace(PointsOf(m_SecondLine->m_Values));
        FitSecondChartScale();
    }
}

void CDisplayTrend::FitSecondChartScale()
{
    // The response chart has no fixed maximum: it follows the slowest answer.
    double top = 0;
    if (m_SecondLine != nullptr)
        for (const double v : m_SecondLine->m_Values)
            if (!std::isnan(v))
                top = std::max(top, v);
    for (QAbstractAxis* axis : m_SecondChartView->chart()->axes(Qt::Vertical))
        if (auto* y = qobject_cast<QValueAxis*>(axis))
            y->setRange(0, top > 0 ? top * 1.1 : 1);
}

// --- View -----------------------------------------------------------------

void CDisplayTrend::OnInitialUpdate()
{
    if (m_Initialised)
        return;
    CDisplayDoc* document = GetDisplayDocument();
    if (document == nullptr || document->GetExplorerItem() == nullptr)
        return;
    m_Settings = document->RequestTrend(true);
    if (m_Settings == nullptr)
        return;
    ApplyMaxPlots();
    CreateLegend(document->GetExplorerItem()->GetName());
    PlaceSplitter();
    InitClassItems();
    CreateCharts(true);
    m_Loaded = false;
    SyncItems(true, false);
    m_Initialised = true;
}

void CDisplayTrend::CreateLegend(const std::string& objectName)
{
    m_Legend = new CTrendTreeCtrl(m_Settings, objectName, IsNetworkTrend() != 0, m_Splitter);
    m_Legend->setMinimumHeight(kLegendMinimumHeight);
    m_Splitter->addWidget(m_Legend);
    m_Legend->SetupColumns();
    connect(m_Legend, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (GetSelectedItem() != nullptr)
            OpenDeviceForItem(true);
    });
}

void CDisplayTrend::OnUpdate(ui::View*, long hint, void*)
{
    if (m_Initialised && m_Settings != nullptr && !m_Settings->m_Paused) {
        CDisplayDoc* document = GetDisplayDocument();
        ExplorerInfo* object = document != nullptr ? document->GetExplorerItem() : nullptr;
        if (object != nullptr && object->IsTrendViewEnabled()) {
            if (hint == HINT_TREND) {
                if (m_CaptionPending)
                    PostPeriodCaption();
                TakeTrendUpdate();
            }
            else if (hint == HINT_REFRESH_ALL)
                Restart(true);
        }
    }
    update();
}

void CDisplayTrend::showEvent(QShowEvent* event)
{
    ui::View::showEvent(event);
    if (CDisplayDoc* document = GetDisplayDocument())
        document->m_ActivePsTab = 1;
}

void CDisplayTrend::resizeEvent(QResizeEvent* event)
{
    ui::View::resizeEvent(event);
    if (!m_Initialised)
        return;
    PlaceSplitter();
    m_Legend->ResizeColumns(width());
}

void CDisplayTrend::PlaceSplitter()
{
    if (m_Settings == nullptr || m_Legend == nullptr)
        return;
    const int total = m_Splitter->height();
    if (total <= 0)
        return;
    // The top of the splitter bar at "Trend Bar Height" percent; QSplitter
    // keeps it inside the charts' and the legend's minimum heights.
    const int top = m_Settings->m_BarHeight * total / 100;
    const int handle = m_Splitter->handleWidth();
    m_Splitter->setSizes({top, std::max(total - top - handle, 0)});
}

void CDisplayTrend::OnSplitterMoved(int position)
{
    if (m_Settings == nullptr)
        return;
    const int total = m_Splitter->height();
    if (total > 0)
        m_Settings->m_BarHeight = position * 100 / total;
}

void CDisplayTrend::Destroy()
{
    if (!m_Initialised)
        return;
    m_Initialised = false;
    CDisplayDoc* document = GetDisplayDocument();
    // The legend's column widths are kept for printing.
    if (document != nullptr && width() > 0) {
        ComputeColumnPercents(width());
        document->SaveColumnWidths(CDisplayDoc::TABLE_TREND);
    }
    if (document != nullptr)
        document->CancelTrend(true);
}
