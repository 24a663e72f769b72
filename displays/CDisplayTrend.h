// CDisplayTrend: the " : Trends" tab of a device or network window. It turns
// the document's trend elements into named items, samples them each period
// into a bounded number of points, decides which items get a chart line
// when there are more than the chart may carry, and shows them as a moving
// chart with a legend below (CTrendTreeCtrl). DeviceTrend names the items of
// a device's trend.
//
// User-interface thread only.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

class CDisplayDoc;
class DisplayHost;
class CTrendTreeCtrl;
class HostAddress;
class QSplitter;
class QPrinter;
class QMenu;
class CDlg_DevTrendSettings;
class QChart;
class QChartView;
class QVBoxLayout;
class TrendElement;
struct TrendSettings;
class MonitorDataStatistic;

class CDisplayTrend : public ui::View {
    Q_OBJECT
public:
    // One named item of the trend: the elements that carry its name summed.
    struct CTrendDataSum {
        // Host of the first element that gave the item its name (may be null).
        const HostAddress* m_Host = nullptr;
        std::string m_Name;
        // Line (data group) of the item in the main chart while plotted.
        int m_PlotIndex = 0;
        bool m_Plotted = true;
        // Trend elements that carry this name.
        int m_ElementCount = 1;
        // The current point: its elements' current values summed over the
        // update periods of one point.
        double m_Current = 0;
        // Its elements' totals, recomputed at every update.
        double m_Total = 0;
        // 0, or kFallbackMark when the name is a fallback.
        int m_Mark = 0;
        // Creation number in this view; the line colour is m_ColourIndex mod 16.
        int m_ColourIndex = 0;
    };

    // Added to an item's colour index when its name is a fallback.
    static constexpr int kFallbackMark = 16;
    // The class items under "Packet Size/Type".
    static constexpr int kClassItemCount = 10;
    // The splitter bar's height and the room it leaves above and below.
    static constexpr int kSplitterHeight = 10;
    static constexpr int kChartsMinimumHeight = 100;
    static constexpr int kLegendMinimumHeight = 50;

    explicit CDisplayTrend(QWidget* parent = nullptr);
    ~CDisplayTrend() override;

    // The document's trend settings (null before the initial update).
    TrendSettings* GetTrendSettings() const { return m_Settings; }
    CDisplayDoc* GetDisplayDocument() const;
    // The application the document works for; null without one.
    DisplayHost* GetHost() const;
    // Host of the n-th trend element; null when n is out of range.
    virtual const HostAddress* GetElementHost(int n) const;
    // 0 for a device's trend, 1 for a network interface's.
    virtual int IsNetworkTrend() const { return 0; }
    virtual int GetColumnCount() const { return 4; }
    // The name of the item the element at `index` (or `element`, when given)
    // belongs to; `mark` is set to 0 or kFallbackMark. Empty here: the
    // derived views name their items.
    virtual std::string GetItemName(int index, int& mark, const TrendElement* element) const;
    // Number of trend elements.
    virtual int GetElementCount() const;

    // A host's name shortened to its domain: the resolved name (IP, IPX, MAC
    // in that order, else the address text) without its first labels, so
    // that hosts of one domain share one item. A name equal to the host's IP
    // address text stays whole.
    static std::string GetDomainSummaryName(const HostAddress& host);
    // The first resolved name (else address text) in the order IP, IPX, MAC.
    static std::string GetResolvedName(const HostAddress& host);

    // One line of a chart: its values oldest first (an empty value is NaN)
    // and how it is drawn. It never holds more than its capacity.
    struct TrendLine {
        std::deque<double> m_Values;
        int m_Capacity = 2;
        // Seconds one point stands for.
        int m_SecondsPerPoint = 1;
        int m_Colour = 0;
        int m_Width = 1;
        // Appends a value; the oldest drops out at capacity.
        void Append(double value);
        void AppendEmpty();
        void Prefill(int count);
        // Only empty or zero values.
        bool IsAllZero() const;
    };

    // The chart style ("Trend Chart Style").
    enum ChartStyle : int {
        STYLE_LINE = 0,
        STYLE_BAR = 1,
        STYLE_AREA = 2,
        STYLE_STACKED_AREA = 3,
        STYLE_3D_BAR = 4,
        STYLE_STACKED_BAR = 5,
    };
    // The data type ("Trend Data Type").
    enum DataType : int { DATA_PACKETS = 0, DATA_BYTES = 1, DATA_SIZES = 2, DATA_TOTAL_BROADCAST = 3 };

    // The most lines the main chart carries, and the user's lower limit.
    static constexpr int kSystemPlotLimit = 100;
    // Points of a line and lines of a chart together stay at or below this.
    static constexpr int kMaxChartPoints = 1800;

    // The X label of the point at position p of a line of n points, each
    // standing for s seconds: the point's age, written by the line's span.
    static std::string FormatPointAge(int p, int n, int s);

    // ui::View
    void OnInitialUpdate() override;
    void OnUpdate(ui::View* sender, long hint, void* object) override;
    // The main chart (and the response-time chart, hidden without an active test).
    QChartView* GetChartView() const { return m_ChartView; }
    QChartView* GetSecondChartView() const { return m_SecondChartView; }
    bool IsInitialised() const { return m_Initialised; }
    // The legend below the chart (null before the initial update) and the
    // splitter between them.
    CTrendTreeCtrl* GetLegend() const { return m_Legend; }
    QSplitter* GetSplitter() const { return m_Splitter; }
    // Places the splitter at "Trend Bar Height" percent of the view's height.
    void PlaceSplitter();

    // Items in creation order, the class items, the lines of both charts.
    const std::vector<CTrendDataSum*>& GetItems() const { return m_ItemList; }
    CTrendDataSum* FindItem(const std::string& name) const;
    const CTrendDataSum& GetClassItem(int index) const { return m_ClassItems[static_cast<std::size_t>(index)]; }
    const std::vector<std::unique_ptr<TrendLine>>& GetLines() const { return m_Lines; }
    const TrendLine* GetSecondLine() const { return m_SecondLine.get(); }
    int GetPlotLimit() const { return m_PlotLimit; }
    int GetPlottedCount() const { return m_PlottedCount; }
    // Number of main-chart lines the compression counts.
    int GetSeriesCount() const;
    // The top of the main chart's Y axis, which always starts at 0: the
    // fixed scale of the data type, or with "Auto Scale" a tenth above the
    // highest value drawn (for the stacked styles the highest sum of the
    // lines at one point); 1 while nothing above 0 is drawn.
    double GetAxisMaximum() const;
    // "Last ..." with the review period (sample size × update rate).
    std::string GetPeriodCaption() const;
    // The limit of the main chart's lines: the system limit, lowered by a
    // "Trend Max Plots" between 1 and it; a negative value is stored back as 0.
    void ApplyMaxPlots();
    // Sends the period caption to the document's summary view, if any.
    void PostPeriodCaption();

    // Creates the class items where missing and clears them.
    void InitClassItems();
    // Deletes and recreates the lines of the main chart (and of the
    // response-time chart when asked and the document has an active test).
    void CreateCharts(bool withSecondChart);
    // One line per class item for data types 2 and 3.
    void CreateClassSeries(bool prefill);
    // The item of that name gains the element, or a new item is made (null
    // when the name exists or, quiet, the element has carried nothing).
    CTrendDataSum* AddItem(const std::string& name, TrendElement& element, int mark, bool quiet);
    // Turns the trend elements not yet synced into items; returns how many
    // elements were walked.
    int SyncItems(bool prefill, bool quiet);
    // Takes one update (live) or one stored point (replay, step = point
    // count down to 1); true when the chart has to be rebuilt.
    bool UpdateSamples(bool replay, int step);
    // Keeps the element's sample list at the point count.
    void AdvanceSamples(TrendElement& element);
    // Halves the points of every line when points × lines grow too many;
    // true when a line is left with nothing.
    bool CompressSeries();
    // Every item's total cleared, its current too when the point completed.
    void ClearItemSums(bool pointComplete);
    // The items again, unplotted, then the heaviest plotted (Replot).
    void Rebuild();
    void Replot();
    // New trend data: the samples advance; when there are too many lines or
    // an element fell silent, the items are rebuilt and replotted. True
    // when they were.
    bool TakeTrendUpdate();
    // Plots the items that carried the most (all while within the limit).
    void SelectPlottedItems();
    // After a name-type, isolation or settings change.
    void ResetItems();
    // After a monitor reset; with requestAgain the trend is requested anew.
    void Restart(bool requestAgain);

    // --- Commands and settings (CDisplayTrendCommands.cpp) ---
    // Context-menu command ids.
    enum Command : unsigned {
        ID_ACTIVE_TEST = 157,
        ID_TRACE = 159,
        ID_ADD_DEVICE = 32969,
        ID_ADDRESS_DETAILS = 32970,
        ID_NAME_MAC = 33009,
        ID_NAME_ADDRESS = 33010,
        ID_NAME_DOMAIN_DETAIL = 33011,
        ID_NAME_DEVICE = 33013,
        ID_QUICK_VIEW = 33015,
        ID_NAME_DOMAIN_SUMMARY = 33026,
        ID_PERCENT = 33031,
        ID_SETTINGS = 33039,
        ID_SETTINGS_DEFAULT = 1,
        ID_ISOLATE = 33061,
        ID_STOP_ISOLATE = 33062,
        ID_PAUSE = 33066,
        ID_PRINT = 57607,
    };
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;
    // The context menu with its entries' states, commands going to this
    // view; shown at the mouse position by contextMenuEvent.
    std::unique_ptr<QMenu> MakeContextMenu();
    // The command naming host items by `nameType` (0 MAC, 1 address, 2
    // domain detail, 3 domain summary, 4 configured name; any other value
    // is shown as the address).
    static unsigned NameTypeCommand(int nameType);
    // Names the items anew; every name type but MAC shows one item per host.
    void SetNameType(int nameType);
    // Stores the chart style and redraws the chart in it.
    void SetChartStyle(int style);
    // Real-time updates go on again.
    void ResumeUpdates();
    // Only the selected item is plotted (with one item per host), or the
    // top items again.
    void OnIsolate();
    void OnStopIsolate();
    void OnPause();
    void OnPercent();
    // The settings dialog, filled from the trend settings, run modally and
    // applied when accepted.
    void OnSettings();
    void FillSettingsDialog(CDlg_DevTrendSettings& dialog) const;
    void ApplySettings(const CDlg_DevTrendSettings& dialog);
    // The history flags of the settings dialog, kept while the view lives.
    bool GetLoadHistory() const { return m_LoadHistory; }
    bool GetIncludeCurrent() const { return m_IncludeCurrent; }

    // --- Host commands (CDisplayTrendHostCommands.cpp) ---
    // The legend's selected data item (null for a branch, a class item or
    // no selection) and its host.
    CTrendDataSum* GetSelectedItem() const;
    const HostAddress* GetSelectedHost() const;
    // Opens a quick view of (quickView) or adds a device for the selected host.
    void OpenDeviceForItem(bool quickView);
    void OnActiveTest();
    void OnTrace();
    void OnAddressDetails();

    // --- Printing (CDisplayTrendPrint.cpp) ---
    // The print commands are the view base's; the trend prints once its
    // legend and settings are there.
    bool IsPrintable() const override { return true; }
    bool CanPrint() const override;
    QString GetPrintFailureText() const override;
    // Prints the chart (when "Trend Chart Print" is set) on a page of its
    // own and the legend rows on the pages after it, each page headed with
    // the object's name, its number and the time; false when nothing could
    // be printed (no legend yet, or the printer refused).
    bool PrintTo(QPrinter& printer) override;
    // Legend column widths in percent of `width`, kept in the settings
    // ("Trend Column Count" and the column values); nothing for width < 1.
    void ComputeColumnPercents(int width);
    // Column widths in percent of `width` (integer); when they sum to at
    // most 99 the shortfall is shared out, what is still missing going to
    // the last column, so that they total 100.
    static std::vector<int> ColumnPercents(const std::vector<int>& widths, int width);
    // The pagination of the last PrintTo: legend rows per page and pages.
    int GetPrintRowsPerPage() const { return m_PrintRowsPerPage; }
    int GetPrintPageCount() const { return m_PrintPageCount; }

private:
    int m_PrintRowsPerPage = 0;
    int m_PrintPageCount = 0;
    int m_PrintNextRow = 0;

protected:
    // Deletes every item.
    void ClearItems();
    // Next colour index 0 and the class values cleared.
    void ResetClassItems();
    void AddClassCounts(const TrendElement& element, const MonitorDataStatistic& current,
                        const MonitorDataStatistic& total);
    CTrendDataSum* FindItemForUpdate(int index, const TrendElement& element) const;
    // A new main-chart line in data group `group`.
    TrendLine& MakeLine(std::size_t group, int colour, bool prefill);
    // The chart follows the lines: recreated after the lines were, its
    // points replaced after an update.
    void OnLinesChanged();
    void OnLinesAdvanced();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Creates the legend below the splitter, its object name on the root;
    // a double click on a data row opens a quick view of its host.
    void CreateLegend(const std::string& objectName);
    // Cancels the trend when the view goes.
    void Destroy();

    TrendSettings* m_Settings = nullptr;
    int m_PlotLimit = kSystemPlotLimit;
    int m_PlottedCount = 0;
    int m_SyncedCount = 0;
    int m_NextColourIndex = 0;
    int m_UpdateCounter = 0;
    // The period caption has not reached a summary view yet.
    bool m_CaptionPending = false;
    bool m_Loaded = false;
    bool m_Initialised = false;
    std::map<std::string, std::unique_ptr<CTrendDataSum>> m_ItemMap;
    std::vector<CTrendDataSum*> m_ItemList;
    std::array<CTrendDataSum, kClassItemCount> m_ClassItems;
    bool m_ClassItemsMade = false;
    // Main-chart lines by data group (null: no line in that group).
    std::vector<std::unique_ptr<TrendLine>> m_Lines;
    std::unique_ptr<TrendLine> m_SecondLine;
    bool m_LoadHistory = false;
    bool m_IncludeCurrent = false;

private:
    void BuildMainChart();
    void BuildSecondChart();
    void FitSecondChartScale();
    // New X and Y axes for the chart's series; Y runs from 0 to `yMaximum`.
    void RefreshAxes(QChart& chart, const TrendLine* sample, double yMaximum);
    // The main chart's Y axis set to 0 … GetAxisMaximum().
    void ApplyAxisRange();

    // The splitter moved by the user: its new place is kept in percent.
    void OnSplitterMoved(int position);

    // From the top: the response-time chart and the main chart above the
    // splitter, the legend below it.
    QVBoxLayout* m_Layout = nullptr;
    QSplitter* m_Splitter = nullptr;
    CTrendTreeCtrl* m_Legend = nullptr;
    QChartView* m_ChartView = nullptr;
    QChartView* m_SecondChartView = nullptr;
};
