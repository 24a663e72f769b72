// ProtocolView: what the " : Protocols" tabs of the device and network
// windows share. Each line is one protocol of one layer of the protocol
// stack (a row of the document's protocol table, by its protocol-table
// index), with the traffic in that protocol. The layer is chosen from the
// context menu; at the session layer "Expand" asks for the session protocol
// itself rather than the reference session.
//
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "displays/CDisplayConversations.h"

class MonitorDataStatistic;
struct PROT_VALUES;

class ProtocolView : public CDisplayConversations {
    Q_OBJECT
public:
    // The layers ("... Layer" of the protocol table; not stored).
    enum Layer : int {
        LAYER_PRESENTATION = 0,
        LAYER_SESSION = 1,
        LAYER_TRANSPORT = 2,
        LAYER_NETWORK = 3,
        LAYER_DATA_LINK = 4,
        LAYER_COUNT = 5,
    };
    // Command ids of the layer entries (in layer order) and of "Expand".
    enum ProtocolCommand : unsigned {
        ID_LAYER_PRESENTATION = 33041,
        ID_LAYER_SESSION = 33042,
        ID_LAYER_TRANSPORT = 33043,
        ID_LAYER_NETWORK = 33044,
        ID_LAYER_DATA_LINK = 33045,
        ID_EXPAND = 33046,
    };

    // One protocol's traffic in the table's counter.
    struct Traffic {
        double m_CurrentIn = 0;
        double m_CurrentOut = 0;
        double m_TotalIn = 0;
        double m_TotalOut = 0;
    };

    // One list line: a protocol row of the table as last shown.
    struct ProtocolLine {
        // The protocol-table index the line stands for.
        int m_RowIndex = -1;
        // Palette entry and chart item: the line's place in insertion order.
        int m_Colour = 0;
        std::string m_Name;
        Traffic m_Traffic;
        // The values plotted under the traffic view.
        double m_PlottedCurrent = 0;
        double m_PlottedTotal = 0;
        // The sums and percent switch of the pass that last wrote the line.
        double m_CurrentSum = 0;
        double m_TotalSum = 0;
        bool m_Percent = false;
    };

    explicit ProtocolView(bool expand, QWidget* parent = nullptr);

    bool IsExpanded() const { return m_Expand; }
    // The layer shown (the session layer before the first request).
    int GetLayer() const;
    // Another layer: the request is cancelled and posted anew for it, the
    // list and charts start empty. The current layer again does nothing.
    void SetLayer(int layer);
    // Toggles "Expand" (only at the session layer) and asks anew.
    void OnExpand();
    // The protocol-table index a list index (of the proxy or the model)
    // stands for (-1 for none).
    int RowIndexOf(const QModelIndex& index) const;
    // Lines in insertion order.
    const std::vector<ProtocolLine>& GetProtocolLines() const { return m_ProtocolLines; }

    // ---- CDisplayConversations ---------------------------------------------------------
    void ShowContextMenu(const QPoint& point) override;
    int GetColumnSettingsKind() const override;
    void FillList(long hint, bool forced) override;
    void CancelData(bool notifyMonitor) override;
    DisplayTable* RequestData(bool forced) override;
    int ListLineCount() const override;
    QString ListCellText(int line, int column) const override;
    double ListSortValue(int line, int column) const override;
    int ListLineImage(int line) const override;
    bool& SortAscending() const override { return m_SortAscending; }
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;

protected:
    int GetTabIndex() const override { return 3; }
    // Makes the rows' flags say which rows are shown (the first flag).
    virtual void MarkShownRows(DisplayTable&) {}
    // A row's traffic in and out, in the table's counter.
    virtual Traffic TrafficOf(const PROT_VALUES& row, int trafficType) const = 0;
    // A line's cell past the name, and the value its column sorts by.
    virtual QString ProtocolCellText(const ProtocolLine& line, int column) const = 0;
    virtual double ProtocolSortValue(const ProtocolLine& line, int column) const = 0;
    void ClearLines() override;
    void BlankNames() override;
    // The value of a counter: bytes or packets.
    static double CounterValue(const MonitorDataStatistic& statistic, int trafficType);

private:
    // Cancels, clears, asks anew and rebuilds the charts.
    void Rerequest();

    bool m_Expand;
    std::vector<ProtocolLine> m_ProtocolLines;
    // The line of each protocol-table index (-1: none); kept between passes.
    std::vector<int> m_LineOfRow;
    // Ascending at creation; each tab keeps its own.
    mutable bool m_SortAscending = true;
};
