// CDisplayTrend: the trend tab of device and network windows.
#include "displays/CDisplayTrend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "displays/HostCommands.h"
#include "foundation/IpAddress.h"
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
    // The second chart starts hidden and takes no room; BuildSecondChart shows it when there is a
    // second line.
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
    // Moving the handle stores its position as a percentage in the settings, from which
    // PlaceSplitter restores it after a resize.
    connect(m_Splitter, &QSplitter::splitterMoved, this, [this](int position, int) { OnSplitterMoved(position); });
}

namespace {
// Declared ahead because the destructor needs it before its definition further down.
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
    // The negative test must come before the cast, which would turn -1 into a huge index.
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
    return m_Sampler.GetElementCount();
}

std::string CDisplayTrend::GetResolvedName(const HostAddress& host)
{
    return ResolvedNameOfHost(host);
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
    // A three-character ending such as "com" or "org" keeps two labels; a name with no more labels
    // than that comes back whole.
    if (last == 3)
        return lastLabels(2);
    // Two short labels at the end, as in "co.uk", count as one ending, so three labels are kept.
    // The size test comes first because labelLength(1) needs a second label.
    if (last == 2 && starts.size() >= 2 && labelLength(1) == 2)
        return lastLabels(3);
    return name;
}

// --- Items ----------------------------------------------------------------

namespace {


std::string FormatCaption(unsigned id, int a, int b = 0, int c = 0)
{
    const std::string format = LoadResourceString(id);
    char buffer[128];
    // The format comes from the string table and may use fewer than three numbers, since printf
    // ignores surplus arguments. It must not ask for more, or for anything but int. Text beyond
    // 127 characters is cut.
    std::snprintf(buffer, sizeof buffer, format.c_str(), a, b, c);
    return buffer;
}

} // namespace

std::string CDisplayTrend::GetPeriodCaption() const
{
    // The summary beside the trend shows the last update period.
    const int s = m_Settings != nullptr ? m_Settings->m_UpdateRate : 0;
    // The longest periods are tested first and each test relies on the ones before it. 3725
    // seconds give 1, 2 and 5 for the hours caption, 750 give 12 and 30 for the long minutes
    // caption, and 90 give 1 and 30 for the short one.
    if (s >= 36000)
        return FormatCaption(kStringPeriodHoursLong, s / 3600, s / 60 % 60, s % 60);
    if (s >= 3600)
        return FormatCaption(kStringPeriodHours, s / 3600, s / 60 % 60, s % 60);
    if (s >= 600)
        return FormatCaption(kStringPeriodMinutesLong, s / 60, s % 60);
    // Also taken without settings, where the period counts as 0 seconds.
    if (s < 60)
        return FormatCaption(kStringPeriodSeconds, s);
    return FormatCaption(kStringPeriodMinutes, s / 60, s % 60);
}

void CDisplayTrend::PostPeriodCaption()
{
    CDisplayDoc* document = GetDisplayDocument();
    // The slot is looked up by its name at run time. If OnSummaryText is renamed or takes another
    // type, this still compiles but the caption no longer arrives.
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

void CDisplayTrend::OnItemsCleared()
{
    // The legend's rows point at the items: they go first.
    if (m_Legend != nullptr)
        m_Legend->ClearDataItems();
}

void CDisplayTrend::OnItemAdded(CTrendDataSum* item)
{
    if (m_Legend != nullptr)
        m_Legend->AddDataItem(item);
}

void CDisplayTrend::OnClassItemMade(CTrendDataSum* item, int index)
{
    if (m_Legend != nullptr)
        m_Legend->AddClassItem(item, index);
}

void CDisplayTrend::OnItemsReloaded()
{
    PostPeriodCaption();
}

void CDisplayTrend::OnItemValuesTaken()
{
    if (m_Legend != nullptr)
        m_Legend->UpdateDataRows();
}

void CDisplayTrend::OnClassValuesTaken()
{
    if (m_Legend != nullptr)
        m_Legend->UpdateClassRows();
}

void CDisplayTrend::OnPlotSelectionChanged()
{
    if (m_Legend != nullptr)
        m_Legend->RefreshImages();
}

void CDisplayTrend::Restart(bool requestAgain)
{
    // Taken before ResetTrendElements, so that the divisor in use outlives a restart in place. A
    // new request does not put it back.
    const int divisor = m_Settings->m_Divisor;
    CDisplayDoc* document = GetDisplayDocument();
    if (requestAgain && document != nullptr) {
        // The old request ends and its items go before the new settings arrive, so no item of the
        // old request is carried over into the new one.
        document->CancelTrend(true);
        m_Sampler.ClearItems();
        if (TrendSettings* settings = document->RequestTrend(true))
            m_Settings = settings;
    } else {
        // Without a new request, or without a document to ask, the present settings stay and only
        // their elements start again.
        m_Settings->m_Elements.ResetTrendElements();
        m_Settings->m_Divisor = divisor;
        m_Sampler.ClearItems();
    }
    m_Sampler.Reload(true);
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
        // NaN marks an empty value. It must not reach the chart or the sum with the base, as it
        // would make the whole sum NaN.
        double v = std::isnan(values[p]) ? 0.0 : values[p];
        // A base shorter than the line adds nothing to the positions beyond its end.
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
    // series() returns a list of its own, so removing series from the chart does not disturb the
    // loop.
    for (QAbstractSeries* series : chart.series()) {
        auto* area = qobject_cast<QAreaSeries*>(series);
        if (area == nullptr)
            continue;
        // Both lines are fetched while the area still exists; it cannot be asked for them after
        // its deletion.
        QLineSeries* upper = area->upperSeries();
        QLineSeries* lower = area->lowerSeries();
        chart.removeSeries(area);
        // The area goes before its upper line: as the area's parent, that line would delete the
        // area with it, and the area would then be freed twice. The lower line may be null, which
        // delete accepts.
        delete area;
        delete upper;
        delete lower;
    }
    // What is left are plain lines and bars, which the chart owns and deletes itself.
    chart.removeAllSeries();
}

} // namespace

std::string CDisplayTrend::FormatPointAge(int p, int n, int s)
{
    // Widened before the multiplication, so that many points with long periods do not overflow an
    // int.
    const long long span = static_cast<long long>(n) * s;
    // Point 0 is the oldest with the full span, and the newest point n - 1 is one period old, not
    // 0. With 60 points of 60 seconds, point 0 gives "1:00:00" and point 59 gives "0:01:00".
    const long long age = static_cast<long long>(n - p) * s;
    const int h = static_cast<int>(age / 3600);
    const int m = static_cast<int>(age / 60 % 60);
    const int sec = static_cast<int>(age % 60);
    char buffer[64];
    // The format follows the span of the whole axis and not the age of this point, so all labels
    // of one axis look alike.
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

void CDisplayTrend::ApplyAxisRange()
{
    // Set outright: an axis without a range of its own would take the
    // lowest and highest value drawn, and a steady rate would then fill the
    // chart from top to bottom as if it dropped to nothing.
    const double top = GetAxisMaximum();
    // The main chart may hold several axes in this direction by type; only a value axis has a
    // numeric range to set.
    for (QAbstractAxis* axis : m_ChartView->chart()->axes(Qt::Vertical))
        if (auto* y = qobject_cast<QValueAxis*>(axis))
            y->setRange(0, top);
}

void CDisplayTrend::RefreshAxes(QChart& chart, const TrendLine* sample, double yMaximum)
{
    // A removed axis is the caller's to delete.
    for (QAbstractAxis* axis : chart.axes()) {
        // Removing an axis also detaches it from the series, which get the new pair below.
        chart.removeAxis(axis);
        delete axis;
    }
    // The axis covers the line's full capacity, not the values it holds so far. Without a line the
    // plotted points of the settings decide, and without settings 2 stands in.
    const int n = sample != nullptr ? sample->m_Capacity : (m_Settings != nullptr ? m_Settings->m_PlottedPoints : 2);
    const int s = sample != nullptr ? sample->m_SecondsPerPoint : 1;
    auto* x = new QCategoryAxis();
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // A single point would give the range 0 to 0, so the axis is at least 1 long.
    x->setRange(0, std::max(n - 1, 1));
    constexpr int kLabels = 6;
    for (int k = 0; k <= kLabels; ++k) {
        // Seven labels spread evenly from the first to the last point: 60 points put them at 0, 9,
        // 19, 29, 39, 49 and 59. With very few points positions repeat, and QCategoryAxis ignores
        // a category that does not lie beyond the previous one.
        const int p = (n - 1) * k / kLabels;
        x->append(QString::fromStdString(FormatPointAge(p, n, s)), p);
    }
    auto* y = new QValueAxis();
    x->setGridLineColor(QColor(0xC0, 0xC0, 0xC0));
    y->setGridLineColor(QColor(0xC0, 0xC0, 0xC0));
    // The chart takes over both axes here, and they must be in it before a series can attach to
    // them.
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
    // Comes before the settings are checked, so that without settings the chart is left empty
    // rather than with old lines.
    RemoveTrendSeries(*chart);
    if (m_Settings == nullptr)
        return;
    const int style = m_Settings->m_ChartStyle;
    const int width = m_Settings->m_ThickLines != 0 ? 2 : 1;
    // The first line present supplies the capacity and the seconds per point for the time axis; it
    // stays null when there are no lines.
    const TrendLine* first = nullptr;
    if (style == STYLE_BAR || style == STYLE_3D_BAR || style == STYLE_STACKED_BAR) {
        // The 3D bar style is drawn with the same flat bars as the plain bar style.
        QAbstractBarSeries* bars = style == STYLE_STACKED_BAR ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries())
                                                              : static_cast<QAbstractBarSeries*>(new QBarSeries());
        for (const auto& line : GetLines()) {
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
        // Holds the sum of the lines already drawn at each position, for the stacked style only.
        // With 3 and then 5 at one position, the first area spans 0 to 3 and the second 3 to 8.
        std::vector<double> base;
        for (const auto& line : GetLines()) {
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
                // The first stacked area has nothing beneath it; its lower line stays null and it
                // reaches down to the axis.
                if (stacked && !base.empty()) {
                    lower = new QLineSeries();
                    // Zeros plus the base give the base itself as points, which is the upper edge
                    // of the area below.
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
                // The base grows only after this line was drawn, since the line must stand on the
                // sum of the earlier ones and not on itself.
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
    // This chart holds a plain line and no areas, so the chart can free all of it itself.
    chart->removeAllSeries();
    const bool shown = GetSecondLine() != nullptr;
    m_SecondChartView->setVisible(shown);
    if (!shown)
        return;
    auto* series = new QLineSeries();
    series->replace(PointsOf(GetSecondLine()->m_Values));
    QPen pen(ToQColor(GetSecondLine()->m_Colour));
    pen.setWidth(GetSecondLine()->m_Width);
    series->setPen(pen);
    chart->addSeries(series);
    // The maximum of 1 is only a start value; FitSecondChartScale replaces it at the end.
    RefreshAxes(*chart, GetSecondLine(), 1);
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
    // The series stand in the order in which BuildMainChart added them, and both loops skip
    // missing lines. The counter k therefore matches each line to its series.
    const QList<QAbstractSeries*> series = chart->series();
    std::size_t k = 0;
    // Only the line style can be refreshed in place. Areas and bars are built anew on each step,
    // as stacked shapes depend on the lines below them.
    bool rebuilt = style != STYLE_LINE;
    if (!rebuilt) {
        // Line style: each line's points replaced in place.
        for (const auto& line : GetLines()) {
            if (!line)
                continue;
            auto* xy = k < static_cast<std::size_t>(series.size())
                           ? qobject_cast<QXYSeries*>(series[static_cast<qsizetype>(k)])
                           : nullptr;
            // There are more lines than series, or the series is of another kind, so the chart no
            // longer fits the lines.
            if (xy == nullptr) {
                rebuilt = true;
                break;
            }
            xy->replace(PointsOf(line->m_Values));
            ++k;
        }
        // Series left over belong to lines that are gone; a rebuild removes them.
        if (!rebuilt && k != static_cast<std::size_t>(series.size()))
            rebuilt = true;
    }
    if (rebuilt)
        BuildMainChart();
    else
        ApplyAxisRange();
    if (GetSecondLine() != nullptr && !m_SecondChartView->chart()->series().isEmpty()) {
        if (auto* xy = qobject_cast<QXYSeries*>(m_SecondChartView->chart()->series().front()))
            xy->replace(PointsOf(GetSecondLine()->m_Values));
        FitSecondChartScale();
    }
}

void CDisplayTrend::FitSecondChartScale()
{
    // The response chart has no fixed maximum: it follows the slowest answer.
    double top = 0;
    if (GetSecondLine() != nullptr)
        for (const double v : GetSecondLine()->m_Values)
            if (!std::isnan(v))
                top = std::max(top, v);
    // The tenth above the highest value keeps the peak off the upper edge: 200 gives a scale up to
    // 220. Without a value above 0 the scale is 0 to 1, as it must not be empty.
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
    // m_Initialised stays false on this and the next return, so a later call can still complete
    // the start.
    if (document == nullptr || document->GetExplorerItem() == nullptr)
        return;
    m_Settings = document->RequestTrend(true);
    if (m_Settings == nullptr)
        return;
    m_Sampler.ApplyMaxPlots();
    // The legend takes the settings pointer and therefore follows the request. It must exist
    // before the class items are made and the data is loaded, because the item hooks pass over a
    // missing legend and its rows would be lost.
    CreateLegend(document->GetExplorerItem()->GetName());
    PlaceSplitter();
    m_Sampler.InitClassItems();
    m_Sampler.Reload(true);
    // Set last: resizeEvent uses m_Legend without a null test and relies on this flag.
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
    // A paused trend ignores both hints, so a refresh does not restart it either; only the repaint
    // at the end still happens.
    if (m_Initialised && m_Settings != nullptr && !m_Settings->m_Paused) {
        CDisplayDoc* document = GetDisplayDocument();
        ExplorerInfo* object = document != nullptr ? document->GetExplorerItem() : nullptr;
        if (object != nullptr && object->IsTrendViewEnabled()) {
            if (hint == HINT_TREND) {
                // The summary view was not registered when the caption was first due, so it is
                // posted again with the next sample.
                if (m_CaptionPending)
                    PostPeriodCaption();
                m_Sampler.TakeTrendUpdate();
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
    // Before the first layout the splitter has no height, and sizes computed from it would all be
    // 0; resizeEvent calls this again later.
    if (total <= 0)
        return;
    // The top of the splitter bar at "Trend Bar Height" percent; QSplitter
    // keeps it inside the charts' and the legend's minimum heights.
    const int top = m_Settings->m_BarHeight * total / 100;
    // The handle's pixels are taken from the legend's share. With a height of 500, a bar height of
    // 60 percent and a handle of 4, the charts get 300 and the legend 196.
    const int handle = m_Splitter->handleWidth();
    m_Splitter->setSizes({top, std::max(total - top - handle, 0)});
}

void CDisplayTrend::OnSplitterMoved(int position)
{
    if (m_Settings == nullptr)
        return;
    const int total = m_Splitter->height();
    // The reverse of PlaceSplitter, rounded down to whole percent: 300 of 500 pixels are stored as
    // 60, 299 as 59. The height test avoids a division by zero.
    if (total > 0)
        m_Settings->m_BarHeight = position * 100 / total;
}

void CDisplayTrend::Destroy()
{
    if (!m_Initialised)
        return;
    // Cleared first, so that updates and resizes during the teardown turn back and a second call
    // does nothing.
    m_Initialised = false;
    CDisplayDoc* document = GetDisplayDocument();
    // The legend's column widths are kept for printing.
    if (document != nullptr && width() > 0) {
        // The percentages are computed from the present width before the document saves them; a
        // view without a width has none worth keeping and skips both steps.
        ComputeColumnPercents(width());
        document->SaveColumnWidths(CDisplayDoc::TABLE_TREND);
    }
    // The request ends last, after the column widths have been handed to the document.
    if (document != nullptr)
        document->CancelTrend(true);
}
