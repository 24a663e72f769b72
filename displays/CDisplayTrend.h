// CDisplayTrend: the " : Trends" tab of a device or network window. It turns
// the document's trend elements into named items, samples them each period
// into a bounded number of points, decides which items get a chart line
// when there are more than the chart may carry, and shows them as a moving
// chart with a legend below (CTrendTreeCtrl). DeviceTrend names the items of
// a device's trend.
//
// User-interface thread only.
#pragma once

#include <string>

#include "platform/ui/View.h"

class CDisplayDoc;
class HostAddress;
class TrendElement;
struct TrendSettings;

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

    explicit CDisplayTrend(QWidget* parent = nullptr);
    ~CDisplayTrend() override;

    // The document's trend settings (null before the initial update).
    TrendSettings* GetTrendSettings() const { return m_Settings; }
    CDisplayDoc* GetDisplayDocument() const;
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

protected:
    TrendSettings* m_Settings = nullptr;
};
