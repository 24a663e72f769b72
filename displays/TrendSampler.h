// TrendSampler: the data behind a trend tab. It turns the trend elements of
// a TrendSettings block into named items, keeps each element's samples at
// the point count, adds a point to the lines at every update (or refills
// the lines from the stored samples), halves the points when points times
// lines grow too many, and decides which items get a line when there are
// more than the chart may carry. Its client names the items and draws what
// the sampler holds: the items, the class items and the lines.
//
// Plain C++; one thread (the user-interface thread of its view).
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HostAddress;
class MonitorDataStatistic;
class TrendElement;
struct TrendSettings;

class TrendSampler {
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

    // Added to an item's colour index when its name is a fallback.
    static constexpr int kFallbackMark = 16;
    // The class items under "Packet Size/Type".
    static constexpr int kClassItemCount = 10;
    // The most lines the main chart carries, and the user's lower limit.
    static constexpr int kSystemPlotLimit = 100;
    // Points of a line and lines of a chart together stay at or below this.
    static constexpr int kMaxChartPoints = 1800;

    // What the sampler asks of the view that shows it, and what it tells it.
    class Client {
    public:
        // The settings and elements sampled (null: nothing to sample). A
        // new trend request may replace them.
        virtual TrendSettings* GetTrendSettings() const = 0;
        // The name of the item the element at `index` (or `element`, when
        // given) belongs to; `mark` is set to 0 or kFallbackMark.
        virtual std::string GetItemName(int index, int& mark, const TrendElement* element) const = 0;
        // The data items are about to be deleted.
        virtual void OnItemsCleared() {}
        // A data item was made; a class item was made (once per sampler).
        virtual void OnItemAdded(CTrendDataSum* /*item*/) {}
        virtual void OnClassItemMade(CTrendDataSum* /*item*/, int /*index*/) {}
        // The items were cleared and are being made again from the elements.
        virtual void OnItemsReloaded() {}
        // A live update summed the items' values (before a completed point
        // clears them); it summed the class items' values.
        virtual void OnItemValuesTaken() {}
        virtual void OnClassValuesTaken() {}
        // Other items have lines now.
        virtual void OnPlotSelectionChanged() {}
        // The lines were made anew; a live update moved them on by a period.
        virtual void OnLinesChanged() {}
        virtual void OnLinesAdvanced() {}

    protected:
        ~Client() = default;
    };

    explicit TrendSampler(Client& client);
    TrendSampler(const TrendSampler&) = delete;
    TrendSampler& operator=(const TrendSampler&) = delete;
    ~TrendSampler();

    TrendSettings* GetSettings() const { return m_Client.GetTrendSettings(); }
    // Number of trend elements.
    int GetElementCount() const;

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

    // The limit of the main chart's lines: the system limit, lowered by a
    // "Trend Max Plots" between 1 and it; a negative value is stored back as 0.
    void ApplyMaxPlots();
    void SetPlotLimit(int limit) { m_PlotLimit = limit; }
    // Every line of both charts drawn `width` pixels wide.
    void SetLineWidth(int width);

    // Creates the class items where missing and clears them.
    void InitClassItems();
    // Deletes and recreates the lines of the main chart (and of the
    // response-time chart when asked and the settings have an active test).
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
    // Deletes every item, no element synced and no line plotted.
    void ClearItems();
    // The lines anew and the items made again from the elements, as on
    // the first update; the items' lines are prefilled when asked.
    void Reload(bool prefill);

private:
    // Next colour index 0 and the class values cleared.
    void ResetClassItems();
    void AddClassCounts(const TrendElement& element, const MonitorDataStatistic& current,
                        const MonitorDataStatistic& total);
    CTrendDataSum* FindItemForUpdate(int index, const TrendElement& element) const;
    // A new main-chart line in data group `group`.
    TrendLine& MakeLine(std::size_t group, int colour, bool prefill);
    // Deletes the items; the client's rows that point at them go first.
    void DeleteItems();

    Client& m_Client;
    int m_PlotLimit = kSystemPlotLimit;
    int m_PlottedCount = 0;
    int m_SyncedCount = 0;
    int m_NextColourIndex = 0;
    int m_UpdateCounter = 0;
    bool m_Loaded = false;
    std::map<std::string, std::unique_ptr<CTrendDataSum>> m_ItemMap;
    std::vector<CTrendDataSum*> m_ItemList;
    std::array<CTrendDataSum, kClassItemCount> m_ClassItems;
    bool m_ClassItemsMade = false;
    // Main-chart lines by data group (null: no line in that group).
    std::vector<std::unique_ptr<TrendLine>> m_Lines;
    std::unique_ptr<TrendLine> m_SecondLine;
};
