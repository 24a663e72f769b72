// CDisplaySummary: the " : Summary" tab of a device or network display
// window. Its upper third holds three horizontal bar charts (packets per
// second, bytes per second, bandwidth use in percent), each with four bars:
// the current sample and the 5-minute, 1-hour and 8-hour windows, with the
// chart's title and range on its left and the bars' names on its right.
// Below them the summary tree shows the same values as text with the top
// hosts and protocols. The view asks its document for the summary and
// redraws from the document's summary rows and trend elements.
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QString>

#include <array>

#include "platform/ui/View.h"

class QTabWidget;
class CDisplayDoc;
class CSummaryTreeCtrl;
class QChartView;
class QFont;
class QPrinter;
class SummaryRow;
class SummaryRowList;
struct TrendSettings;

class CDisplaySummary : public ui::View {
    Q_OBJECT
public:
    // The three charts, top to bottom.
    enum Chart : int { CHART_PACKETS = 0, CHART_BYTES = 1, CHART_BANDWIDTH = 2 };
    // The bars of a chart: the current sample, then the windows.
    enum Bar : int { BAR_CURRENT = 0, BAR_5_MIN = 1, BAR_1_HOUR = 2, BAR_8_HOUR = 3 };
    // The texts beside a chart: title and range on its left, the bars'
    // names on its right (top to bottom).
    enum SideText : int {
        TEXT_TITLE = 0,
        TEXT_RANGE = 1,
        TEXT_8_HOUR = 2,
        TEXT_1_HOUR = 3,
        TEXT_5_MIN = 4,
        TEXT_UPDATE_RATE = 5,
    };
    static constexpr int kChartCount = 3;
    static constexpr int kBarCount = 4;
    static constexpr int kSideTextCount = 6;
    // The windows' lengths in seconds (bars 1 to 3).
    static constexpr std::array<double, 3> kWindowSeconds = {300.0, 3'600.0, 28'800.0};

    explicit CDisplaySummary(QWidget* parent = nullptr);
    // Destroy.
    ~CDisplaySummary() override;

    // ---- ui::View --------------------------------------------------------------
    // Once: stops when CheckObject is false; registers as the document's
    // summary view, makes the tree, asks for the summary and makes the
    // charts.
    void OnInitialUpdate() override;
    // The hints of the display document (HINT_TREND ... HINT_REFRESH_ALL).
    void OnUpdate(ui::View* sender, long hint, void* object) override;

    // ---- Overridable ----------------------------------------------------------------
    // Binds the frame to the document; true when the document shows a
    // configured object, else the device window's other tabs are disabled.
    virtual bool CheckObject();
    // The bars from the document's trend elements and the summary row.
    virtual void UpdateCharts(const SummaryRow* row);
    // The tree's root text: the item's display title.
    virtual void UpdateTitle(const SummaryRow* row);

    // ---- Reading the view (tests, printing) ---------------------------------------
    bool IsInitialised() const { return m_Initialised; }
    CDisplayDoc* GetDisplayDocument() const;
    CSummaryTreeCtrl* GetTree() const { return m_Tree; }
    QChartView* GetChartView(int chart) const;
    // The value of a bar as the chart holds it; 0 for an empty bar and
    // for a chart or bar out of range.
    double GetBarValue(int chart, int bar) const;
    // The text beside a chart, as it is drawn.
    QString GetSideText(int chart, int which) const;
    // The top of a chart's scale, which starts at 0: the trend's packet or
    // byte scale (at least 1), or 100 percent of the bandwidth. The range
    // beside the chart shows it.
    int GetScaleMaximum(int chart) const;
    // The caption kept until the tree exists.
    const QString& GetKeptCaption() const { return m_KeptCaption; }

    // The print command.
    static constexpr unsigned ID_PRINT = 57607;

    // The print commands are the view base's; the tree prints once the view
    // shows it.
    bool IsPrintable() const override { return true; }
    bool CanPrint() const override { return m_Initialised; }
    QString GetPrintFailureText() const override;
    // Prints the header and the tree's rows onto one page; false when the
    // view has nothing to print or the printer cannot be opened.
    bool PrintTo(QPrinter& printer) override;

public Q_SLOTS:
    // The trend view's period caption: into the tree's current-sample row,
    // or kept until the tree exists.
    void OnSummaryText(const QString& text);

protected:
    // CheckObject of a window of the frame class `Frame` (which has
    // BindDocument and GetTabWindow): binds the frame to the document; true
    // when the document shows a configured object, else the tabs from
    // `firstDisabled` to `lastDisabled` (those there are) are disabled.
    template <class Frame>
    bool CheckObjectOf(int firstDisabled, int lastDisabled)
    {
        CDisplayDoc* document = GetDisplayDocument();
        auto* frame = dynamic_cast<Frame*>(GetParentFrame());
        if (frame != nullptr)
            frame->BindDocument(document);
        if (IsObjectOpen(document))
            return true;
        // Without a configured object those tabs have nothing to show.
        if (frame != nullptr)
            DisableTabs(frame->GetTabWindow(), firstDisabled, lastDisabled);
        return false;
    }
    static bool IsObjectOpen(const CDisplayDoc* document);
    static void DisableTabs(QTabWidget* tabs, int first, int last);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Redraws the charts from the first summary row (nothing before the
    // initial update or without a summary row).
    void Redraw();
    // Sets bar `bar` of chart `chart`.
    void SetBarValue(int chart, int bar, double value);
    // Clears the initialised flag, cancels the summary and lets go of the
    // charts and the tree.
    void Destroy();

    CSummaryTreeCtrl* m_Tree = nullptr;
    SummaryRowList* m_SummaryRows = nullptr;
    TrendSettings* m_Trend = nullptr;

private:
    // Three charts of four bars, coloured as the display colours 0 to 3.
    void CreateCharts();
    // The charts between the margins of their panels in the upper third.
    void DrawPanels();
    // The ranges of the charts from the trend settings.
    void ApplyScales();
    // The font of the side texts for an upper third `third` pixels high.
    QFont PanelFont(int third) const;

    std::array<QPointer<QChartView>, kChartCount> m_Charts;
    bool m_Initialised = false;
    QString m_KeptCaption;
};
