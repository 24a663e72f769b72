// ProtocolView: the lines, charts, layer commands and sorting of the
// protocol tabs.
#include "displays/ProtocolView.h"

#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <string>

#include "capture/decode/ProtocolTable.h"
#include "displays/CDisplayDoc.h"
#include "displays/DisplayColourTable.h"
#include "displays/ProtocolValues.h"
#include "monitor/MonitorDataStatistic.h"
#include "platform/ui/CommandMenu.h"

namespace {

// The context menu: popup "ViewProtocol1" of the views' context menus.
constexpr unsigned kContextMenuId = 222;
constexpr std::size_t kContextMenuPosition = 11;

// Item data of a line: its protocol-table index, its place in insertion
// order (its colour and chart item), and the values its columns sort by
// (from this role on, one per column).
constexpr int kRowIndexRole = Qt::UserRole + 1;
constexpr int kColourRole = Qt::UserRole + 2;
constexpr int kSortValueRole = Qt::UserRole + 3;

} // namespace

ProtocolView::ProtocolView(bool expand, QWidget* parent) : CDisplayConversations(parent), m_Expand(expand) {}

int ProtocolView::GetColumnSettingsKind() const
{
    return CDisplayDoc::TABLE_PROTOCOL;
}

int ProtocolView::GetLayer() const
{
    return m_Table != nullptr ? m_Table->m_Layer : LAYER_SESSION;
}

int ProtocolView::RowIndexOf(const QTreeWidgetItem& item)
{
    bool ok = false;
    const int index = item.data(0, kRowIndexRole).toInt(&ok);
    return ok ? index : -1;
}

void ProtocolView::SetSortValue(QTreeWidgetItem& item, int column, double value)
{
    item.setData(0, kSortValueRole + column, value);
}

double ProtocolView::CounterValue(const MonitorDataStatistic& statistic, int trafficType)
{
    return trafficType != 0 ? statistic.GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0.0)
                            : statistic.GetPackets(MonitorDataStatistic::EVALUATE_RAW, 0.0);
}

// ---- Request ---------------------------------------------------------------------------------

void ProtocolView::CancelData(bool notifyMonitor)
{
    if (CDisplayDoc* document = GetDisplayDocument())
        document->CancelProtocolConversations(notifyMonitor);
}

DisplayTable* ProtocolView::RequestData(bool forced)
{
    CDisplayDoc* document = GetDisplayDocument();
    return document != nullptr ? document->RequestProtocolConversations(forced, m_Expand) : nullptr;
}

void ProtocolView::Rerequest()
{
    CancelData(true);
    ClearContents();
    // The request resets the document's rows of the old layer.
    if (DisplayTable* table = RequestData(true))
        m_Table = table;
    BuildCharts();
    update();
}

void ProtocolView::SetLayer(int layer)
{
    if (!m_Initialised || m_Table == nullptr || layer < 0 || layer >= LAYER_COUNT || layer == m_Table->m_Layer)
        return;
    m_Table->m_Layer = layer;
    Rerequest();
}

void ProtocolView::OnExpand()
{
    if (!m_Initialised || m_Table == nullptr || m_Table->m_Layer != LAYER_SESSION)
        return;
    m_Expand = !m_Expand;
    Rerequest();
}

// ---- Fill ----------------------------------------------------------------------------------------

void ProtocolView::FillList(long hint, bool forced)
{
    if (!forced && hint != HINT_PROTOCOLS)
        return;
    if (m_Table == nullptr)
        return;
    MarkShownRows(*m_Table);
    const ProtocolValueTable& rows = m_Table->m_ProtocolRows;
    const int trafficType = m_Table->m_TrafficType;
    const int view = m_Table->m_TrafficView;
    const bool percent = m_Table->m_ShowPercent != 0;

    std::vector<int> shown;
    for (std::size_t index = 0; index < rows.GetSize(); ++index)
        if (rows.GetAt(index)->m_FirstFlag)
            shown.push_back(static_cast<int>(index));
    // A line must not stand for a row the table no longer has.
    bool rebuild = shown.size() < static_cast<std::size_t>(m_LineCount);
    for (int line = 0; !rebuild && line < GetList()->topLevelItemCount(); ++line)
        rebuild = RowIndexOf(*GetList()->topLevelItem(line)) >= static_cast<int>(rows.GetSize());
    if (rebuild) {
        ClearContents();
        BuildCharts();
    }

    // The plotted values of a row by the traffic view.
    const auto plotted = [view](const Traffic& traffic, double& current, double& total) {
        if (view == VIEW_OUT_ONLY) {
            current = traffic.m_CurrentOut;
            total = traffic.m_TotalOut;
        } else if (view == VIEW_IN_ONLY) {
            current = traffic.m_CurrentIn;
            total = traffic.m_TotalIn;
        } else {
            current = traffic.m_CurrentIn + traffic.m_CurrentOut;
            total = traffic.m_TotalIn + traffic.m_TotalOut;
        }
    };

    std::vector<Traffic> traffic;
    traffic.reserve(shown.size());
    double currentSum = 0;
    double totalSum = 0;
    for (const int index : shown) {
        traffic.push_back(TrafficOf(*rows.GetAt(static_cast<std::size_t>(index)), trafficType));
        double current = 0;
        double total = 0;
        plotted(traffic.back(), current, total);
        currentSum += current;
        totalSum += total;
    }

    // The lines by row index; a line's chart item is its place in insertion
    // order, which its colour follows.
    std::vector<QTreeWidgetItem*> lineOf(rows.GetSize(), nullptr);
    for (int line = 0; line < GetList()->topLevelItemCount(); ++line) {
        QTreeWidgetItem* item = GetList()->topLevelItem(line);
        const int index = RowIndexOf(*item);
        if (index >= 0 && static_cast<std::size_t>(index) < lineOf.size())
            lineOf[static_cast<std::size_t>(index)] = item;
    }

    for (std::size_t k = 0; k < shown.size(); ++k) {
        const int index = shown[k];
        std::string name;
        GetProtocolTableName(index, name);
        QTreeWidgetItem*& item = lineOf[static_cast<std::size_t>(index)];
        if (item == nullptr) {
            const int colour = m_LineCount;
            item = InsertLine(colour % kDisplayColourCount);
            item->setData(0, kRowIndexRole, index);
            item->setData(0, kColourRole, colour);
            AddChartItems(colour, colour);
        }
        SetCellText(*item, 0, QString::fromStdString(name));
        double current = 0;
        double total = 0;
        plotted(traffic[k], current, total);
        WriteProtocolCells(*item, traffic[k], current, total, currentSum, totalSum, percent);
        const int colour = item->data(0, kColourRole).toInt();
        if (m_Table->m_TrafficMeasure == 1)
            SetChartValue(CHART_MAIN, colour, total, totalSum, percent, colour);
        else
            SetChartValue(CHART_MAIN, colour, current, currentSum, percent, colour);
        SetChartValue(CHART_STRIP, colour, total, totalSum, percent, colour);
    }
    update();
}

// ---- Sorting --------------------------------------------------------------------------------------

int ProtocolView::CompareLines(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) const
{
    if (column > 0) {
        const double x = a.data(0, kSortValueRole + column).toDouble();
        const double y = b.data(0, kSortValueRole + column).toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return a.text(0).compare(b.text(0), Qt::CaseInsensitive);
}

// ---- Context menu and commands ---------------------------------------------------------------------

void ProtocolView::ShowContextMenu(const QPoint& point)
{
    m_MenuPoint = point;
    std::unique_ptr<QMenu> menu = ui::BuildPopup(kContextMenuId, kContextMenuPosition, this, this);
    if (!menu)
        return;
    ui::UpdateMenu(*menu, this);
    menu->exec(mapToGlobal(point));
}

bool ProtocolView::OnCommand(unsigned id)
{
    if (id >= ID_LAYER_PRESENTATION && id <= ID_LAYER_DATA_LINK) {
        SetLayer(static_cast<int>(id - ID_LAYER_PRESENTATION));
        return true;
    }
    if (id == ID_EXPAND) {
        OnExpand();
        return true;
    }
    return CDisplayConversations::OnCommand(id);
}

bool ProtocolView::OnUpdateCommand(ui::CmdUI& ui)
{
    const unsigned id = ui.GetId();
    const bool ready = m_Initialised && m_Table != nullptr;
    if (id >= ID_LAYER_PRESENTATION && id <= ID_LAYER_DATA_LINK) {
        ui.Enable(ready);
        ui.SetRadio(ready && m_Table->m_Layer == static_cast<int>(id - ID_LAYER_PRESENTATION));
        return true;
    }
    if (id == ID_EXPAND) {
        ui.Enable(ready && m_Table->m_Layer == LAYER_SESSION);
        ui.SetCheck(m_Expand ? 1 : 0);
        return true;
    }
    return CDisplayConversations::OnUpdateCommand(ui);
}
