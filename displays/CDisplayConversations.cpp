// CDisplayConversations: panes, charts, column widths, the update rule and
// the host-conversation lines.
#include "displays/CDisplayConversations.h"

#include <algorithm>
#include <array>
#include <cstdio>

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
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTreeView>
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
#include "displays/ConversationListModel.h"
#include "displays/DisplayColourTable.h"
#include "displays/DisplayHost.h"
#include "displays/DisplayStrings.h"
#include "displays/HostCommands.h"
#include "foundation/CleanNetworkName.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/MessageBox.h"

// One sort direction shared by the views that use the SortAscending of this class, so a flip in
// one tab also sets the direction of the next sort in another. SortByColumn flips it and the
// constructor sets it back.
bool CDisplayConversations::s_DeviceSortAscending = true;

namespace {

// Takes an entry of the display colour table. Callers pass a line's colour number as it is;
// ColourImage first reduces its slot below kDisplayColourCount.
QColor ColourOf(int index)
{
    const DisplayColour& colour = DisplayColourAt(index);
    return QColor(colour.m_Red, colour.m_Green, colour.m_Blue);
}

const QColor kGridColour(192, 192, 192);

} // namespace

// One chart: its view, the style its series was made in and its items.
struct CDisplayConversations::Chart {
    // Owned by the widget tree, as is the chart inside it; this struct just points at them.
    QChartView* m_View = nullptr;
    int m_Style = STYLE_HORIZONTAL_BAR;
    // Belongs to the QChart once added there. Removing the series from the chart deletes it
    // together with its sets or slices, so these pointers have to be dropped at the same time.
    // Null until the first BuildChart.
    QAbstractSeries* m_Series = nullptr;
    // Bar sets (styles 1 and 2) or pie slices (style 0), one per item.
    std::vector<QBarSet*> m_Sets;
    // Filled in pie style while m_Sets stays empty, and the reverse in the bar styles. Whichever
    // is in use runs parallel to m_Values: item n has index n in both.
    std::vector<QPieSlice*> m_Slices;
    // The numbers as drawn, so percentages when percent display is on. The length of this vector
    // is the item count that SetChartValue checks item numbers against.
    std::vector<double> m_Values;
    // Null for a pie, which has no axes; code that sets a range tests this first.
    QValueAxis* m_ValueAxis = nullptr;

    int Count() const { return static_cast<int>(m_Values.size()); }
};

// Builds the empty widgets: the strip chart above the main chart in the upper pane, the list in
// the lower one. Columns, chart series and data come later, in OnInitialUpdate, because they
// depend on the document's table.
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
    m_List = new QTreeView(m_Splitter);
    m_List->setObjectName(QStringLiteral("ConversationList"));
    m_Model = new ConversationListModel(*this, this);
    // Sorted when a column is chosen, not as values change: lines keep their
    // places between passes and new lines come at the end.
    m_Proxy = new QSortFilterProxyModel(this);
    m_Proxy->setDynamicSortFilter(false);
    m_Proxy->setSortRole(ConversationListModel::kSortRole);
    m_Proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_Proxy->setSourceModel(m_Model);
    m_List->setModel(m_Proxy);
    m_List->setRootIsDecorated(false);
    m_List->setUniformRowHeights(true);
    // Header clicks go to SortByColumn instead, which keeps the direction itself. With the tree's
    // own sorting enabled, a click would also make the view sort by the header's indicator.
    m_List->setSortingEnabled(false);
    m_List->setMinimumHeight(kListMinimumHeight);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this policy the list leaves the request to its parents, so a right click on a line
    // reaches contextMenuEvent of this view.
    m_List->setContextMenuPolicy(Qt::NoContextMenu);
    m_List->header()->setSectionsClickable(true);
    // Widths are stored as percentages of the pane. A stretched last column would take up the
    // spare room, and SaveColumnWidths would then store that inflated width.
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
    // Virtual calls made from a destructor reach this class's versions, so a derived view's
    // CancelData or ClearLines runs just when Destroy was called earlier. In that case this second
    // call returns at once, as m_Initialised is already false.
    Destroy();
}

CDisplayDoc* CDisplayConversations::GetDisplayDocument() const
{
    // Null when no document is attached or it is of another type; callers test for that.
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
    // A view without its own RequestData gets no table, and OnInitialUpdate then stops before it
    // marks the view initialised.
    return nullptr;
}

void CDisplayConversations::ShowContextMenu(const QPoint& point)
{
    // The point comes in this view's coordinates, while indexAt expects those of the list's
    // viewport. Points over the charts or the column header fall outside the viewport's rectangle
    // and give no line.
    const QPoint inList = m_List->viewport()->mapFrom(this, point);
    const QModelIndex index = m_List->viewport()->rect().contains(inList) ? m_List->indexAt(inList) : QModelIndex();
    if (!index.isValid()) {
        m_MenuLine = -1;
        return;
    }
    // This is the row as shown, after sorting, not the position in m_Lines. It has to be dropped
    // whenever the rows move, which SortByColumn and a reset in UpdateList do.
    m_MenuLine = index.row();
    m_MenuPoint = point;
    // Makes the clicked line current too, so CommandLine finds the same line through its fallback
    // if m_MenuLine is reset while the menu is open.
    m_List->setCurrentIndex(index.siblingAtColumn(0));
    std::unique_ptr<QMenu> menu = MakeContextMenu();
    if (menu)
        menu->exec(mapToGlobal(point));
}

void CDisplayConversations::contextMenuEvent(QContextMenuEvent* event)
{
    // Before initialisation there is no table to act on, so the base class deals with the event.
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
    // Nothing can be laid out before the view has a size and a table, since the percentages live
    // in the table.
    if (width < 1 || m_Table == nullptr)
        return;
    // A list narrower than its margin has no room to share out.
    const int usable = width - kColumnMargin;
    if (usable <= 0)
        return;
    const int count = std::max(0, GetColumnCount());
    std::vector<int>& percents = m_Table->m_ColumnWidths;
    // Percentages already stored are kept; added columns start at 0, which the loop below reads as
    // "not set yet".
    percents.resize(static_cast<std::size_t>(count), 0);
    m_Table->m_ColumnCount = count;
    // The pixel widths now in the list were laid out for the previous usable width, so they are
    // turned into percentages of that width before the new one is applied. Done after m_LastWidth
    // changes, a column the user had dragged would get a wrong share.
    if (keepCurrent && m_LastWidth > 0)
        SaveColumnWidths(m_LastWidth);
    if (count == 0)
        return;
    for (int column = 0; column < count; ++column) {
        int& percent = percents[static_cast<std::size_t>(column)];
        // An unset column gets an equal share. With 500 usable pixels and 3 columns: 500 / 3 =
        // 166, 166 * 100 / 500 = 33 percent, and so a width of 500 * 33 / 100 = 165 pixels.
        if (percent == 0)
            percent = (usable / count) * 100 / usable;
        if (column < m_Model->columnCount())
            m_List->setColumnWidth(column, usable * percent / 100);
    }
    // The width without the margin is remembered, because that is the base of the percentages when
    // SaveColumnWidths works them out again.
    m_LastWidth = usable;
}

void CDisplayConversations::SaveColumnWidths(int usable)
{
    // An unknown width (0 before the first layout) would give no meaningful percentages, so those
    // already stored stay.
    if (usable <= 0 || m_Table == nullptr)
        return;
    const int count = std::max(0, GetColumnCount());
    std::vector<int> widths;
    // A column the model does not have is entered as 0, which keeps the positions in the vector
    // equal to the column numbers.
    for (int column = 0; column < count; ++column)
        widths.push_back(column < m_Model->columnCount() ? m_List->columnWidth(column) : 0);
    m_Table->m_ColumnWidths = CDisplayTrend::ColumnPercents(widths, usable);
    m_Table->m_ColumnCount = count;
}

// ---- Charts ------------------------------------------------------------------------------

void CDisplayConversations::BuildChart(Chart& chart, int style)
{
    // Replaces the series and axes of one chart and leaves it without items. The item numbers
    // handed out before lose their meaning, so lines must be cleared or have their chart items
    // dropped before or along with this call.
    QChart* qchart = chart.m_View->chart();
    // This deletes the series with their sets and slices. The vectors below still hold pointers to
    // them until they are cleared.
    qchart->removeAllSeries();
    // Taking an axis off a chart hands it back to the caller, unlike removeAllSeries, so it is
    // deleted here; otherwise each rebuild would leak two axes.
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
    // Both bar classes derive from QAbstractBarSeries, so the code that adds, replaces and clears
    // items need not know which of the two it has.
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
    // A starting range that is not empty; SetChartValue fits it to the data later.
    values->setRange(0, 1);
    values->setLabelFormat(QStringLiteral("%g"));
    const bool horizontal = style == STYLE_HORIZONTAL_BAR;
    // The horizontal bar has its values along the bottom and its category at the left; vertical
    // bars have it the other way round. The series and both axes must be in the chart before
    // attachAxis can join them.
    qchart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    qchart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(values);
    chart.m_ValueAxis = values;
}

void CDisplayConversations::BuildCharts()
{
    // Without a table the default style is used. A stored number outside the known styles, such as
    // -1, also falls back to the horizontal bar in the next line.
    const int style = m_Table != nullptr ? m_Table->m_ChartStyle : STYLE_HORIZONTAL_BAR;
    BuildChart(*m_MainChart, style >= STYLE_PIE && style <= STYLE_HORIZONTAL_BAR ? style : STYLE_HORIZONTAL_BAR);
    // Built in the same style whatever the table says: one stacked bar showing each line's share
    // of the total traffic.
    BuildChart(*m_StripChart, STYLE_HORIZONTAL_BAR);
    // The strip is the bar alone.
    for (QAbstractAxis* axis : m_StripChartView->chart()->axes())
        axis->setVisible(false);
}

int CDisplayConversations::AddChartItems(int, int colour)
{
    // Both charts get an item in the same call, so their counts stay equal and the one number
    // returned fits both, even when one is a pie and the other a bar.
    for (Chart* chart : {m_MainChart.get(), m_StripChart.get()}) {
        if (chart->m_Style == STYLE_PIE) {
            // The casts here and below rest on m_Style, which BuildChart sets together with the
            // series.
            auto* series = static_cast<QPieSeries*>(chart->m_Series);
            QPieSlice* slice = series->append(QString(), 0.0);
            slice->setColor(ColourOf(colour));
            chart->m_Slices.push_back(slice);
        } else {
            // Vertical bars: each item is a bar set of its own, side by
            // side; the one-bar style stacks them in group 0.
            auto* set = new QBarSet(QString());
            // The set needs one value from the start, because SetChartValue replaces value 0 and
            // does not append.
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
    // An item of -1 or one from before a rebuild that is past the end is ignored.
    if (item < 0 || item >= chart.Count())
        return;
    double shown = value;
    // In percent mode a value of 30 with a sum of 120 is drawn as 30 / 120 * 100 = 25. A zero sum
    // gives 0 and not a division by zero, and a negative value is drawn as 0 too.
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
        // The axis must reach the end of the longest bar. Stacked values add up: 20, 30 and 10
        // need a top of 60. Side by side the largest counts, so the same values need 30. With
        // nothing to show the top is 1, as an axis from 0 to 0 has no extent.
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
    // Gives the value as drawn, a percentage in percent mode, and 0 for an item that does not
    // exist.
    return item >= 0 && item < chart.Count() ? chart.m_Values[static_cast<std::size_t>(item)] : 0.0;
}

void CDisplayConversations::ClearCharts()
{
    // Unlike BuildChart this keeps the series, the axes and the style and removes just the items.
    // clear() deletes the sets or slices, so the vectors that point at them are emptied in the
    // same pass.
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
}

void CDisplayConversations::ClearContents()
{
    // The data goes first and the list is reset last, so that the model finds no lines when it is
    // read again. The table's rows are left alone: a forced FillList can rebuild everything from
    // them.
    ClearCharts();
    m_Lines.Clear();
    ClearLines();
    UpdateList(true);
}

void CDisplayConversations::ClearLines() {}

void CDisplayConversations::UpdateList(bool reset)
{
    // A reset makes the list drop its selection and current line, so the remembered menu row goes
    // too. The other branch is for passes in which existing lines keep their places.
    if (reset) {
        m_Model->ResetLines();
        m_MenuLine = -1;
    } else {
        m_Model->UpdateLines();
    }
    m_LineCount = ListLineCount();
}

// ---- Lines and texts ---------------------------------------------------------------------

QIcon CDisplayConversations::ColourImage(int n)
{
    // Icons are drawn on first use and then shared by all views of this class. The slot below can
    // be as high as 31, so the array must keep at least 32 places.
    static std::array<QIcon, 2 * kDisplayColourCount> images;
    // Brings any number into 0 to 31, negative ones included: -1 % 32 is -1 in C++, plus 32 gives
    // 31. Slots from kDisplayColourCount up are the marked variants of the same colours.
    const int slot = ((n % 32) + 32) % 32;
    QIcon& icon = images[static_cast<std::size_t>(slot)];
    if (icon.isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QColor colour = ColourOf(slot % kDisplayColourCount);
        if (slot < kDisplayColourCount) {
            painter.fillRect(2, 2, 12, 12, colour);
            // An outline drawn with a one-pixel pen covers one pixel more than its size, so 11
            // here runs along the edge of the 12-pixel square filled above. The 9 and 10 of the
            // marked variant fit in the same way.
            painter.setPen(Qt::black);
            painter.drawRect(2, 2, 11, 11);
        } else {
            // The marked variant: a smaller square with a black corner.
            painter.fillRect(4, 4, 10, 10, colour);
            painter.setPen(Qt::black);
            painter.drawRect(4, 4, 9, 9);
            painter.fillRect(1, 1, 4, 4, Qt::black);
        }
        // Painting has to be finished before the icon takes the pixmap.
        painter.end();
        icon = QIcon(pixmap);
    }
    return icon;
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
    // Runs its setup once. When the document or the table is missing it returns with m_Initialised
    // still false, which makes OnUpdate, resizeEvent and Destroy do nothing; a later call then
    // tries again.
    if (m_Initialised)
        return;
    ui::View::OnInitialUpdate();
    m_Document = GetDisplayDocument();
    if (m_Document == nullptr || !m_Document->IsObjectOpen())
        return;
    m_Table = RequestData(true);
    if (m_Table == nullptr)
        return;
    // Needs m_Table, whose chart style decides the series.
    BuildCharts();
    const int count = std::max(0, GetColumnCount());
    QStringList titles;
    for (int column = 0; column < count; ++column)
        titles << GetColumnTitle(column);
    // The columns must be in the model before the widths are set, since SetColumnWidths skips
    // columns the model lacks.
    m_Model->SetColumns(titles);
    // The current widths are not kept here: the list still has Qt's default widths, which would
    // overwrite the percentages stored in the table.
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
    // There is nothing to divide before the first layout or while a pane is hidden. isVisibleTo
    // asks about the pane's own switch, so this also works while the window itself is not yet on
    // screen.
    if (total <= 0 || !m_Charts->isVisibleTo(this) || !m_List->isVisibleTo(this))
        return;
    // QSplitter keeps the bar 100 pixels below the top and 50 above the
    // bottom (the panes' minimum heights).
    const int top = m_Table->m_BarHeight * total / 100;
    // With a bar height of 40 and a splitter 600 pixels high the charts get 240 and the list the
    // other 360 less the bar itself.
    m_Splitter->setSizes({top, std::max(total - top - kSplitterHeight, 0)});
}

void CDisplayConversations::OnSplitterMoved(int position)
{
    const int total = m_Splitter->height();
    // The reverse of PlaceSplitter: a bar at 240 of 600 pixels is stored as 40. Kept as a
    // percentage, the division survives a change of window size, though rounded down: 245 is
    // stored as 40 too.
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
    // Passing true carries over widths the user has dragged, as percentages, before they are
    // scaled to the new size.
    SetColumnWidths(ClientWidth(), true);
    PlaceSplitter();
}

void CDisplayConversations::showEvent(QShowEvent* event)
{
    ui::View::showEvent(event);
    // Showing a tab is what makes it the active one for the document.
    if (CDisplayDoc* document = GetDisplayDocument())
        document->m_ActivePsTab = GetTabIndex();
}

void CDisplayConversations::OnUpdate(ui::View*, long hint, void*)
{
    // While paused the view ignores every hint, HINT_REFRESH_ALL included.
    if (!m_Initialised || m_Paused)
        return;
    if (hint == HINT_TITLE) {
        // Names are made anew.
        BlankNames();
        FillList(0, true);
        return;
    }
    CDisplayDoc* document = GetDisplayDocument();
    // The explorer item decides which kinds of update this document wants. Without one, host and
    // protocol updates are ignored.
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
    // For the remaining hints the FillList of this class returns without work, as it is neither
    // forced nor a host update; an override may act on them.
    FillList(hint, false);
    // The old request is cancelled and its lines cleared before the new table arrives, and the
    // charts are built after it because their style comes from that table. RequestData may return
    // null, so later code tests m_Table again.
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
    // Cleared first, so that resizes and updates arriving during the teardown, or a second
    // Destroy, find nothing to do.
    m_Initialised = false;
    CancelData(true);
    ClearContents();
    // Puts the list's present widths into the table as percentages. This has to come before the
    // document saves its column widths, or the user's last changes would be missed.
    SaveColumnWidths(m_LastWidth);
    if (CDisplayDoc* document = GetDisplayDocument())
        document->SaveColumnWidths(GetColumnSettingsKind());
}

// ---- Sorting -------------------------------------------------------------------------------

bool& CDisplayConversations::SortAscending() const
{
    // Returned by reference so that SortByColumn can flip it in place; a derived view can return a
    // flag of its own.
    return s_DeviceSortAscending;
}

double CDisplayConversations::SortValue(const ConvLine&, int) const
{
    return 0;
}

void CDisplayConversations::SortByColumn(int column)
{
    if (column < 0 || column >= m_Model->columnCount())
        return;
    bool& ascending = SortAscending();
    // A click on a new column keeps the direction, and a second click on the same one turns it.
    // From ascending: column 2 sorts ascending, column 2 again descending, then column 3
    // descending as well.
    if (column == m_SortColumn)
        ascending = !ascending;
    m_SortColumn = column;
    // A stable sort of the order shown.
    m_Proxy->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The rows have moved, so the old row number would now point at another line.
    m_MenuLine = -1;
}

// ---- Host-conversation lines -----------------------------------------------------------------

std::string CDisplayConversations::NameOf(const HostAddress& host, int nameType, int suffixLength,
                                           bool& marked) const
{
    // Set to true where the wanted kind of name was not found and another stands in; FillList then
    // gives the line the marked icon.
    marked = false;
    std::string name;
    switch (nameType) {
    case NAME_MAC:
        name = MacTextOfHost(host);
        break;
    case NAME_ADDRESS:
        name = AddressTextOfHost(host);
        // Marked when the host has neither an IP nor an IPX address, so a MAC address alone still
        // counts as marked.
        marked = !(host.HasIp() && host.GetIp() != nullptr) && !(host.HasIpx() && host.GetIpx() != nullptr);
        break;
    case NAME_DOMAIN_SUMMARY:
        name = ResolvedNameOfHost(host);
        if (suffixLength > 0 && static_cast<std::size_t>(suffixLength) < name.size())
            name = name.substr(name.size() - static_cast<std::size_t>(suffixLength));
        break;
    case NAME_DEVICE: {
        CDisplayDoc* document = GetDisplayDocument();
        // A device set up in the configuration lends its name; other hosts show their resolved
        // name and are marked.
        const ExplorerInfo* device = document != nullptr ? document->FindConfiguredDevice(&host) : nullptr;
        if (device != nullptr) {
            name = device->GetName();
        } else {
            name = ResolvedNameOfHost(host);
            marked = true;
        }
        break;
    }
    default:
        name = ResolvedNameOfHost(host);
        break;
    }
    name = CleanNetworkName(name);
    // Checked after cleaning, which may leave nothing. The placeholder also matters to FillList,
    // which takes an empty m_Name as "not made yet" and would look the name up again on each pass.
    if (name.empty())
        name = "???";
    return name;
}

int CDisplayConversations::LineIndexOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    // Accepts an index of the list (proxy) or of the model itself. The result is a position in the
    // lines, which differs from the row on screen once the list is sorted.
    const QModelIndex source = index.model() == m_Proxy ? m_Proxy->mapToSource(index) : index;
    if (source.model() != m_Model || source.row() >= ListLineCount())
        return -1;
    return source.row();
}

CDisplayConversations::ConvLine* CDisplayConversations::LineOf(const QModelIndex& index) const
{
    const int line = LineIndexOf(index);
    // The protocol tabs' lines are none of these.
    return line >= 0 && static_cast<std::size_t>(line) < m_Lines.GetCount() ? &m_Lines.GetAt(static_cast<std::size_t>(line))
                                                                              : nullptr;
}

QModelIndex CDisplayConversations::ListIndex(int row) const
{
    // The row counts in the order shown; a row that no longer exists gives an invalid index.
    return row >= 0 && row < m_Proxy->rowCount() ? m_Proxy->index(row, 0) : QModelIndex();
}

void CDisplayConversations::BlankNames()
{
    // An empty name is the sign for FillList to make it again. The names show as blank until then,
    // so callers follow this with a forced FillList.
    for (const std::unique_ptr<ConvLine>& line : m_Lines.GetLines())
        line->m_Name.clear();
    UpdateList(false);
}

QString CDisplayConversations::CellText(const ConvLine&, int) const
{
    return QString();
}

int CDisplayConversations::ListLineCount() const
{
    return static_cast<int>(m_Lines.GetCount());
}

QString CDisplayConversations::ListCellText(int line, int column) const
{
    // The line must be below ListLineCount(); it is a position in m_Lines, not a row on screen.
    const ConvLine& shown = m_Lines.GetAt(static_cast<std::size_t>(line));
    return column == 0 ? QString::fromStdString(shown.m_Name) : CellText(shown, column);
}

double CDisplayConversations::ListSortValue(int line, int column) const
{
    return SortValue(m_Lines.GetAt(static_cast<std::size_t>(line)), column);
}

int CDisplayConversations::ListLineImage(int line) const
{
    return m_Lines.GetAt(static_cast<std::size_t>(line)).m_Image;
}

void CDisplayConversations::FillList(long hint, bool forced)
{
    // Commands and settings pass forced to redraw from the rows already in the table, without
    // waiting for a host update.
    if (!forced && hint != HINT_HOSTS)
        return;
    if (m_Table == nullptr)
        return;
    const int nameType = m_Table->m_NameType;
    ConversationLines::Options options;
    options.m_TrafficType = m_Table->m_TrafficType;
    options.m_NameType = nameType;
    // A view that plots both directions overrides the user's choice of direction for the merge,
    // but the stored setting stays unchanged.
    options.m_TrafficView = PlotsBothDirections() ? VIEW_IN_AND_OUT : m_Table->m_TrafficView;
    options.m_ListsOnlyWhenLarge = ListsOnlyWhenLarge();
    // Brings the table's rows into the lines and reports what changed. The rest of this method
    // acts on that report: charts first, then new lines, values and names, and the list last.
    const ConversationLines::Pass pass = m_Lines.Merge(m_Table->m_Rows, options);
    if (pass.m_Rebuilt) {
        ClearCharts();
        BuildCharts();
    } else if (pass.m_ChartItemsDropped) {
        // The lines stay; their chart items go.
        BuildCharts();
    }
    // Read after the merge, as they are the divisors for this pass's percentages.
    const double currentSum = m_Lines.GetCurrentSum();
    const double totalSum = m_Lines.GetTotalSum();
    const bool percent = m_Table->m_ShowPercent != 0;
    m_CurrentSum = currentSum;
    m_TotalSum = totalSum;
    m_ShowPercent = percent;

    for (std::size_t index = 0; index < m_Lines.GetCount(); ++index) {
        ConvLine& line = m_Lines.GetAt(index);
        // New lines sit at the end, from m_FirstNew on. Their image is set here without a mark,
        // and the name step below may add one. In a chartless pass they get no chart item.
        if (index >= pass.m_FirstNew) {
            line.m_Image = line.m_Colour % kDisplayColourCount;
            if (!pass.m_Chartless)
                line.m_ChartItem = AddChartItems(line.m_Colour, line.m_Colour);
        }
        // A line that got no row in this pass keeps its name and chart values; the code below
        // needs the row to find the host.
        if (!line.m_Matched || line.m_Row == nullptr)
            continue;
        // The main chart follows the traffic measure, 1 meaning totals, while the strip shows
        // totals whatever the setting. Each value goes with the sum of its own kind, or the
        // percentages would not fit together.
        if (line.m_ChartItem >= 0) {
            if (m_Table->m_TrafficMeasure == 1)
                SetChartValue(CHART_MAIN, line.m_ChartItem, line.m_PlottedTotal, totalSum, percent, line.m_Colour);
            else
                SetChartValue(CHART_MAIN, line.m_ChartItem, line.m_PlottedCurrent, currentSum, percent, line.m_Colour);
            SetChartValue(CHART_STRIP, line.m_ChartItem, line.m_PlottedTotal, totalSum, percent, line.m_Colour);
        }
        // Names are looked up once per line and then kept, as the lookup need not be repeated with
        // each reply. BlankNames forces a new one.
        if (line.m_Name.empty()) {
            bool marked = false;
            const int suffix = nameType == NAME_DOMAIN_SUMMARY ? line.m_NameSuffixLength : 0;
            line.m_Name = NameOf(*line.m_Row->GetHost(), nameType, suffix, marked);
            line.m_Image = line.m_Colour % kDisplayColourCount + (marked ? kMarkedImage : 0);
        }
        // The row is the document's: it is not kept past this pass.
        line.m_Row = nullptr;
    }
    // Resets the list just when the lines were rebuilt; otherwise it is updated in place and the
    // selection stays.
    UpdateList(pass.m_Rebuilt);
    update();
}

// ---- Commands ----------------------------------------------------------------------------------

namespace {

// The context menu: popup "View-Conversation1" of the views' context menus.
constexpr unsigned kContextMenuId = 222;
constexpr std::size_t kContextMenuPosition = 9;

// Name types that keep one line per host and between which only the names
// change.
bool IsPerHostName(int nameType)
{
    return nameType == NAME_ADDRESS || nameType == NAME_DOMAIN_DETAIL || nameType == NAME_DEVICE;
}

} // namespace


const CConvData* CDisplayConversations::FindRow(const ConvLine& line) const
{
    if (m_Table == nullptr)
        return nullptr;
    const ConversationRowTable& rows = m_Table->m_Rows;
    // Lines do not hold on to their rows after FillList, so a command looks the row up again by
    // key. The first match is taken, and null means the host has left the table since the line was
    // filled.
    for (std::size_t position = 0; position < rows.GetCount(); ++position) {
        const CConvData* row = rows.GetAt(position);
        if (row->GetHost() != nullptr && KeyOf(*row->GetHost()) == line.m_Key)
            return row;
    }
    return nullptr;
}

CDisplayConversations::ConvLine* CDisplayConversations::CommandLine() const
{
    QModelIndex index;
    // The line the menu was opened on goes before the current line. If that row is gone, ListIndex
    // gives an invalid index and the current line is used.
    if (m_MenuLine >= 0)
        index = ListIndex(m_MenuLine);
    if (!index.isValid())
        index = m_List->currentIndex();
    return LineOf(index);
}

void CDisplayConversations::SetNameType(int nameType)
{
    if (m_Table == nullptr || nameType == m_Table->m_NameType)
        return;
    const int previous = m_Table->m_NameType;
    // Between these types the lines, their colours and their chart items can stay, and just the
    // names are made again. Going to or from NAME_MAC or NAME_DOMAIN_SUMMARY changes which hosts
    // share a line.
    if (IsPerHostName(previous) && IsPerHostName(nameType)) {
        BlankNames();
    } else {
        // To or from a name type that merges lines: the list is made anew.
        ClearContents();
        BuildCharts();
    }
    // Must be set before FillList, which reads the type from the table both for merging and for
    // the names.
    m_Table->m_NameType = nameType;
    FillList(0, true);
}

void CDisplayConversations::OnPause()
{
    // Resuming draws nothing by itself; the view catches up with the next update it receives.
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
    // Switching off the last visible pane switches the other one on: list 1 and graph 0 become
    // list 0 and graph 1.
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
    // Without a line, or when its host is no longer in the table, the command does nothing. The
    // trace, address and device commands below follow the same pattern.
    const CConvData* row = line != nullptr ? FindRow(*line) : nullptr;
    DisplayHost* display = GetHost();
    if (row == nullptr || display == nullptr)
        return;
    // A copy, so the name passed on does not depend on the line outliving the call.
    const std::string name = line->m_Name;
    OpenActiveTestForHost(*display, TextsOfHost(*row->GetHost()), name, name);
}

void CDisplayConversations::OnTrace()
{
    const ConvLine* line = CommandLine();
    const CConvData* row = line != nullptr ? FindRow(*line) : nullptr;
    DisplayHost* display = GetHost();
    if (row == nullptr || display == nullptr)
        return;
    const std::string name = line->m_Name;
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
    const std::string name = line->m_Name;
    const HostTexts host = TextsOfHost(*row->GetHost());
    // Device names must be unique, so a name already taken gets a message and no new device.
    if (FindDeviceNamed(*display, name) != nullptr) {
        ui::MessageBox(kStringNameInUse, ui::MB_OK, ui::MB_ICONNONE, name);
        return;
    }
    std::string address;
    int addressType = CCfgDevice::kAddressNone;
    // One address is chosen in the order IP, IPX, MAC: a host with both an IP and a MAC address is
    // added by its IP. With none of them the address stays empty and the type is kAddressNone.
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
    // Copies the same settings that ApplySettings writes back; a setting added to one has to be
    // added to the other.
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
    // Compared before the table takes the new values. These three belong to the data request,
    // while the other settings change just how the rows at hand are shown.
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
    // Comes after the new chart style is stored, since BuildCharts reads it from the table.
    BuildCharts();
    // The request is made with the new values already in the table, and it may hand back a
    // different table or none.
    if (requestAgain)
        m_Table = RequestData(true);
    // Accepting the dialog also ends a pause.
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
        // Updates the menu's own entries and then its submenus one level down. It is done for each
        // opening, as the checks and enabled states depend on the settings and the line chosen.
        ui::UpdateMenu(*menu, this);
        for (QAction* entry : menu->actions())
            if (entry->menu() != nullptr)
                ui::UpdateMenu(*entry->menu(), this);
    }
    return menu;
}

bool CDisplayConversations::OnCommand(unsigned id)
{
    // The name commands share one table that maps an id to its name type, so they are handled
    // before the switch. True means the command was dealt with here; ids unknown to both go to the
    // base class.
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
    // Stands before each use of m_Table below, so that the && stops the evaluation while the view
    // has no table.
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
        // Whether percentages make sense is up to the view, but the check mark shows the stored
        // setting even while the entry is greyed.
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
