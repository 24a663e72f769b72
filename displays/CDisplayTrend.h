// CDisplayTrend: the " : Trends" tab of a device or network window. It
// names the items of the document's trend elements and shows what its
// TrendSampler makes of them (the items, their lines) as a moving chart with
// a legend below (CTrendTreeCtrl). DeviceTrend names the items of a device's
// trend.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "displays/HostCommands.h"
#include "displays/NameType.h"
#include "displays/TrendSampler.h"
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

class CDisplayTrend : public ui::View, public DisplayViewCommands, private TrendSampler::Client {
    Q_OBJECT
public:
    // The sampler's items and lines, its chart styles and data types.
    using CTrendDataSum = TrendSampler::CTrendDataSum;
    using TrendLine = TrendSampler::TrendLine;
    using ChartStyle = TrendSampler::ChartStyle;
    using enum TrendSampler::ChartStyle;
    using DataType = TrendSampler::DataType;
    using enum TrendSampler::DataType;
    static constexpr int kFallbackMark = TrendSampler::kFallbackMark;
    static constexpr int kClassItemCount = TrendSampler::kClassItemCount;
    static constexpr int kSystemPlotLimit = TrendSampler::kSystemPlotLimit;

    // The splitter bar's height and the room it leaves above and below.
    static constexpr int kSplitterHeight = 10;
    static constexpr int kChartsMinimumHeight = 100;
    static constexpr int kLegendMinimumHeight = 50;

    explicit CDisplayTrend(QWidget* parent = nullptr);
    ~CDisplayTrend() override;

    // The document's trend settings (null before the initial update).
    TrendSettings* GetTrendSettings() const override { return m_Settings; }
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
    std::string GetItemName(int index, int& mark, const TrendElement* element) const override;
    // Number of trend elements.
    virtual int GetElementCount() const;

    // A host's name shortened to its domain: the resolved name (IP, IPX, MAC
    // in that order, else the address text) without its first labels, so
    // that hosts of one domain share one item. A name equal to the host's IP
    // address text stays whole.
    static std::string GetDomainSummaryName(const HostAddress& host);
    // The first resolved name (else address text) in the order IP, IPX, MAC.
    static std::string GetResolvedName(const HostAddress& host);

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

    // "Last ..." with the review period (sample size × update rate).
    std::string GetPeriodCaption() const;
    // Sends the period caption to the document's summary view, if any.
    void PostPeriodCaption();

    // The items, samples and lines this view draws.
    TrendSampler& GetSampler() { return m_Sampler; }
    const TrendSampler& GetSampler() const { return m_Sampler; }
    // The sampler's, as TrendSampler describes them.
    const std::vector<CTrendDataSum*>& GetItems() const { return m_Sampler.GetItems(); }
    CTrendDataSum* FindItem(const std::string& name) const { return m_Sampler.FindItem(name); }
    const CTrendDataSum& GetClassItem(int index) const { return m_Sampler.GetClassItem(index); }
    const std::vector<std::unique_ptr<TrendLine>>& GetLines() const { return m_Sampler.GetLines(); }
    const TrendLine* GetSecondLine() const { return m_Sampler.GetSecondLine(); }
    int GetPlotLimit() const { return m_Sampler.GetPlotLimit(); }
    int GetPlottedCount() const { return m_Sampler.GetPlottedCount(); }
    double GetAxisMaximum() const { return m_Sampler.GetAxisMaximum(); }
    void ApplyMaxPlots() { m_Sampler.ApplyMaxPlots(); }
    void InitClassItems() { m_Sampler.InitClassItems(); }
    void CreateCharts(bool withSecondChart) { m_Sampler.CreateCharts(withSecondChart); }
    int SyncItems(bool prefill, bool quiet) { return m_Sampler.SyncItems(prefill, quiet); }
    void Rebuild() { m_Sampler.Rebuild(); }
    void Replot() { m_Sampler.Replot(); }
    bool TakeTrendUpdate() { return m_Sampler.TakeTrendUpdate(); }
    void ResetItems() { m_Sampler.ResetItems(); }
    // After a monitor reset; with requestAgain the trend is requested anew.
    void Restart(bool requestAgain);

    // --- Commands and settings (CDisplayTrendCommands.cpp) ---
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;
    // The context menu with its entries' states, commands going to this
    // view; shown at the mouse position by contextMenuEvent.
    std::unique_ptr<QMenu> MakeContextMenu();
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
    // The chart follows the sampler's lines: recreated after the lines
    // were, its points replaced after an update.
    void OnLinesChanged() override;
    void OnLinesAdvanced() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Creates the legend below the splitter, its object name on the root;
    // a double click on a data row opens a quick view of its host.
    void CreateLegend(const std::string& objectName);
    // Cancels the trend when the view goes.
    void Destroy();

    TrendSettings* m_Settings = nullptr;
    // The period caption has not reached a summary view yet.
    bool m_CaptionPending = false;
    bool m_Initialised = false;
    bool m_LoadHistory = false;
    bool m_IncludeCurrent = false;

private:
    // TrendSampler::Client: the legend follows the sampler's items.
    void OnItemsCleared() override;
    void OnItemAdded(CTrendDataSum* item) override;
    void OnClassItemMade(CTrendDataSum* item, int index) override;
    void OnItemsReloaded() override;
    void OnItemValuesTaken() override;
    void OnClassValuesTaken() override;
    void OnPlotSelectionChanged() override;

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
    // The items, samples and lines; this view names the items and draws them.
    TrendSampler m_Sampler{*this};
};
