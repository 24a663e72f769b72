// CDisplayConversations: the base of the conversation and protocol tabs of
// the device and network windows. Three panes, top to bottom: a one-line
// strip chart of the shares (47 pixels), the main chart (pie, vertical bars
// or one horizontal stacked bar, by the table's chart style) and a
// report-style list, one line per partner host (conversation tabs) or per
// protocol (protocol tabs). A splitter bar sits between the charts and the
// list; its place is kept in percent of the view's height.
//
// The view owns no traffic data: it asks its document for a standing
// request (RequestData), and on every document update it rereads the
// document's rows and refreshes list and charts (FillList). This class
// fills the lines of host conversations (DeviceConversation,
// NetworkConversation); the protocol tabs replace FillList.
//
// Lines of host conversations are merged from the rows by ConversationLines
// (keyed by the partner's addresses, never by a pointer to a document row);
// this class names them, shows them and plots them. The list is a QTreeView
// on a ConversationListModel over the lines, sorted by a proxy model.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QPoint>
#include <QString>

#include "displays/ConversationLines.h"
#include "displays/HostCommands.h"
#include "displays/NameType.h"
#include "foundation/Timestamp.h"
#include "platform/ui/View.h"

class CConvData;
class CDlg_DevConvSettings;
class CDisplayDoc;
class DisplayHost;
class HostAddress;
class QBarSet;
class ConversationListModel;
class QChartView;
class QMenu;
class QModelIndex;
class QPieSlice;
class QPrinter;
class QSortFilterProxyModel;
class QSplitter;
class QTreeView;
class QVBoxLayout;
struct DisplayTable;

class CDisplayConversations : public ui::View, public DisplayViewCommands {
    Q_OBJECT
public:
    // The splitter bar's height, the strip chart's height, and the room the
    // bar leaves above and below.
    static constexpr int kSplitterHeight = 10;
    static constexpr int kStripChartHeight = 47;
    static constexpr int kChartsMinimumHeight = 100;
    static constexpr int kListMinimumHeight = 50;
    // Room left of the list's columns (its border and the image).
    static constexpr int kColumnMargin = 30;
    // Added to a line's image for the marked variant of its colour.
    static constexpr int kMarkedImage = 16;
    // More host rows than this: the charts carry no items (and the device
    // tab lists its rows anew every pass).
    static constexpr int kMaxChartRows = ConversationLines::kMaxChartRows;

    // The table's chart style ("... Chart Style").
    enum ChartStyle : int { STYLE_PIE = 0, STYLE_VERTICAL_BARS = 1, STYLE_HORIZONTAL_BAR = 2 };
    // The two charts.
    enum ChartKind : int { CHART_MAIN = 0, CHART_STRIP = 1 };
    // The traffic view ("... Traffic View"): the direction plotted.
    using TrafficView = ConversationLines::TrafficView;
    static constexpr TrafficView VIEW_IN_AND_OUT = ConversationLines::VIEW_IN_AND_OUT;
    static constexpr TrafficView VIEW_OUT_ONLY = ConversationLines::VIEW_OUT_ONLY;
    static constexpr TrafficView VIEW_IN_ONLY = ConversationLines::VIEW_IN_ONLY;

    // Command ids of the context menu and of the main frame's buttons.
    // The list and graphics switches of the conversation buttons.
    enum ViewCommand : unsigned {
        ID_VIEW_LIST = 33067,
        ID_VIEW_GRAPH = 33068,
    };

    // One list line.
    using ConvLine = ::ConvLine;

    explicit CDisplayConversations(QWidget* parent = nullptr);
    // A subclass calls Destroy() from its destructor, while its CancelData
    // still runs.
    ~CDisplayConversations() override;

    CDisplayDoc* GetDisplayDocument() const;
    // The application the document works for; null without one.
    DisplayHost* GetHost() const;
    // The document's host or protocol table (null before the initial update).
    DisplayTable* GetTable() const { return m_Table; }
    bool IsInitialised() const { return m_Initialised; }
    QTreeView* GetList() const { return m_List; }
    // The list's model (lines in insertion order) and the sorting proxy
    // the list shows.
    ConversationListModel* GetListModel() const { return m_Model; }
    QSortFilterProxyModel* GetListProxy() const { return m_Proxy; }
    QChartView* GetMainChartView() const { return m_MainChartView; }
    QChartView* GetStripChartView() const { return m_StripChartView; }
    QSplitter* GetSplitter() const { return m_Splitter; }
    // Lines inserted since the last clear.
    int GetLineCount() const { return m_LineCount; }
    // Items of a chart, and an item's plotted value (0 for none).
    int GetChartItemCount(ChartKind chart) const;
    double GetChartItemValue(ChartKind chart, int item) const;
    // The width (client width - 30) the column widths were last set for.
    int GetLastWidth() const { return m_LastWidth; }
    bool IsPaused() const { return m_Paused; }
    int GetSortColumn() const { return m_SortColumn; }

    // ---- The operations the tabs give, in this order ----------------------------------
    // Whether "Percent" may be chosen; true for every tab.
    virtual bool CanShowPercent() const { return true; }
    // The right-click menu at `point` (view coordinates).
    virtual void ShowContextMenu(const QPoint& point);
    // The column table of CDisplayDoc::SaveColumnWidths: 1 conversations,
    // 2 protocols.
    virtual int GetColumnSettingsKind() const;
    // Column widths from the table's percentages for a client `width`;
    // with keepCurrent the present widths are kept as percentages first.
    // Nothing unless width - 30 leaves room.
    virtual void SetColumnWidths(int width, bool keepCurrent);
    virtual int GetColumnCount() const { return 0; }
    virtual QString GetColumnTitle(int index) const;
    // The update step: the lines and chart items from the document's rows.
    virtual void FillList(long hint, bool forced);
    // Cancels (with notifyMonitor: tells the monitor) the tab's request.
    virtual void CancelData(bool notifyMonitor);
    // Posts the tab's request; the document's table, or null.
    virtual DisplayTable* RequestData(bool forced);

    // ---- Shared steps --------------------------------------------------------------
    // Every chart item and every list line removed; line count 0.
    void ClearContents();
    // When initialised: cancels the request (telling the monitor), empties
    // the charts and the list and keeps the column widths in the document.
    void Destroy();
    // New charts by the table's chart style (the strip chart always one
    // horizontal stacked bar); their items go.
    void BuildCharts();
    // Sets chart item `item`: with percent its value is value / sum * 100
    // (0 unless both are above 0), else the value; its colour is palette
    // entry `colour`.
    void SetChartValue(ChartKind chart, int item, double value, double sum, bool percent, int colour);
    // One item more in each chart for a new line: in the main chart a group
    // of its own (`group`) except for the one-bar style; in the strip chart
    // group 0. Returns the item's index in the main chart.
    int AddChartItems(int group, int colour);
    // The list's model after the lines changed: with reset the lines were
    // made anew, else new lines are at the end and the others changed.
    void UpdateList(bool reset);
    // Square of palette colour n % 16; n >= 16 the marked variant.
    static QIcon ColourImage(int n);
    // "%9.9g (%.0f%%)" of value and its share of sum with percent, else
    // "%9.9g".
    static QString FormatValue(double value, double sum, bool percent);
    // Time as "%b %d, %H:%M:%S"; "n/a" for a null time when asked.
    static QString FormatTime(const Timestamp& time, bool nullAsNotAvailable);
    // Keeps the present pixel widths as percentages of `usable`.
    void SaveColumnWidths(int usable);

    // ---- Update, sorting, switches -----------------------------------------------------
    void OnInitialUpdate() override;
    // Hints 1 (hosts), 2 (protocols), 4 (title), 8 (everything).
    void OnUpdate(ui::View* sender, long hint, void* object) override;
    // Sorts by `column`; the same column again reverses the direction.
    // Column 0 sorts by text without regard to case, the others by value.
    void SortByColumn(int column);
    // The value a conversation column past 0 sorts by (time columns: the
    // time's ticks).
    virtual double SortValue(const ConvLine& line, int column) const;
    // A conversation line's cell past the first, from the line's sums and
    // the sums of the last pass.
    virtual QString CellText(const ConvLine& line, int column) const;

    // ---- What the list's model reads, by line index in insertion order -------------------
    virtual int ListLineCount() const;
    virtual QString ListCellText(int line, int column) const;
    virtual double ListSortValue(int line, int column) const;
    // The line's image (0-31).
    virtual int ListLineImage(int line) const;
    // Over 100 rows the list is cleared each pass (device conversations).
    virtual bool ListsOnlyWhenLarge() const { return false; }
    // Whether the charts plot both directions whatever the traffic view.
    virtual bool PlotsBothDirections() const { return false; }
    // The sort direction flag this tab shares with its kind.
    virtual bool& SortAscending() const;
    // The help topic of the tab.
    virtual int GetHelpTopic() const { return 0; }
    void OnPause();
    void OnPercent();
    void OnViewList();
    void OnViewGraph();
    // Applies the list and graph switches to the panes.
    void ApplyPaneSwitches();
    // Places the splitter bar at the table's bar height.
    void PlaceSplitter();
    // The menu line (-1 for none) of the last right-click.
    int GetMenuLine() const { return m_MenuLine; }

    // ---- Host-conversation lines ---------------------------------------------------------
    // Lines in insertion order.
    const std::vector<std::unique_ptr<ConvLine>>& GetLines() const { return m_Lines.GetLines(); }
    // The line of a list index, of the list's proxy or of its model (null
    // for none).
    ConvLine* LineOf(const QModelIndex& index) const;
    // The line index in insertion order of a list index, of the proxy or of
    // the model (-1 for none).
    int LineIndexOf(const QModelIndex& index) const;
    // The list index (of the proxy, column 0) of the line at `row` in the
    // order shown; invalid past the end.
    QModelIndex ListIndex(int row) const;
    // The partner key of a host: its MAC, IP and IPX texts.
    static std::string KeyOf(const HostAddress& host) { return ConversationLines::KeyOf(host); }
    // The name of a host under a name type (device names through the
    // document); `marked` tells whether the image takes the marked variant.
    // Control characters are dropped; empty gives "???".
    std::string NameOf(const HostAddress& host, int nameType, int suffixLength, bool& marked) const;
    // The part of a name after its second dot from the right; empty when it
    // has fewer than two dots.
    static std::string DomainPart(const std::string& name) { return ConversationLines::DomainPart(name); }
    void SetNameType(int nameType);

    // ---- Host commands on the menu line (else the selected line) --------------------------
    void OnActiveTest();
    void OnTrace();
    void OnAddressDetails();
    void OpenDeviceForLine(bool quickView);
    // The settings dialog, filled from the table, run modally and applied
    // when accepted.
    void OnSettings();
    void FillSettingsDialog(CDlg_DevConvSettings& dialog) const;
    // The dialog's values into the table; a changed rate, time-out or item
    // count posts the request anew. Lines and charts start again, unpaused.
    void ApplySettings(const CDlg_DevConvSettings& dialog);
    // The context menu with its entries' states.
    std::unique_ptr<QMenu> MakeContextMenu();

    // ---- Printing (CDisplayConversationsPrint.cpp) ----------------------------------------
    // The print commands are the view base's; the list prints once the
    // view has its table.
    bool IsPrintable() const override { return true; }
    bool CanPrint() const override;
    QString GetPrintFailureText() const override;
    // The list's lines under a heading and the column titles, as many pages
    // as they need; false when nothing could be printed.
    bool PrintTo(QPrinter& printer) override;
    int GetPrintLinesPerPage() const { return m_PrintLinesPerPage; }
    int GetPrintPageCount() const { return m_PrintPageCount; }

    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;

    // The shared direction of the device conversation and protocol tabs.
    static bool s_DeviceSortAscending;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // F1: the tab's help topic.
    void keyPressEvent(QKeyEvent* event) override;
    // The tab's index in the document's m_ActivePsTab: 2 conversations, 3 protocols.
    virtual int GetTabIndex() const { return 2; }
    // The line the host commands act on: the menu line, else the selected one.
    ConvLine* CommandLine() const;
    // The document's row of the line's partner (null when it has left).
    const CConvData* FindRow(const ConvLine& line) const;
    // Blanks every line's first column.
    virtual void BlankNames();
    // Empties the lines a tab keeps besides the host-conversation lines.
    virtual void ClearLines();
    // The client width the list's columns are measured in.
    int ClientWidth() const;

    CDisplayDoc* m_Document = nullptr;
    DisplayTable* m_Table = nullptr;
    bool m_Initialised = false;
    bool m_Paused = false;
    int m_LineCount = 0;
    int m_LastWidth = 0;
    int m_MenuLine = -1;
    QPoint m_MenuPoint;
    int m_SortColumn = -1;
    ConversationLines m_Lines;
    // The sums and the percent switch of the last pass, which the cells show.
    double m_CurrentSum = 0;
    double m_TotalSum = 0;
    bool m_ShowPercent = false;
    int m_PrintLinesPerPage = 0;
    int m_PrintPageCount = 0;

private:
    struct Chart;
    // Every chart item removed.
    void ClearCharts();
    void BuildChart(Chart& chart, int style);
    void OnSplitterMoved(int position);

    QVBoxLayout* m_Layout = nullptr;
    QSplitter* m_Splitter = nullptr;
    QWidget* m_Charts = nullptr;
    QChartView* m_StripChartView = nullptr;
    QChartView* m_MainChartView = nullptr;
    QTreeView* m_List = nullptr;
    ConversationListModel* m_Model = nullptr;
    QSortFilterProxyModel* m_Proxy = nullptr;
    std::unique_ptr<Chart> m_MainChart;
    std::unique_ptr<Chart> m_StripChart;
};
