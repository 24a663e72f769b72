// CDisplaySummary: the summary tab's bar charts and the tree below them.
#include "displays/CDisplaySummary.h"

#include <algorithm>
#include <iterator>
#include <string>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QHorizontalBarSeries>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QValueAxis>

#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CSummaryTreeCtrl.h"
#include "displays/DeviceFrm.h"
#include "displays/DisplayColourTable.h"
#include "displays/DisplayStrings.h"
#include "platform/ui/PrintPage.h"
#include "monitor/MonitorDataStatistic.h"
#include "platform/ui/MessageBox.h"

namespace {

// The panel behind the charts.
const QColor kPanelColour(0xC0, 0xC0, 0xC0);
// The first bar's name in the chart data; the label beside the chart shows
// the real update rate.
const char* const kCurrentBarName = "10 Sec";
// The gap between the side texts and the charts.
constexpr int kTextGap = 10;
constexpr int kTextLeft = 5;
// The printed columns, in percent of the page width.
constexpr int kPrintPercents[] = {40, 20, 20, 20};

// The tabs a device window disables without a configured object.
constexpr int kFirstDeviceTabDisabled = 1;
constexpr int kLastDeviceTabDisabled = 4;

// Finds bar `bar` in the first series of a chart. A chart that was not made yet or is already
// deleted, an empty chart and an index out of range give null, so SetBarValue and GetBarValue need
// no checks of their own. The series keeps ownership of the set.
QBarSet* BarSet(QChartView* view, int bar)
{
    if (view == nullptr || view->chart() == nullptr || view->chart()->series().isEmpty())
        return nullptr;
    auto* series = qobject_cast<QHorizontalBarSeries*>(view->chart()->series().front());
    if (series == nullptr || bar < 0 || bar >= series->count())
        return nullptr;
    return series->barSets().at(bar);
}

} // namespace

CDisplaySummary::CDisplaySummary(QWidget* parent) : ui::View(parent)
{
    setAutoFillBackground(true);
}

CDisplaySummary::~CDisplaySummary()
{
    Destroy();
}

CDisplayDoc* CDisplaySummary::GetDisplayDocument() const
{
    return dynamic_cast<CDisplayDoc*>(GetDocument());
}

// ---- Initial update and hints ----------------------------------------------------------

bool CDisplaySummary::CheckObject()
{
    return CheckObjectOf<DeviceFrm>(kFirstDeviceTabDisabled, kLastDeviceTabDisabled);
}

bool CDisplaySummary::IsObjectOpen(const CDisplayDoc* document)
{
    return document != nullptr && document->IsObjectOpen();
}

void CDisplaySummary::DisableTabs(QTabWidget* tabs, int first, int last)
{
    if (tabs == nullptr)
        return;
    // The tab count also bounds the loop, so a window with three tabs and the range 1 to 4 has
    // only tabs 1 and 2 disabled.
    for (int tab = first; tab <= last && tab < tabs->count(); ++tab)
        tabs->setTabEnabled(tab, false);
}

void CDisplaySummary::OnInitialUpdate()
{
    if (m_Initialised)
        return;
    CDisplayDoc* document = GetDisplayDocument();
    // Turning back here leaves m_Initialised false, so showEvent tries again whenever the view is
    // shown, until the document has a configured object.
    if (document == nullptr || !CheckObject())
        return;
    // The trend view sends its period captions here.
    document->SetSummaryView(this);
    m_Tree = new CSummaryTreeCtrl(this);
    m_Tree->SetView(this);
    // OnSummaryText may run before the tree exists; the caption it kept is handed over once and
    // then dropped.
    if (!m_KeptCaption.isEmpty()) {
        m_Tree->SetCurrentSampleCaption(m_KeptCaption);
        m_KeptCaption.clear();
    }
    // Also over the tuples that exist already.
    m_SummaryRows = document->RequestSummary(true, true);
    m_Trend = document->GetTrendSettings();
    // The charts come after the trend settings because CreateCharts ends in ApplyScales, which
    // reads the packet and byte scales from m_Trend. With m_Trend still null both scales would
    // start as 0 to 1.
    CreateCharts();
    // resizeEvent turned back until now, so a size the view already has is applied to the tree
    // here.
    if (width() > 0)
        m_Tree->Place(width(), height());
    // Set before the first drawing: Redraw does nothing while the flag is false, and the bars
    // would stay at 0 until the next hint.
    m_Initialised = true;
    DrawPanels();
    Redraw();
}

void CDisplaySummary::OnUpdate(ui::View*, long hint, void*)
{
    if (!m_Initialised || m_Tree == nullptr)
        return;
    CDisplayDoc* document = GetDisplayDocument();
    switch (hint) {
    // New trend samples change the current-sample row and the lowest bar of each chart, so both
    // the tree and the charts follow. The host and protocol hints below touch the tree alone, as
    // no bar shows those values.
    case HINT_TREND:
        m_Tree->UpdateCurrentSample();
        m_Tree->Refresh();
        Redraw();
        break;
    case HINT_HOSTS:
        m_Tree->UpdateTopHosts();
        m_Tree->Refresh();
        break;
    case HINT_PROTOCOLS:
        m_Tree->UpdateTopProtocols();
        m_Tree->Refresh();
        break;
    case HINT_SUMMARY:
        m_Tree->UpdateIntervals();
        m_Tree->Refresh();
        Redraw();
        break;
    case HINT_TITLE:
    case HINT_REFRESH_ALL:
        if (document != nullptr) {
            // The old request is given up before the new one is made, and m_SummaryRows takes the
            // new answer at once, because Redraw below reads the rows through it.
            document->CancelSummary(false);
            m_SummaryRows = document->RequestSummary(false, true);
            // Device, class and network windows alike follow their item's
            // title, so that a renamed item's window shows its new name.
            ExplorerInfo* item = document->GetExplorerItem();
            if (ui::Frame* frame = GetParentFrame(); frame != nullptr && item != nullptr)
                frame->SetCaption(QString::fromStdString(item->GetDisplayTitle()));
        }
        m_Tree->Refresh();
        // DrawPanels applies the scales too, but it turns back when the view is less than 36
        // pixels high; this call keeps the ranges current in that case as well.
        ApplyScales();
        DrawPanels();
        Redraw();
        if (ui::Frame* frame = GetParentFrame())
            frame->update();
        break;
    default:
        break;
    }
    update();
}

void CDisplaySummary::OnSummaryText(const QString& text)
{
    if (m_Tree != nullptr)
        m_Tree->SetCurrentSampleCaption(text);
    else
        m_KeptCaption = text;
}

void CDisplaySummary::Redraw()
{
    if (!m_Initialised)
        return;
    // The charts show row 0 only. Without rows a null row goes on, which UpdateCharts accepts.
    const SummaryRow* row = m_SummaryRows != nullptr ? m_SummaryRows->GetAt(0) : nullptr;
    UpdateTitle(row);
    UpdateCharts(row);
}

void CDisplaySummary::UpdateTitle(const SummaryRow*)
{
    CDisplayDoc* document = GetDisplayDocument();
    ExplorerInfo* item = document != nullptr ? document->GetExplorerItem() : nullptr;
    if (m_Tree != nullptr && item != nullptr)
        m_Tree->SetRootTitle(QString::fromStdString(item->GetDisplayTitle()));
}

// ---- The bars ------------------------------------------------------------------------

void CDisplaySummary::UpdateCharts(const SummaryRow* row)
{
    CDisplayDoc* document = GetDisplayDocument();
    // The current sample: all trend elements' last period together, per
    // second of the update rate.
    if (m_Trend != nullptr && m_Trend->m_Elements.GetCount() > 0) {
        // The octets and packets of all elements are added up first and divided once. Two elements
        // with 9000 and 3000 octets at an update rate of 60 seconds give 12000 / 60 = 200 bytes
        // per second.
        MonitorDataStatistic sum;
        for (std::size_t i = 0; i < m_Trend->m_Elements.GetCount(); ++i)
            if (const TrendElement* element = m_Trend->m_Elements.GetAt(i))
                sum.Add(element->m_Current);
        // At least 1, so that an update rate of 0 does not divide by zero.
        const double seconds = std::max(1, m_Trend->m_UpdateRate);
        const double octets = static_cast<double>(sum.GetOctets()) / seconds;
        SetBarValue(CHART_PACKETS, BAR_CURRENT, static_cast<double>(sum.GetPackets()) / seconds);
        SetBarValue(CHART_BYTES, BAR_CURRENT, octets);
        const CCfgDevice* device = document != nullptr ? document->GetDeviceRecord() : nullptr;
        const double capacity = device != nullptr ? device->GetMaxBandwidthBytes() : 0.0;
        // With a known device bandwidth the share comes from the rate: 125000 bytes per second of
        // 1250000 give 10 percent. A network window or a device without a bandwidth uses the sum's
        // own fraction, scaled to percent.
        SetBarValue(CHART_BANDWIDTH, BAR_CURRENT,
                    capacity >= 1 ? octets / capacity * 100.0 : sum.GetBandwidthUse() * 100.0);
    }
    // The current-sample bars are already set at this point; without a row the three window bars
    // keep their last values.
    if (row == nullptr)
        return;
    for (std::size_t slot = 0; slot < SummaryRow::kSlotCount; ++slot) {
        const SummaryIntervalValues& values = row->m_Slots[slot];
        // Slot 0 feeds bar 1, slot 1 bar 2 and slot 2 bar 3. The row's slots, the Bar values and
        // kWindowSeconds must therefore keep the same order, from 5 minutes to 8 hours.
        const int bar = BAR_5_MIN + static_cast<int>(slot);
        const double seconds = kWindowSeconds[slot];
        // Both directions are added and spread over the whole length of the window: 60000 packets
        // sent and 30000 received in the 5-minute slot give 90000 / 300 = 300 per second.
        SetBarValue(CHART_PACKETS, bar,
                    static_cast<double>(values.m_Sent.GetPackets() + values.m_Received.GetPackets()) / seconds);
        SetBarValue(CHART_BYTES, bar,
                    static_cast<double>(values.m_Sent.GetOctets() + values.m_Received.GetOctets()) / seconds);
        // This value is a percentage already, so it is not divided by the window's length.
        SetBarValue(CHART_BANDWIDTH, bar, values.m_BandwidthPercent);
    }
}

void CDisplaySummary::SetBarValue(int chart, int bar, double value)
{
    if (chart < 0 || chart >= kChartCount)
        return;
    // Each set holds exactly one value, appended in CreateCharts; replacing index 0 changes the
    // bar without rebuilding the chart.
    if (QBarSet* set = BarSet(m_Charts[static_cast<std::size_t>(chart)], bar))
        set->replace(0, value);
}

double CDisplaySummary::GetBarValue(int chart, int bar) const
{
    if (chart < 0 || chart >= kChartCount)
        return 0.0;
    const QBarSet* set = BarSet(m_Charts[static_cast<std::size_t>(chart)], bar);
    return set != nullptr && set->count() > 0 ? set->at(0) : 0.0;
}

QChartView* CDisplaySummary::GetChartView(int chart) const
{
    return chart >= 0 && chart < kChartCount ? m_Charts[static_cast<std::size_t>(chart)].data() : nullptr;
}

void CDisplaySummary::CreateCharts()
{
    for (int chart = 0; chart < kChartCount; ++chart) {
        // The chart view takes over the chart, and this view is the parent of the chart view. The
        // series, sets and axes made below pass to the chart in the same way, so nothing here is
        // freed by hand.
        auto* view = new QChartView(new QChart(), this);
        QChart* data = view->chart();
        data->legend()->hide();
        data->setMargins(QMargins(0, 0, 0, 0));
        data->setBackgroundRoundness(0);
        view->setRenderHint(QPainter::Antialiasing, false);
        auto* series = new QHorizontalBarSeries();
        const QString names[kBarCount] = {QString::fromLatin1(kCurrentBarName), ui::LoadString(kStringFiveMinutes),
                                          ui::LoadString(kStringOneHour), ui::LoadString(kStringEightHours)};
        // The sets are appended in the order of the Bar values, because BarSet looks a bar up by
        // its position in the series.
        for (int bar = 0; bar < kBarCount; ++bar) {
            auto* set = new QBarSet(names[bar]);
            const DisplayColour& colour = DisplayColourAt(bar);
            set->setColor(QColor(colour.m_Red, colour.m_Green, colour.m_Blue));
            set->setBorderColor(Qt::black);
            // The placeholder gives SetBarValue an index 0 to replace; without it the set would be
            // empty and the value would have nowhere to go.
            set->append(0.0);
            series->append(set);
        }
        // The four bars together fill the full height of the single category, so they lie close to
        // each other without a gap.
        series->setBarWidth(1.0);
        // The series has to be in the chart, and an axis too, before attachAxis can join them;
        // keep this order.
        data->addSeries(series);
        auto* categories = new QBarCategoryAxis();
        // One nameless category is enough, since each set has one value. The bars' names are
        // painted beside the chart by paintEvent.
        categories->append(QString());
        categories->setVisible(false);
        data->addAxis(categories, Qt::AlignLeft);
        series->attachAxis(categories);
        auto* values = new QValueAxis();
        values->setLabelFormat(QStringLiteral("%g"));
        data->addAxis(values, Qt::AlignBottom);
        series->attachAxis(values);
        m_Charts[static_cast<std::size_t>(chart)] = view;
        view->show();
    }
    ApplyScales();
}

int CDisplaySummary::GetScaleMaximum(int chart) const
{
    // The bandwidth chart keeps this value, as its bars are percentages.
    int maximum = 100;
    if (chart == CHART_PACKETS)
        maximum = m_Trend != nullptr ? m_Trend->m_PacketScale : 0;
    else if (chart == CHART_BYTES)
        maximum = m_Trend != nullptr ? m_Trend->m_ByteScale : 0;
    // An axis from 0 to 0 would have no length, so a scale of 0 or a missing trend becomes 1.
    return std::max(1, maximum);
}

void CDisplaySummary::ApplyScales()
{
    for (int chart = 0; chart < kChartCount; ++chart) {
        QChartView* view = m_Charts[static_cast<std::size_t>(chart)];
        if (view == nullptr)
            continue;
        // The bars are horizontal, so the value axis lies along the bottom; the category axis is
        // vertical and is not in this list.
        for (QAbstractAxis* axis : view->chart()->axes(Qt::Horizontal))
            if (auto* values = qobject_cast<QValueAxis*>(axis))
                values->setRange(0, GetScaleMaximum(chart));
    }
}

// ---- The panels ------------------------------------------------------------------------

QString CDisplaySummary::GetSideText(int chart, int which) const
{
    if (chart < 0 || chart >= kChartCount)
        return QString();
    switch (which) {
    case TEXT_TITLE: {
        static constexpr unsigned kTitles[kChartCount] = {kStringPackets, kStringBytes, kStringBandwidth};
        return ui::LoadString(kTitles[chart]);
    }
    case TEXT_RANGE:
        // Uses the same maximum as ApplyScales, so the text cannot disagree with the axis; the
        // bandwidth chart shows "(0-100)".
        return QString::asprintf("(0-%d)", GetScaleMaximum(chart));
    case TEXT_8_HOUR:
        return ui::LoadString(kStringEightHours);
    case TEXT_1_HOUR:
        return ui::LoadString(kStringOneHour);
    case TEXT_5_MIN:
        return ui::LoadString(kStringFiveMinutes);
    case TEXT_UPDATE_RATE:
        return QString::asprintf("%d Secs", m_Trend != nullptr ? m_Trend->m_UpdateRate : 0);
    default:
        return QString();
    }
}

QFont CDisplaySummary::PanelFont(int third) const
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    // A twelfth of the upper third, and each panel is a third of it, so four text lines fit into a
    // panel. A third of 240 pixels gives a 20-pixel font and 80-pixel panels.
    font.setPixelSize(std::max(1, third / 12));
    return font;
}

void CDisplaySummary::DrawPanels()
{
    // paintEvent derives the third, the line height and the panel height with the same divisions.
    // Change them in both places, or the texts no longer stand beside their charts.
    const int third = height() / 3;
    const int fontHeight = third / 12;
    if (fontHeight == 0)
        return;
    const QFontMetrics metrics(PanelFont(third));
    // One pair of margins serves all three charts, so that their left and right edges line up. It
    // is measured from the bandwidth title and the update rate text.
    const int left = metrics.horizontalAdvance(GetSideText(CHART_BANDWIDTH, TEXT_TITLE)) + kTextGap;
    const int right = metrics.horizontalAdvance(GetSideText(CHART_PACKETS, TEXT_UPDATE_RATE)) + kTextGap;
    const int panel = third / 3;
    // The scale's numbers smaller than the side texts, so that they fit
    // below the bars.
    QFont labels = PanelFont(third);
    labels.setPixelSize(std::max(1, fontHeight * 2 / 3));
    for (int chart = 0; chart < kChartCount; ++chart)
        if (QChartView* view = m_Charts[static_cast<std::size_t>(chart)]) {
            // The width stops at 0 when the window is narrower than its two text margins.
            view->setGeometry(left, chart * panel, std::max(0, width() - left - right), panel);
            for (QAbstractAxis* axis : view->chart()->axes(Qt::Horizontal)) {
                axis->setLabelsFont(labels);
                axis->setTruncateLabels(false);
            }
        }
    ApplyScales();
}

void CDisplaySummary::paintEvent(QPaintEvent* event)
{
    ui::View::paintEvent(event);
    if (!m_Initialised)
        return;
    const int third = height() / 3;
    QPainter painter(this);
    // Only the upper third is filled; the tree takes its place below it.
    painter.fillRect(QRect(0, 0, width(), third), kPanelColour);
    const int f = third / 12;
    if (f == 0)
        return;
    painter.setFont(PanelFont(third));
    painter.setPen(Qt::black);
    const int panel = third / 3;
    for (int chart = 0; chart < kChartCount; ++chart) {
        const int top = chart * panel;
        // drawText takes the baseline, not the top of the text, so the first line sits one font
        // height below the panel's top.
        painter.drawText(kTextLeft, top + f, GetSideText(chart, TEXT_TITLE));
        painter.drawText(kTextLeft, top + 2 * f, GetSideText(chart, TEXT_RANGE));
        QChartView* view = m_Charts[static_cast<std::size_t>(chart)];
        // QRect::right() is the last pixel inside the rectangle, hence the 1 added before the text
        // margin.
        const int x = (view != nullptr ? view->geometry().right() + 1 : width()) + kTextLeft;
        // The bars' names beside them: the 8-hour bar on top, the current
        // sample at the bottom.
        painter.drawText(x, top + f, GetSideText(chart, TEXT_8_HOUR));
        painter.drawText(x, top + 2 * f, GetSideText(chart, TEXT_1_HOUR));
        painter.drawText(x, top + 3 * f, GetSideText(chart, TEXT_5_MIN));
        painter.drawText(x, top + 4 * f, GetSideText(chart, TEXT_UPDATE_RATE));
    }
}

void CDisplaySummary::resizeEvent(QResizeEvent* event)
{
    ui::View::resizeEvent(event);
    if (!m_Initialised)
        return;
    // The font and the margins depend on the height, so a resize recomputes the whole layout and
    // not just the widths.
    DrawPanels();
    if (width() > 0 && m_Tree != nullptr)
        m_Tree->Place(width(), height());
}

void CDisplaySummary::showEvent(QShowEvent* event)
{
    ui::View::showEvent(event);
    // Shown before its first update: it takes its document now.
    if (!m_Initialised)
        OnInitialUpdate();
}

// ---- Destroy -----------------------------------------------------------------------------

void CDisplaySummary::Destroy()
{
    // An explicit call may come before the one from the destructor; the second finds the flag
    // cleared and does nothing.
    if (!m_Initialised)
        return;
    // Cleared first, so that a hint, paint or resize arriving during the teardown turns back
    // before it uses the members released below.
    m_Initialised = false;
    if (CDisplayDoc* document = GetDisplayDocument()) {
        document->CancelSummary(true);
        // Another summary view may have registered since; its registration must stay.
        if (document->GetSummaryView() == this)
            document->SetSummaryView(nullptr);
    }
    m_SummaryRows = nullptr;
    for (QPointer<QChartView>& view : m_Charts) {
        // Deleted here, before the base class would free its child widgets. The QPointers become
        // null with their objects, and deleting a null one does nothing.
        delete view.data();
        view = nullptr;
    }
    delete m_Tree;
    m_Tree = nullptr;
}

// ---- Printing ----------------------------------------------------------------------------

QString CDisplaySummary::GetPrintFailureText() const
{
    return QStringLiteral("The summary could not be printed.");
}

bool CDisplaySummary::PrintTo(QPrinter& printer)
{
    if (!m_Initialised || m_Tree == nullptr)
        return false;
    // Comes before the rows are counted and their texts are read below.
    m_Tree->PrepareForPrint();
    const print_page::PrintFont print = print_page::MakePrintFont(printer);
    const int lineHeight = print.m_LineHeight;
    const int pageWidth = printer.width();
    const int pageHeight = printer.height();

    std::string objectName;
    if (CDisplayDoc* document = GetDisplayDocument())
        document->GetObjectName(objectName);
    const QString header = QStringLiteral("%1 ").arg(QString::fromStdString(objectName)) +
                           print_page::PrintTimeText(QStringLiteral("  MMMM dd yyyy, HH:mm "));

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(print.m_Font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, pageWidth, lineHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     header);

    // Column edges; the first column leaves room for a row's image.
    int edges[std::size(kPrintPercents) + 1] = {0};
    // Running sums of the column percentages: a page 1000 pixels wide gives the edges 0, 400, 600,
    // 800 and 1000.
    for (std::size_t column = 0; column < std::size(kPrintPercents); ++column)
        edges[column + 1] = edges[column] + kPrintPercents[column] * pageWidth / 100;
    const int columns = std::min(static_cast<int>(std::size(kPrintPercents)), CSummaryTreeCtrl::kColumnCount);
    const int rows = m_Tree->GetVisibleRowCount();
    // The rows start two lines down, which leaves a blank line under the header, and stop at the
    // last one that fits completely. A page of 1000 pixels with 20-pixel lines takes 48 rows;
    // further rows are left out.
    for (int row = 0, y = 2 * lineHeight; row < rows && y + lineHeight <= pageHeight; ++row, y += lineHeight) {
        for (int column = 0; column < columns; ++column) {
            const int left = edges[column] + (column == 0 ? lineHeight + 2 : 0);
            const int right = edges[column + 1];
            // On a very narrow page the room kept for the image can use up the first column.
            if (right <= left)
                continue;
            const Qt::Alignment align = (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
            painter.drawText(QRect(left, y, right - left, lineHeight), static_cast<int>(align) | Qt::TextSingleLine,
                             m_Tree->GetItemText(row, column));
        }
    }
    // Ending the painter finishes the print job, so a failure at this late stage is reported to
    // the caller too.
    return painter.end();
}
