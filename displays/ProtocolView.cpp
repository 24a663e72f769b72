// ProtocolView: the lines, charts, layer commands and sorting of the
// protocol tabs.
#include "displays/ProtocolView.h"

#include <QMenu>
#include <QModelIndex>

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

} // namespace

// The expand switch has no setter; it starts as the tab passes it and after that only OnExpand
// flips it. RequestData hands it to the document with each request.
ProtocolView::ProtocolView(bool expand, QWidget* parent) : CDisplayConversations(parent), m_Expand(expand) {}

int ProtocolView::GetColumnSettingsKind() const
{
    return CDisplayDoc::TABLE_PROTOCOL;
}

int ProtocolView::GetLayer() const
{
    return m_Table != nullptr ? m_Table->m_Layer : LAYER_SESSION;
}

int ProtocolView::RowIndexOf(const QModelIndex& index) const
{
    const int line = LineIndexOf(index);
    return line >= 0 ? m_ProtocolLines[static_cast<std::size_t>(line)].m_RowIndex : -1;
}

// ---- Lines ---------------------------------------------------------------------------------

int ProtocolView::ListLineCount() const
{
    return static_cast<int>(m_ProtocolLines.size());
}

QString ProtocolView::ListCellText(int line, int column) const
{
    // The line is not range-checked: callers must keep it within 0 and ListLineCount() - 1. Only
    // the name column is answered here; the derived tab formats the others.
    const ProtocolLine& shown = m_ProtocolLines[static_cast<std::size_t>(line)];
    return column == 0 ? QString::fromStdString(shown.m_Name) : ProtocolCellText(shown, column);
}

double ProtocolView::ListSortValue(int line, int column) const
{
    return ProtocolSortValue(m_ProtocolLines[static_cast<std::size_t>(line)], column);
}

int ProtocolView::ListLineImage(int line) const
{
    // m_Colour grows with each line, so it is wrapped to the palette; lines kDisplayColourCount
    // apart share an image.
    return m_ProtocolLines[static_cast<std::size_t>(line)].m_Colour % kDisplayColourCount;
}

void ProtocolView::ClearLines()
{
    // Both go together: m_LineOfRow holds places in m_ProtocolLines, and an entry left behind
    // would make FillList index a line that is gone.
    m_ProtocolLines.clear();
    m_LineOfRow.clear();
}

void ProtocolView::BlankNames()
{
    // Only the texts go; lines, rows and colours stay, and the next FillList pass looks up the
    // name of each shown row again.
    for (ProtocolLine& line : m_ProtocolLines)
        line.m_Name.clear();
    UpdateList(false);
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

// Cancelling comes first, then clearing, so that the new request starts from an empty list. When
// no table comes back, m_Table keeps the one it had.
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
    // The layer lives in the table, so there is nothing to change before the first request has
    // supplied one. The same layer again must not restart the request and lose the lines.
    if (!m_Initialised || m_Table == nullptr || layer < 0 || layer >= LAYER_COUNT || layer == m_Table->m_Layer)
        return;
    // RequestData passes no layer, so the new one has to be in the table before Rerequest runs.
    m_Table->m_Layer = layer;
    Rerequest();
}

void ProtocolView::OnExpand()
{
    if (!m_Initialised || m_Table == nullptr || m_Table->m_Layer != LAYER_SESSION)
        return;
    // Flipped before Rerequest, because RequestData reads the switch when it asks.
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
    // The derived tab sets the flags first, since m_FirstFlag alone decides below which rows are
    // listed.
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
    bool rebuild = shown.size() < m_ProtocolLines.size();
    for (std::size_t line = 0; !rebuild && line < m_ProtocolLines.size(); ++line)
        rebuild = m_ProtocolLines[line].m_RowIndex >= static_cast<int>(rows.GetSize());
    // Five lines against four shown rows force a fresh start, and the colours are then given out
    // anew. A pass that only adds rows keeps the lines and their colours.
    if (rebuild) {
        ClearContents();
        BuildCharts();
    }

    // Two passes are needed: each line is charted against the sums over all shown rows, so the
    // sums must be complete before the first line is written. traffic[k] belongs to shown[k] and
    // is reused in the second pass.
    std::vector<Traffic> traffic;
    traffic.reserve(shown.size());
    double currentSum = 0;
    double totalSum = 0;
    for (const int index : shown) {
        traffic.push_back(TrafficOf(*rows.GetAt(static_cast<std::size_t>(index)), trafficType));
        double current = 0;
        double total = 0;
        ConversationLines::Plot(traffic.back().m_CurrentIn, traffic.back().m_CurrentOut, traffic.back().m_TotalIn,
                                traffic.back().m_TotalOut, view, current, total);
        currentSum += current;
        totalSum += total;
    }

    // The lines by row index; a line's chart item is its place in insertion
    // order, which its colour follows.
    m_LineOfRow.resize(rows.GetSize(), -1);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const int index = shown[k];
        int& lineIndex = m_LineOfRow[static_cast<std::size_t>(index)];
        if (lineIndex < 0) {
            lineIndex = static_cast<int>(m_ProtocolLines.size());
            ProtocolLine made;
            made.m_RowIndex = index;
            made.m_Colour = lineIndex;
            m_ProtocolLines.push_back(made);
            AddChartItems(made.m_Colour, made.m_Colour);
        }
        ProtocolLine& line = m_ProtocolLines[static_cast<std::size_t>(lineIndex)];
        line.m_Name.clear();
        GetProtocolTableName(index, line.m_Name);
        line.m_Traffic = traffic[k];
        ConversationLines::Plot(line.m_Traffic.m_CurrentIn, line.m_Traffic.m_CurrentOut, line.m_Traffic.m_TotalIn,
                                line.m_Traffic.m_TotalOut, view, line.m_PlottedCurrent, line.m_PlottedTotal);
        // ProtocolCellText and ProtocolSortValue receive nothing but the line, so the sums and the
        // percent switch travel with it.
        line.m_CurrentSum = currentSum;
        line.m_TotalSum = totalSum;
        line.m_Percent = percent;
        const int colour = line.m_Colour;
        // Measure 1 charts the totals against totalSum, other values the current traffic against
        // currentSum. The strip chart takes the totals in both cases.
        if (m_Table->m_TrafficMeasure == 1)
            SetChartValue(CHART_MAIN, colour, line.m_PlottedTotal, totalSum, percent, colour);
        else
            SetChartValue(CHART_MAIN, colour, line.m_PlottedCurrent, currentSum, percent, colour);
        SetChartValue(CHART_STRIP, colour, line.m_PlottedTotal, totalSum, percent, colour);
    }
    UpdateList(rebuild);
    update();
}

// ---- Context menu and commands ---------------------------------------------------------------------

void ProtocolView::ShowContextMenu(const QPoint& point)
{
    m_MenuPoint = point;
    std::unique_ptr<QMenu> menu = ui::BuildPopup(kContextMenuId, kContextMenuPosition, this, this);
    if (!menu)
        return;
    // The entries get their states before exec, which does not return until the menu closes.
    ui::UpdateMenu(*menu, this);
    menu->exec(mapToGlobal(point));
}

bool ProtocolView::OnCommand(unsigned id)
{
    if (id >= ID_LAYER_PRESENTATION && id <= ID_LAYER_DATA_LINK) {
        // The ids run in layer order, so the offset is the layer: 33043 - 33041 = 2,
        // LAYER_TRANSPORT. The command counts as handled even when SetLayer ignores it.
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
    // The check for a table must come first in the conditions below, which read the layer through
    // m_Table.
    const bool ready = m_Initialised && m_Table != nullptr;
    if (id >= ID_LAYER_PRESENTATION && id <= ID_LAYER_DATA_LINK) {
        ui.Enable(ready);
        ui.SetRadio(ready && m_Table->m_Layer == static_cast<int>(id - ID_LAYER_PRESENTATION));
        return true;
    }
    if (id == ID_EXPAND) {
        ui.Enable(ready && m_Table->m_Layer == LAYER_SESSION);
        // The check mark shows the switch even while the entry is disabled at another layer.
        ui.SetCheck(m_Expand ? 1 : 0);
        return true;
    }
    return CDisplayConversations::OnUpdateCommand(ui);
}
