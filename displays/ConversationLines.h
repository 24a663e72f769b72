// ConversationLines: the lines of a host-conversation list made from the
// document's host rows. One line per partner host, except that under MAC
// names the hosts behind one MAC (a router) share a line, and under domain
// summaries the hosts of one domain do. A line keeps the sums of its rows in
// the table's counter (packets or bytes) and the values the charts plot
// under the traffic view; the document's rows are never added into.
//
// Lines are kept from pass to pass while every line still has its row: new
// partners get new lines at the end. A partner that left, fewer rows than
// lines, or a change of the chart rule makes the lines anew.
//
// Plain C++: no widget, no chart. The conversation tabs name the lines and
// show them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "displays/NameType.h"
#include "foundation/Timestamp.h"

class CConvData;
class ConversationRowTable;
class HostAddress;

// One list line.
struct ConvLine {
    // The partner's addresses ("mac|ip|ipx" texts) of the row that made it.
    std::string m_Key;
    // What rows are merged by: the MAC text (MAC names) or the full name
    // (domain summaries).
    std::string m_MergeName;
    // Length of the domain the line shows under domain summaries (0: whole).
    int m_NameSuffixLength = 0;
    // Palette entry of the line's image and chart items: its place in
    // insertion order.
    int m_Colour = 0;
    // Chart item of the line in the main and strip charts (-1: none).
    int m_ChartItem = -1;
    // Sums of the rows in the line, in the chosen counter.
    double m_CurrentIn = 0;
    double m_CurrentOut = 0;
    double m_TotalIn = 0;
    double m_TotalOut = 0;
    Timestamp m_LastIn;
    Timestamp m_LastOut;
    // The sums the charts plot under the traffic view.
    double m_PlottedCurrent = 0;
    double m_PlottedTotal = 0;
    // The name shown (empty: not named yet) and the image beside it.
    std::string m_Name;
    int m_Image = 0;
    // The first row this pass (its host names the line); null between passes.
    const CConvData* m_Row = nullptr;
    bool m_Matched = false;
};

class ConversationLines {
public:
    // More host rows than this: the charts carry no items (and, where the
    // tab lists only when large, the lines are made anew every pass). A
    // chart of thousands of slices shows nothing a user can read, and each
    // item it gains costs the chart work in proportion to those it has.
    static constexpr int kMaxChartRows = 100;

    // The traffic view ("... Traffic View"): the direction plotted.
    enum TrafficView : int { VIEW_IN_AND_OUT = 0, VIEW_OUT_ONLY = 1, VIEW_IN_ONLY = 2 };

    // What a pass merges by.
    struct Options {
        // 0 packets, else bytes.
        int m_TrafficType = 0;
        int m_NameType = NAME_ADDRESS;
        int m_TrafficView = VIEW_IN_AND_OUT;
        // Past kMaxChartRows rows the lines are made anew every pass.
        bool m_ListsOnlyWhenLarge = false;
    };

    // What a pass did to the line set.
    struct Pass {
        // Every line was made anew.
        bool m_Rebuilt = false;
        // The lines stayed but their chart items go (the rows went past
        // kMaxChartRows).
        bool m_ChartItemsDropped = false;
        // The lines carry no chart items this pass.
        bool m_Chartless = false;
        // Lines from this index on were made in this pass.
        std::size_t m_FirstNew = 0;
    };

    // The rows into the lines: sums, plotted values and which lines are new.
    // The lines' m_Row points at the document's rows until the next pass.
    Pass Merge(const ConversationRowTable& rows, const Options& options);
    // No lines; the next pass starts with charts.
    void Clear();

    std::size_t GetCount() const { return m_Lines.size(); }
    ConvLine& GetAt(std::size_t index) const { return *m_Lines[index]; }
    const std::vector<std::unique_ptr<ConvLine>>& GetLines() const { return m_Lines; }
    // The index of a line (-1 for one not in the set).
    int IndexOf(const ConvLine* line) const;
    // Sums over all rows of the last pass, both directions.
    double GetCurrentSum() const { return m_CurrentSum; }
    double GetTotalSum() const { return m_TotalSum; }
    bool IsChartless() const { return m_Chartless; }

    // The partner key of a host: its MAC, IP and IPX texts.
    static std::string KeyOf(const HostAddress& host);
    // What a host's row merges by under a name type (empty: by key only).
    static std::string MergeNameOf(const HostAddress& host, int nameType);
    // The part of a name after its second dot from the right; empty when it
    // has fewer than two dots.
    static std::string DomainPart(const std::string& name);
    // The plotted sums of traffic in and out under a traffic view.
    static void Plot(double currentIn, double currentOut, double totalIn, double totalOut, int trafficView,
                     double& current, double& total);

private:
    std::vector<std::unique_ptr<ConvLine>> m_Lines;
    double m_CurrentSum = 0;
    double m_TotalSum = 0;
    bool m_Chartless = false;
    // Kept from pass to pass so that a pass allocates only for new lines.
    std::vector<std::string> m_Keys;
    std::unordered_map<std::string, std::size_t> m_RowByKey;
    std::unordered_map<std::string, ConvLine*> m_LineByKey;
    std::unordered_map<std::string, ConvLine*> m_LineByMac;
};
