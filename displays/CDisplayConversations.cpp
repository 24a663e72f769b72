// CDisplayConversations: panes, charts, column widths, the update rule and
// the host-conversation lines.
#include "displays/CDisplayConversations.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHorizontalStackedBarSeries>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPixmap>
#include <QResizeEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "capture/hosts/HostAddress.h"
#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CConvData.h"
#include "displays/CDisplayDoc.h"
#include "displays/CDisplayString.h"
#include "displays/CDisplayTrend.h"
#include "displays/CDlg_DevConvSettings.h"
#include "displays/DisplayColourTable.h"
#include "displays/DisplayHost.h"
#include "displays/HostCommands.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "monitor/MonitorDataStatistic.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/MessageBox.h"

bool CDisplayConversations::s_DeviceSortAscending = true;

namespace {

QColor ColourOf(int index)
{
    const DisplayColour& colour = DisplayColourAt(index);
    return QColor(colour.m_Red, colour.m_Green, colour.m_Blue);
}

const QColor kGridColour(192, 192, 192);

// The value of a statistic in the table's counter: bytes or packets.
double CounterValue(const MonitorDataStatistic& statistic, int trafficType)
{
    return trafficType != 0 ? statistic.GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0.0)
                            : statistic.GetPackets(MonitorDataStatistic::EVALUATE_RAW, 0.0);
}

// Names learned from the network are shown as plain text without control
// characters.
std::string CleanName(const std::string& name)
{
    std::string clean;
    clean.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            clean.push_back(c);
    }
    return clean;
}

constexpr int kOrderIpIpxMac[3] = {HostAddress::OrderIp, HostAddress::OrderIpx, HostAddress::OrderMac};

std::string ResolvedName(const HostAddress& host)
{
    return host.GetPreferredName(kOrderIpIpxMac, true);
}

std::string MacText(const HostAddress& host)
{
    return host.HasMac() && host.GetMac() != nullptr ? host.GetMac()->GetAddressText() : std::string();
}

} // namespace

// One chart: its view, the style its series was made in and its items.
struct CDisplayConversations::Chart {
    QChartView* m_View = nullptr;
    int m_Style = STYLE_HORIZONTAL_BAR;
    QAbstractSeries* m_Series = nullptr;
    // Bar sets (styles 1 and 2) or pie slices (style 0), one per item.
    std::vector<QBarSet*> m_Sets;
    std::vector<QPieSlice*> m_Slices;
    std::vector<double> m_Values;
    QValueAxis* m_ValueAxis = nullptr;

    int Count() const { return static_cast<int>(m_Values.size()); }
};

CDisplayConversations::CDisplayConversations(QWidget* parent)
    : ui::View(parent), m_MainChart(std::make_unique<Chart>()), m_StripChart(std::make_unique<Chart>())
{
    // Creating any conversation or protocol tab sorts the device tabs
    // ascending again.
    s_DeviceSortAscending = true;
    m_Layout = new QVBoxLayout(this);
    m_Layout->setContentsMargins(0, 0, 0, 0);
    m_Layout->setSpacing(0);
    m_Splitter = new QSplitter(Qt::Vertical, this);
    m_Splitter->setChildrenCollapsible(false);
    m_Splitter->setHandleWidth(kSplitterHeight);
    m_Charts = new QWidget(m_Splitter);
    m_Charts->setMinimumHeight(kChartsMinimumHeight);
    auto* chartLayout = new QVBoxLayout(m_Charts);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(0);
    m_StripChartView = new QChartView(new QChart(), m_Charts);
    m_StripChartView->setFixedHeight(kStripChartHeight);
    m_StripChartView->chart()->legend()->hide();
    m_StripChartView->chart()->setMargins(QMargins(2, 2, 2, 2));
    m_MainChartView = new QChartView(new QChart(), m_Charts);
    m_MainChartView->chart()->legend()->hide();
    chartLayout->addWidget(m_StripChartView);
    chartLayout->addWidget(m_MainChartView, 1);
    m_Splitter->addWidget(m_Charts);
    m_List = new QTreeWidget(m_Splitter);
    m_List->setObjectName(QStringLiteral("ConversationList"));
    m_List->setRootIsDecorated(false);
    m_List->setUniformRowHeights(true);
    m_List->setSortingEnabled(false);
    m_List->setMinimumHeight(kListMinimumHeight);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    m_List->setContextMenuPolicy(Qt::NoContextMenu);
    m_List->header()->setSectionsClickable(true);
    m_List->header()->setStretchLastSection(false);
    m_Splitter->addWidget(m_List);
    m_Layout->addWidget(m_Splitter);
    m_MainChart->m_View = m_MainChartView;
    m_StripChart->m_View = m_StripChartView;
    connect(m_Splitter, &QSplitter::splitterMoved, this, [this](int position, int) { OnSplitterMoved(position); });
    connect(m_List->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
}

CDisplayConversations::~CDisplayConversations()
{
    Destroy();
}

CDisplayDoc* CDisplayConversations::GetDisplayDocument() const
{
    return dynamic_cast<CDisplayDoc*>(GetDocument());
}

DisplayHost* CDisplayConversations::GetHost() const
{
    const CDisplayDoc* document = GetDisplayDocument();
    return document != nullptr ? document->GetHost() : nullptr;
}

int CDisplayConversations::ClientWidth() const
{
    return width();
}

// ---- Virtual operations ----------------------------------------------------------------

int CDisplayConversations::GetColumnSettingsKind() const
{
    return CDisplayDoc::TABLE_CONVERSATION;
}

QString CDisplayConversations::GetColumnTitle(int) const
{
    return QString();
}

void CDisplayConversations::CancelData(bool) {}

DisplayTable* CDisplayConversations::RequestData(bool)
{
    return nullptr;
}

void CDisplayConversations::ShowContextMenu(const QPoint& point)
{
    const QPoint inList = m_List->viewport()->mapFrom(this, point);
    QTreeWidgetItem* item = m_List->viewport()->rect().contains(inList) ? m_List->itemAt(inList) : nullptr;
    if (item == nullptr) {
        m_MenuLine = -1;
        return;
    }
    m_MenuLine = m_List->indexOfTopLevelItem(item);
    m_MenuPoint = point;
    m_List->setCurrentItem(item);
    std::unique_ptr<QMenu> menu = MakeContextMenu();
    if (menu)
        menu->exec(mapToGlobal(point));
}

void CDisplayConversations::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_Initialised) {
        ui::View::contextMenuEvent(event);
        return;
    }
    const QPoint point =
        event->reason() == QContextMenuEvent::Mouse ? event->pos() : m_List->mapTo(this, QPoint(0, 0));
    ShowContextMenu(point);
    event->accept();
}

void CDisplayConversations::keyPressEvent(QKeyEvent* event)
{
    DisplayHost* host = GetHost();
    if (event->key() == Qt::Key_F1 && host != nullptr) {
        host->ShowHelpTopic(static_cast<unsigned>(GetHelpTopic()));
        event->accept();
        return;
    }
    ui::View::keyPressEvent(event);
}

// ---- Column widths ---------------------------------------------------------------------

void CDisplayConversations::SetColumnWidths(int width, bool keepCurrent)
{
    if (width < 1 || m_Table == nullptr)
        return;
    // A list narrower than its margin has no room to share out.
    const int usable = width - kColumnMargin;
    if (usable <= 0)
        return;
    const int count = std::max(0, GetColumnCount());
    std::vector<int>& percents = m_Table->m_ColumnWidths;
    percents.resize(static_cast<std::size_t>(count), 0);
    m_Table->m_ColumnCount = count;
    if (keepCurrent && m_LastWidth > 0)
        SaveColumnWidths(m_LastWidth);
    if (count == 0)
        return;
    for (int column = 0; column < count; ++column) {
        int& percent = percents[static_cast<std::size_t>(column)];
        if (percent == 0)
            percent = (usable / count) * 100 / usable;
        if (column < m_List->columnCount())
            m_List->setColumnWidth(column, usable * percent / 100);
    }
    m_LastWidth = usable;
}

void CDisplayConversations::SaveColumnWidths(int usable)
{
    if (usable <= 0 || m_Table == nullptr)
        return;
    const int count = std::max(0, GetColumnCount());
    std::vector<int> widths;
    for (int column = 0; column < count; ++column)
        widths.push_back(column < m_List->columnCount() ? m_List->columnWidth(column) : 0);
    m_Table->m_ColumnWidths = CDisplayTrend::ColumnPercents(widths, usable);
    m_Table->m_ColumnCount = count;
}

// ---- Charts ------------------------------------------------------------------------------

void CDisplayConversations::BuildChart(Chart& chart, int style)
{
    QChart* qchart = chart.m_View->chart();
    qchart->removeAllSeries();
    for (QAbstractAxis* axis : qchart->axes()) {
        qchart->removeAxis(axis);
        delete axis;
    }
    chart.m_Sets.clear();
    chart.m_Slices.clear();
    chart.m_Values.clear();
    chart.m_ValueAxis = nullptr;
    chart.m_Style = style;
    if (style == STYLE_PIE) {
        chart.m_Series = new QPieSeries();
        qchart->addSeries(chart.m_Series);
        return;
    }
    QAbstractBarSeries* series = nullptr;
    if (style == STYLE_VERTICAL_BARS)
        series = new QBarSeries();
    else
        series = new QHorizontalStackedBarSeries();
    chart.m_Series = series;
    qchart->addSeries(series);
    auto* categories = new QBarCategoryAxis();
    categories->append(QStringLiteral(" "));
    categories->setGridLineColor(kGridColour);
    // One unnamed group: no label to show.
    categories->setLabelsVisible(false);
    auto* values = new QValueAxis();
    values->setGridLineColor(kGridColour);
    values->setRange(0, 1);
    values->setLabelFormat(QStringLiteral("%g"));
    const bool horizontal = style == STYLE_HORIZONTAL_BAR;
    qchart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    qchart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(values);
    chart.m_ValueAxis = values;
}

void CDisplayConversations::BuildCharts()
{
    const int style = m_Table != nullptr ? m_Table->m_ChartStyle : STYLE_HORIZONTAL_BAR;
    BuildChart(*m_MainChart, style >= STYLE_PIE && style <= STYLE_HORIZONTAL_BAR ? style : STYLE_HORIZONTAL_BAR);
    BuildChart(*m_StripChart, STYLE_HORIZONTAL_BAR);
    // The strip is the bar alone.
    for (QAbstractAxis* axis : m_StripChartView->chart()->axes())
        axis->setVisible(false);
}

int CDisplayConversations::AddChartItems(int, int colour)
{
    for (Chart* chart : {m_MainChart.get(), m_StripChart.get()}) {
        if (chart->m_Style == STYLE_PIE) {
            auto* series = static_cast<QPieSeries*>(chart->m_Series);
            QPieSlice* slice = series->append(QString(), 0.0);
            slice->setColor(ColourOf(colour));
            chart->m_Slices.push_back(slice);
        } else {
            // Vertical bars: each item is a bar set of its own, side by
            // side; the one-bar style stacks them in group 0.
            auto* set = new QBarSet(QString());
            set->append(0.0);
            set->setColor(ColourOf(colour));
            static_cast<QAbstractBarSeries*>(chart->m_Series)->append(set);
            chart->m_Sets.push_back(set);
        }
        chart->m_Values.push_back(0.0);
    }
    return m_MainChart->Count() - 1;
}

void CDisplayConversations::SetChartValue(ChartKind kind, int item, double value, double sum, bool percent, int colour)
{
    Chart& chart = kind == CHART_MAIN ? *m_MainChart : *m_StripChart;
    if (item < 0 || item >= chart.Count())
        return;
    double shown = value;
    if (percent)
        shown = value > 0 && sum > 0 ? value / sum * 100.0 : 0.0;
    const auto index = static_cast<std::size_t>(item);
    chart.m_Values[index] = shown;
    if (chart.m_Style == STYLE_PIE) {
        chart.m_Slices[index]->setValue(shown);
        chart.m_Slices[index]->setColor(ColourOf(colour));
    } else {
        chart.m_Sets[index]->replace(0, shown);
        chart.m_Sets[index]->setColor(ColourOf(colour));
    }
    if (chart.m_ValueAxis != nullptr) {
        double top = 0;
        for (const double v : chart.m_Values)
            top = chart.m_Style == STYLE_HORIZONTAL_BAR ? top + std::max(v, 0.0) : std::max(top, v);
        chart.m_ValueAxis->setRange(0, top > 0 ? top : 1);
    }
}

int CDisplayConversations::GetChartItemCount(ChartKind kind) const
{
    return (kind == CHART_MAIN ? *m_MainChart : *m_StripChart).Count();
}

double CDisplayConversations::GetChartItemValue(ChartKind kind, int item) const
{
    const Chart& chart = kind == CHART_MAIN ? *m_MainChart : *m_StripChart;
    return item >= 0 && item < chart.Count() ? chart.m_Values[static_cast<std::size_t>(item)] : 0.0;
}

void CDisplayConversations::ClearContents()
{
    for (Chart* chart : {m_MainChart.get(), m_StripChart.get()}) {
        if (chart->m_Style == STYLE_PIE && chart->m_Series != nullptr)
            static_cast<QPieSeries*>(chart->m_Series)->clear();
        else if (chart->m_Series != nullptr)
            static_cast<QAbstractBarSeries*>(chart->m_Series)->clear();
        chart->m_Sets.clear();
        chart->m_Slices.clear();
        chart->m_Values.clear();
        if (chart->m_ValueAxis != nullptr)
            chart->m_ValueAxis->setRange(0, 1);
    }
    m_List->clear();
    m_Lines.clear();
    m_LineCount = 0;
    m_MenuLine = -1;
    m_Chartless = false;
}

// ---- Lines and texts ---------------------------------------------------------------------

QIcon CDisplayConversations::ColourImage(int n)
{
    static std::array<QIcon, 2 * kDisplayColourCount> images;
    const int slot = ((n % 32) + 32) % 32;
    QIcon& icon = images[static_cast<std::size_t>(slot)];
    if (icon.isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QColor colour = ColourOf(slot % kDisplayColourCount);
        if (slot < kDisplayColourCount) {
            painter.fillRect(2, 2, 12, 12, colour);
            painter.setPen(Qt::black);
            painter.drawRect(2, 2, 11, 11);
        } else {
            // The marked variant: a smaller square with a black corner.
            painter.fillRect(4, 4, 10, 10, colour);
            painter.setPen(Qt::black);
            painter.drawRect(4, 4, 9, 9);
            painter.fillRect(1, 1, 4, 4, Qt::black);
        }
        painter.end();
        icon = QIcon(pixmap);
    }
    return icon;
}

QTreeWidgetItem* CDisplayConversations::InsertLine(int image)
{
    auto* item = new QTreeWidgetItem();
    const int columns = m_List->columnCount();
    for (int column = 1; column < columns; ++column)
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    item->setIcon(0, ColourImage(image));
    item->setData(0, Qt::UserRole, image);
    m_List->addTopLevelItem(item);
    ++m_LineCount;
    return item;
}

void CDisplayConversations::SetCellText(QTreeWidgetItem& line, int column, const QString& text)
{
    if (line.text(column) != text)
        line.setText(column, text);
}

QString CDisplayConversations::FormatValue(double value, double sum, bool percent)
{
    CDisplayString text;
    text.FormatValueOrPercent(value, sum, percent);
    return text.ToQString();
}

QString CDisplayConversations::FormatTime(const Timestamp& time, bool nullAsNotAvailable)
{
    if (nullAsNotAvailable && time.IsNull())
        return QStringLiteral("n/a");
    return QString::fromStdString(time.Format("%b %d, %H:%M:%S"));
}

// ---- Initial update, layout, update ------------------------------------------------------

void CDisplayConversations::OnInitialUpdate()
{
    if (m_Initialised)
        return;
    ui::View::OnInitialUpdate();
    m_Document = GetDisplayDocument();
    if (m_Document == nullptr || !m_Document->IsObjectOpen())
        return;
    m_Table = RequestData(true);
    if (m_Table == nullptr)
        return;
    BuildCharts();
    const int count = std::max(0, GetColumnCount());
    m_List->setColumnCount(count);
    QStringList titles;
    for (int column = 0; column < count; ++column)
        titles << GetColumnTitle(column);
    m_List->setHeaderLabels(titles);
    for (int column = 0; column < count; ++column)
        m_List->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    SetColumnWidths(ClientWidth(), false);
    ApplyPaneSwitches();
    PlaceSplitter();
    m_Initialised = true;
}

void CDisplayConversations::PlaceSplitter()
{
    if (m_Table == nullptr)
        return;
    const int total = m_Splitter->height();
    if (total <= 0 || !m_Charts->isVisibleTo(this) || !m_List->isVisibleTo(this))
        return;
    // QSplitter keeps the bar 100 pixels below the top and 50 above the
    // bottom (the panes' minimum heights).
    const int top = m_Table->m_BarHeight * total / 100;
    m_Splitter->setSizes({top, std::max(total - top - kSplitterHeight, 0)});
}

void CDisplayConversations::OnSplitterMoved(int position)
{
    const int total = m_Splitter->height();
    if (m_Table != nullptr && total > 0)
        m_Table->m_BarHeight = position * 100 / total;
}

void CDisplayConversations::ApplyPaneSwitches()
{
    if (m_Table == nullptr)
        return;
    // One of the two stays on.
    if (m_Table->m_ViewGraph == 0 && m_Table->m_ViewList == 0)
        m_Table->m_ViewList = 1;
    m_Charts->setVisible(m_Table->m_ViewGraph != 0);
    m_List->setVisible(m_Table->m_ViewList != 0);
}

void CDisplayConversations::resizeEvent(QResizeEvent* event)
{
    ui::View::resizeEvent(event);
    if (!m_Initialised)
        return;
    SetColumnWidths(ClientWidth(), true);
    PlaceSplitter();
}

void CDisplayConversations::showEvent(QShowEvent* event)
{
    ui::View::showEvent(event);
    if (CDisplayDoc* document = GetDisplayDocument())
        document->m_ActivePsTab = GetTabIndex();
}

void CDisplayConversations::OnUpdate(ui::View*, long hint, void*)
{
    if (!m_Initialised || m_Paused)
        return;
    if (hint == HINT_TITLE) {
        // Names are made anew.
        BlankNames();
        FillList(0, true);
        return;
    }
    CDisplayDoc* document = GetDisplayDocument();
    const ExplorerInfo* item = document != nullptr ? document->GetExplorerItem() : nullptr;
    if (hint == HINT_HOSTS) {
        if (item != nullptr && item->IsHostViewEnabled())
            FillList(hint, false);
        return;
    }
    if (hint == HINT_PROTOCOLS) {
        if (item != nullptr && item->IsProtocolViewEnabled())
            FillList(hint, false);
        return;
    }
    FillList(hint, false);
    if (hint == HINT_REFRESH_ALL) {
        CancelData(false);
        ClearContents();
        m_Table = RequestData(true);
        BuildCharts();
        update();
    }
}

void CDisplayConversations::Destroy()
{
    if (!m_Initialised)
        return;
    m_Initialised = false;
    CancelData(true);
    ClearContents();
    SaveColumnWidths(m_LastWidth);
    if (CDisplayDoc* document = GetDisplayDocument())
        document->SaveColumnWidths(GetColumnSettingsKind());
}

// ---- Sorting -------------------------------------------------------------------------------

bool& CDisplayConversations::SortAscending() const
{
    return s_DeviceSortAscending;
}

int CDisplayConversations::CompareLines(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) const
{
    if (column > 0) {
        const ConvLine* left = LineOf(&a);
        const ConvLine* right = LineOf(&b);
        if (left != nullptr && right != nullptr) {
            const double x = SortValue(*left, column);
            const double y = SortValue(*right, column);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
    }
    return a.text(column).compare(b.text(column), Qt::CaseInsensitive);
}

double CDisplayConversations::SortValue(const ConvLine&, int) const
{
    return 0;
}

void CDisplayConversations::SortByColumn(int column)
{
    if (column < 0 || column >= m_List->columnCount())
        return;
    bool& ascending = SortAscending();
    if (column == m_SortColumn)
        ascending = !ascending;
    m_SortColumn = column;
    // Taken and put back in one step each, not line by line.
    QList<QTreeWidgetItem*> items = m_List->invisibleRootItem()->takeChildren();
    const bool up = ascending;
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const int order = CompareLines(*a, *b, column);
        return up ? order < 0 : order > 0;
    });
    m_List->addTopLevelItems(items);
    m_MenuLine = -1;
}

// ---- Host-conversation lines -----------------------------------------------------------------

std::string CDisplayConversations::KeyOf(const HostAddress& host)
{
    std::string key = MacText(host);
    key += '|';
    if (host.HasIp() && host.GetIp() != nullptr)
        key += host.GetIp()->GetAddressText();
    key += '|';
    if (host.HasIpx() && host.GetIpx() != nullptr)
        key += host.GetIpx()->GetAddressText();
    return key;
}

std::string CDisplayConversations::DomainPart(const std::string& name)
{
    const std::size_t last = name.rfind('.');
    if (last == std::string::npos || last == 0)
        return std::string();
    const std::size_t second = name.rfind('.', last - 1);
    if (second == std::string::npos)
        return std::string();
    return name.substr(second + 1);
}

std::string CDisplayConversations::NameOf(const HostAddress& host, int nameType, int suffixLength,
                                           bool& marked) const
{
    marked = false;
    std::string name;
    switch (nameType) {
    case NAME_MAC:
        name = MacText(host);
        break;
    case NAME_ADDRESS:
        name = host.GetPreferredName(kOrderIpIpxMac, false);
        marked = !(host.HasIp() && host.GetIp() != nullptr) && !(host.HasIpx() && host.GetIpx() != nullptr);
        break;
    case NAME_DOMAIN_SUMMARY:
        name = ResolvedName(host);
        if (suffixLength > 0 && static_cast<std::size_t>(suffixLength) < name.size())
            name = name.substr(name.size() - static_cast<std::size_t>(suffixLength));
        break;
    case NAME_DEVICE: {
        CDisplayDoc* document = GetDisplayDocument();
        const ExplorerInfo* device = document != nullptr ? document->FindConfiguredDevice(&host) : nullptr;
        if (device != nullptr) {
            name = device->GetName();
        } else {
            name = ResolvedName(host);
            marked = true;
        }
        break;
    }
    default:
        name = ResolvedName(host);
        break;
    }
    name = CleanName(name);
    if (name.empty())
        name = "???";
    return name;
}

CDisplayConversations::ConvLine* CDisplayConversations::LineOf(const QTreeWidgetItem* item) const
{
    if (item == nullptr)
        return nullptr;
    // Lines and their items are made and cleared together.
    auto* line = reinterpret_cast<ConvLine*>(item->data(0, kLineRole).value<quintptr>());
    return line != nullptr && line->m_Item == item ? line : nullptr;
}

void CDisplayConversations::BlankNames()
{
    for (int index = 0; index < m_List->topLevelItemCount(); ++index)
        m_List->topLevelItem(index)->setText(0, QString());
}

void CDisplayConversations::WriteCells(ConvLine&, double, double, bool) {}

void CDisplayConversations::FillList(long hint, bool forced)
{
    if (!forced && hint != HINT_HOSTS)
        return;
    if (m_Table == nullptr)
        return;
    const ConversationRowTable& rows = m_Table->m_Rows;
    const std::size_t rowCount = rows.GetCount();
    const int trafficType = m_Table->m_TrafficType;
    const int nameType = m_Table->m_NameType;
    const bool percent = m_Table->m_ShowPercent != 0;
    // Past 100 rows the charts carry no items: a device tab lists its rows
    // anew every pass, a network tab keeps its list. A chart of thousands of
    // slices shows nothing a user can read, and each item it gains costs the
    // chart work in proportion to those it has.
    const bool chartless = rowCount > static_cast<std::size_t>(kMaxChartRows);
    const bool listOnly = ListsOnlyWhenLarge() && chartless;

    // The rows' keys, once; a line whose partner is in no row (it left the
    // reply) or fewer rows than lines: the list is made anew.
    std::vector<std::string> keys;
    keys.reserve(rowCount);
    std::unordered_map<std::string, std::size_t> rowByKey;
    for (std::size_t position = 0; position < rowCount; ++position) {
        const CConvData* row = rows.GetAt(position);
        keys.push_back(row->GetHost() != nullptr ? KeyOf(*row->GetHost()) : std::string());
        rowByKey.emplace(keys.back(), position);
    }
    // Back from chartless to charted: the lines made without items go.
    bool rebuild = rowCount < static_cast<std::size_t>(m_LineCount) || listOnly || (m_Chartless && !chartless);
    for (std::size_t i = 0; !rebuild && i < m_Lines.size(); ++i)
        rebuild = rowByKey.find(m_Lines[i]->m_Key) == rowByKey.end();
    if (rebuild) {
        ClearContents();
        BuildCharts();
    } else if (chartless && !m_Chartless) {
        // The lines stay; their chart items go.
        BuildCharts();
        for (const std::unique_ptr<ConvLine>& line : m_Lines)
            line->m_ChartItem = -1;
    }
    m_Chartless = chartless;

    double currentSum = 0;
    double totalSum = 0;
    for (std::size_t position = 0; position < rowCount; ++position) {
        const CConvData* row = rows.GetAt(position);
        currentSum +=
            CounterValue(row->m_CurrentReceived, trafficType) + CounterValue(row->m_CurrentSent, trafficType);
        totalSum += CounterValue(row->m_TotalReceived, trafficType) + CounterValue(row->m_TotalSent, trafficType);
    }

    std::unordered_map<std::string, ConvLine*> lineByKey;
    // Name type 0: the first line of each MAC text.
    std::unordered_map<std::string, ConvLine*> lineByMac;
    for (const std::unique_ptr<ConvLine>& line : m_Lines) {
        line->m_CurrentIn = line->m_CurrentOut = line->m_TotalIn = line->m_TotalOut = 0;
        line->m_LastIn = line->m_LastOut = Timestamp();
        line->m_Row = nullptr;
        line->m_Matched = false;
        lineByKey.emplace(line->m_Key, line.get());
        if (nameType == NAME_MAC && !line->m_MergeName.empty())
            lineByMac.emplace(line->m_MergeName, line.get());
    }

    for (std::size_t position = 0; position < rowCount; ++position) {
        const CConvData* row = rows.GetAt(position);
        const HostAddress* host = row->GetHost();
        if (host == nullptr)
            continue;
        const std::string& key = keys[position];
        ConvLine* line = nullptr;
        if (auto found = lineByKey.find(key); found != lineByKey.end())
            line = found->second;
        std::string mergeName;
        if (nameType == NAME_MAC)
            mergeName = MacText(*host);
        else if (nameType == NAME_DOMAIN_SUMMARY)
            mergeName = ResolvedName(*host);
        if (line == nullptr && nameType == NAME_MAC && !mergeName.empty()) {
            // Hosts behind one router share its MAC: one line for all.
            if (auto found = lineByMac.find(mergeName); found != lineByMac.end())
                line = found->second;
        } else if (line == nullptr && nameType == NAME_DOMAIN_SUMMARY) {
            const std::string domain = DomainPart(mergeName);
            if (!domain.empty())
                for (const std::unique_ptr<ConvLine>& candidate : m_Lines) {
                    const std::string& other = candidate->m_MergeName;
                    if (other.size() > domain.size() &&
                        other.compare(other.size() - domain.size(), domain.size(), domain) == 0) {
                        line = candidate.get();
                        line->m_NameSuffixLength = static_cast<int>(domain.size());
                        break;
                    }
                }
        }
        if (line == nullptr) {
            auto made = std::make_unique<ConvLine>();
            made->m_Key = key;
            made->m_MergeName = mergeName;
            made->m_Colour = m_LineCount;
            made->m_Item = InsertLine(m_LineCount % kDisplayColourCount);
            made->m_Item->setData(0, kLineRole, QVariant::fromValue(reinterpret_cast<quintptr>(made.get())));
            if (!chartless)
                made->m_ChartItem = AddChartItems(m_LineCount - 1, made->m_Colour);
            line = made.get();
            lineByKey.emplace(key, line);
            if (nameType == NAME_MAC && !mergeName.empty())
                lineByMac.emplace(mergeName, line);
            m_Lines.push_back(std::move(made));
        }
        // The line's sums are the view's own: the rows stay as the
        // document has them.
        line->m_CurrentIn += CounterValue(row->m_CurrentReceived, trafficType);
        line->m_CurrentOut += CounterValue(row->m_CurrentSent, trafficType);
        line->m_TotalIn += CounterValue(row->m_TotalReceived, trafficType);
        line->m_TotalOut += CounterValue(row->m_TotalSent, trafficType);
        line->m_LastIn = std::max(line->m_LastIn, row->m_LastReceived);
        line->m_LastOut = std::max(line->m_LastOut, row->m_LastSent);
        if (line->m_Row == nullptr)
            line->m_Row = row;
        line->m_Matched = true;
    }

    const int view = PlotsBothDirections() ? VIEW_IN_AND_OUT : m_Table->m_TrafficView;
    for (const std::unique_ptr<ConvLine>& owned : m_Lines) {
        ConvLine& line = *owned;
        if (!line.m_Matched || line.m_Row == nullptr)
            continue;
        double plottedCurrent = line.m_CurrentIn + line.m_CurrentOut;
        double plottedTotal = line.m_TotalIn + line.m_TotalOut;
        if (view == VIEW_OUT_ONLY) {
            plottedCurrent = line.m_CurrentOut;
            plottedTotal = line.m_TotalOut;
        } else if (view == VIEW_IN_ONLY) {
            plottedCurrent = line.m_CurrentIn;
            plottedTotal = line.m_TotalIn;
        }
        if (line.m_ChartItem >= 0) {
            if (m_Table->m_TrafficMeasure == 1)
                SetChartValue(CHART_MAIN, line.m_ChartItem, plottedTotal, totalSum, percent, line.m_Colour);
            else
                SetChartValue(CHART_MAIN, line.m_ChartItem, plottedCurrent, currentSum, percent, line.m_Colour);
            SetChartValue(CHART_STRIP, line.m_ChartItem, plottedTotal, totalSum, percent, line.m_Colour);
        }
        if (line.m_Item->text(0).isEmpty()) {
            bool marked = false;
            const int suffix = nameType == NAME_DOMAIN_SUMMARY ? line.m_NameSuffixLength : 0;
            const std::string name = NameOf(*line.m_Row->GetHost(), nameType, suffix, marked);
            line.m_Item->setText(0, QString::fromStdString(name));
            const int image = line.m_Colour % kDisplayColourCount + (marked ? kMarkedImage : 0);
            if (line.m_Item->data(0, Qt::UserRole).toInt() != image) {
                line.m_Item->setIcon(0, ColourImage(image));
                line.m_Item->setData(0, Qt::UserRole, image);
            }
        }
        WriteCells(line, currentSum, totalSum, percent);
        // The row is the document's: it is not kept past this pass.
        line.m_Row = nullptr;
    }
    update();
}

// ---- Commands ----------------------------------------------------------------------------------

namespace {

// The context menu: popup "View-Conversation1" of the views' context menus.
constexpr unsigned kContextMenuId = 222;
constexpr std::size_t kContextMenuPosition = 9;

constexpr unsigned kStringNameInUse = 193;

struct NameCommand {
    unsigned id;
    int nameType;
};
constexpr NameCommand kNameCommands[] = {
    {CDisplayConversations::ID_NAME_MAC, CDisplayConversations::NAME_MAC},
    {CDisplayConversations::ID_NAME_ADDRESS, CDisplayConversations::NAME_ADDRESS},
    {CDisplayConversations::ID_NAME_DOMAIN_DETAIL, CDisplayConversations::NAME_DOMAIN_DETAIL},
    {CDisplayConversations::ID_NAME_DOMAIN_SUMMARY, CDisplayConversations::NAME_DOMAIN_SUMMARY},
    {CDisplayConversations::ID_NAME_DEVICE, CDisplayConversations::NAME_DEVICE},
};

const NameCommand* FindNameCommand(unsigned id)
{
    for (const NameCommand& command : kNameCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// Name types that keep one line per host and between which only the names
// change.
bool IsPerHostName(int nameType)
{
    return nameType == CDisplayConversations::NAME_ADDRESS || nameType == CDisplayConversations::NAME_DOMAIN_DETAIL ||
           nameType == CDisplayConversations::NAME_DEVICE;
}

} // namespace

unsigned CDisplayConversations::NameTypeCommand(int nameType)
{
    for (const NameCommand& command : kNameCommands)
        if (command.nameType == nameType)
            return command.id;
    return ID_NAME_ADDRESS;
}

const CConvData* CDisplayConversations::FindRow(const ConvLine& line) const
{
    if (m_Table == nullptr)
        return nullptr;
    const ConversationRowTable& rows = m_Table->m_Rows;
    for (std::size_t position = 0; position < rows.GetCount(); ++position) {
        const CConvData* row = rows.GetAt(position);
        if (row->GetHost() != nullptr && KeyOf(*row->GetHost()) == line.m_Key)
            return row;
    }
    return nullptr;
}

CDisplayConversations::ConvLine* CDisplayConversations::CommandLine() const
{
    QTreeWidgetItem* item = nullptr;
    if (m_MenuLine >= 0)
        item = m_List->topLevelItem(m_MenuLine);
    if (item == nullptr)
        item = m_List->currentItem();
    return LineOf(item);
}

void CDisplayConversations::SetNameType(int nameType)
{
    if (m_Table == nullptr || nameType == m_Table->m_NameType)
        return;
    const int previous = m_Table->m_NameType;
    if (IsPerHostName(previous) && IsPerHostName(nameType)) {
        BlankNames();
    } else {
        // To or from a name type that merges lines: the list is made anew.
        ClearContents();
        BuildCharts();
    }
    m_Table->m_NameType = nameType;
    FillList(0, true);
}

void CDisplayConversations::OnPause()
{
    m_Paused = !m_Paused;
}

void CDisplayConversations::OnPercent()
{
    if (m_Table == nullptr)
        return;
    m_Table->m_ShowPercent = m_Table->m_ShowPercent != 0 ? 0 : 1;
    FillList(0, true);
}

void CDisplayConversations::OnViewList()
{
    if (m_Table == nullptr)
        return;
    m_Table->m_ViewList = m_Table->m_ViewList != 0 ? 0 : 1;
    if (m_Table->m_ViewList == 0 && m_Table->m_ViewGraph == 0)
        m_Table->m_ViewGraph = 1;
    ClearContents();
    BuildCharts();
    ApplyPaneSwitches();
    FillList(0, true);
}

void CDisplayConversations::OnViewGraph()
{
    if (m_Table == nullptr)
        return;
    m_Table->m_ViewGraph = m_Table->m_ViewGraph != 0 ? 0 : 1;
    if (m_Table->m_ViewGraph == 0 && m_Table->m_ViewList == 0)
        m_Table->m_ViewList = 1;
    ApplyPaneSwitches();
}

void CDisplayConversations::OnActiveTest()
{
    const ConvLine* line = CommandLine();
    const CConvData* row = line != nullptr ? FindRow(*line) : nullptr;
    DisplayHost* display = GetHost();
    if (row == nullptr || display == nullptr)
        return;
    const std::string name = line->m_Item->text(0).toStdString();
    OpenActiveTestForHost(*display, TextsOfHost(*row->GetHost()), name, name);
}

void CDisplayConversations::OnTrace()
{
    const ConvLine* line = CommandLine();
    const CConvData* row = line != nullptr ? FindRow(*line) : nullptr;
    DisplayHost* display = GetHost();
    if (row == nullptr || display == nullptr)
        return;
    const std::string name = line->m_Item->text(0).toStdString();
    OpenTraceRouteForHost(*display, TextsOfHost(*row->GetHost()), name, name);
}

void CDisplayConversations::OnAddressDetails()
{
    const ConvLine* line = CommandLine();
    const CConvData* row = line != nullptr ? FindRow(*line) : nullptr;
    DisplayHost* display = GetHost();
    if (row != nullptr && display != nullptr)
        OpenAddressDetailsForHost(*display, TextsOfHost(*row->GetHost()));
}

void CDisplayConversations::OpenDeviceForLine(bool quickView)
{
    const ConvLine* line = CommandLine();
    const CConvData* row = line != nullptr ? FindRow(*line) : nullptr;
    DisplayHost* display = GetHost();
    if (row == nullptr || display == nullptr)
        return;
    const std::string name = line->m_Item->text(0).toStdString();
    const HostTexts host = TextsOfHost(*row->GetHost());
    if (FindDeviceNamed(*display, name) != nullptr) {
        ui::MessageBox(kStringNameInUse, ui::MB_OK, ui::MB_ICONNONE, name);
        return;
    }
    std::string address;
    int addressType = CCfgDevice::kAddressNone;
    if (host.hasIp) {
        address = host.ipText;
        addressType = CCfgDevice::kAddressIp;
    } else if (host.hasIpx) {
        address = host.ipxText;
        addressType = CCfgDevice::kAddressIpx;
    } else if (host.hasMac) {
        address = host.macText;
        addressType = CCfgDevice::kAddressMac;
    }
    OpenNewDeviceForHost(*display, name, address, addressType, quickView);
}

void CDisplayConversations::FillSettingsDialog(CDlg_DevConvSettings& dialog) const
{
    if (m_Table == nullptr)
        return;
    dialog.m_TrafficView = m_Table->m_TrafficView;
    dialog.m_TrafficMeasure = m_Table->m_TrafficMeasure;
    dialog.m_TrafficType = m_Table->m_TrafficType;
    dialog.m_ChartStyle = m_Table->m_ChartStyle;
    dialog.m_SampleRate = m_Table->m_SampleRate;
    dialog.m_DataTimeout = m_Table->m_DataTimeout;
    dialog.m_DataItems = m_Table->m_DataItems;
    if (CDisplayDoc* document = GetDisplayDocument())
        document->GetObjectName(dialog.m_ObjectName);
}

void CDisplayConversations::ApplySettings(const CDlg_DevConvSettings& dialog)
{
    if (m_Table == nullptr)
        return;
    const bool requestAgain = dialog.m_SampleRate != m_Table->m_SampleRate ||
                              dialog.m_DataTimeout != m_Table->m_DataTimeout ||
                              dialog.m_DataItems != m_Table->m_DataItems;
    if (requestAgain)
        CancelData(true);
    ClearContents();
    m_Table->m_TrafficView = dialog.m_TrafficView;
    m_Table->m_TrafficMeasure = dialog.m_TrafficMeasure;
    m_Table->m_TrafficType = dialog.m_TrafficType;
    m_Table->m_ChartStyle = dialog.m_ChartStyle;
    m_Table->m_SampleRate = dialog.m_SampleRate;
    m_Table->m_DataTimeout = dialog.m_DataTimeout;
    m_Table->m_DataItems = dialog.m_DataItems;
    BuildCharts();
    if (requestAgain)
        m_Table = RequestData(true);
    m_Paused = false;
    if (CDisplayDoc* document = GetDisplayDocument())
        document->SaveSettings();
    PlaceSplitter();
    FillList(0, true);
}

void CDisplayConversations::OnSettings()
{
    if (m_Table == nullptr)
        return;
    CDlg_DevConvSettings dialog(this);
    FillSettingsDialog(dialog);
    dialog.DoModal();
    // The view may have lost its table while the dialog ran.
    if (dialog.m_Accepted && m_Initialised && m_Table != nullptr)
        ApplySettings(dialog);
}

std::unique_ptr<QMenu> CDisplayConversations::MakeContextMenu()
{
    std::unique_ptr<QMenu> menu = ui::BuildPopup(kContextMenuId, kContextMenuPosition, this, this);
    if (menu) {
        ui::UpdateMenu(*menu, this);
        for (QAction* entry : menu->actions())
            if (entry->menu() != nullptr)
                ui::UpdateMenu(*entry->menu(), this);
    }
    return menu;
}

bool CDisplayConversations::OnCommand(unsigned id)
{
    if (const NameCommand* name = FindNameCommand(id)) {
        SetNameType(name->nameType);
        return true;
    }
    switch (id) {
    case ID_ACTIVE_TEST:
        OnActiveTest();
        return true;
    case ID_TRACE:
        OnTrace();
        return true;
    case ID_ADDRESS_DETAILS:
        OnAddressDetails();
        return true;
    case ID_QUICK_VIEW:
        OpenDeviceForLine(true);
        return true;
    case ID_ADD_DEVICE:
        OpenDeviceForLine(false);
        return true;
    case ID_PERCENT:
        OnPercent();
        return true;
    case ID_PAUSE:
        OnPause();
        return true;
    case ID_VIEW_LIST:
        OnViewList();
        return true;
    case ID_VIEW_GRAPH:
        OnViewGraph();
        return true;
    case ID_SETTINGS:
    case ID_SETTINGS_DEFAULT:
        OnSettings();
        return true;
    default:
        return ui::View::OnCommand(id);
    }
}

bool CDisplayConversations::OnUpdateCommand(ui::CmdUI& ui)
{
    const unsigned id = ui.GetId();
    const bool ready = m_Initialised && m_Table != nullptr;
    const bool domainSummary = ready && m_Table->m_NameType == NAME_DOMAIN_SUMMARY;
    if (const NameCommand* name = FindNameCommand(id)) {
        // Domain summaries cannot be chosen; device names (4) mark no entry
        // of the menu but press their button.
        ui.Enable(ready && id != ID_NAME_DOMAIN_SUMMARY);
        ui.SetRadio(ready && m_Table->m_NameType == name->nameType);
        return true;
    }
    switch (id) {
    case ID_ACTIVE_TEST:
    case ID_TRACE:
    case ID_ADDRESS_DETAILS:
    case ID_QUICK_VIEW:
    case ID_ADD_DEVICE:
        // A summed domain line stands for no one host.
        ui.Enable(ready && !domainSummary && CommandLine() != nullptr);
        return true;
    case ID_PERCENT:
        ui.Enable(ready && CanShowPercent());
        ui.SetCheck(ready && m_Table->m_ShowPercent != 0 ? 1 : 0);
        return true;
    case ID_PAUSE:
        ui.Enable(ready);
        ui.SetCheck(m_Paused ? 1 : 0);
        return true;
    case ID_VIEW_LIST:
        ui.Enable(ready);
        ui.SetCheck(ready && m_Table->m_ViewList != 0 ? 1 : 0);
        return true;
    case ID_VIEW_GRAPH:
        ui.Enable(ready);
        ui.SetCheck(ready && m_Table->m_ViewGraph != 0 ? 1 : 0);
        return true;
    case ID_ISOLATE:
    case ID_STOP_ISOLATE:
        // No handler: shown greyed.
        ui.Enable(false);
        return true;
    case ID_SETTINGS:
    case ID_SETTINGS_DEFAULT:
        ui.Enable(ready);
        return true;
    default:
        return ui::View::OnUpdateCommand(ui);
    }
}
