// TrendSettings: what a trend shows and how (the settings stored for its
// object), the trend elements the monitor's replies fill, the sampling
// state the trend view keeps on them, and the active-test status.
// Plain C++; the display document owns one.
#pragma once

#include <string>
#include <vector>

#include "displays/NameType.h"
#include "displays/TrendElement.h"
#include "platform/DateTime.h"

struct TrendSettings {
    // The most update periods a trend covers: 100 hours at one period a
    // second, the most the settings dialog's spin arrows reach. The dialog
    // refuses more, and a larger stored count opens as the default.
    static constexpr int kMaxSampleSize = 100 * 3600;

    int m_SampleSize = 0;
    TrendElementList m_Elements;
    int m_ChartStyle = 0;
    int m_UpdateRate = 0;
    int m_ThickLines = 0;
    // Non-zero: the trend counts octets; zero: packets.
    int m_DataType = 0;
    int m_AxisStyle = 0;
    int m_ByteScale = 0;
    int m_PacketScale = 0;
    int m_ViewType = 0;
    // A NameType.
    int m_NameType = NAME_MAC;
    bool m_HasActiveTest = false;
    // Null when there is no test result.
    platform::OleDateTime m_LastTestTime;
    // Milliseconds, never negative.
    int m_LastRoundTrip = 0;
    // Samples merged into one plotted point, and the points of an item.
    int m_Divisor = 1;
    int m_PlottedPoints = 2;
    // Update periods taken into the current plotted point.
    int m_PointPhase = 1;
    // Trend elements of the second trend (a device's).
    int m_SecondElementCount = 0;
    int m_BarHeight = 0;
    int m_ShowPercent = 0;
    int m_ColumnCount = 0;
    std::vector<int> m_ColumnWidths;
    int m_ChartPrint = 0;
    int m_MaxPlots = 0;
    // View-owned: one item isolated (and its name), real-time updates paused.
    bool m_Isolated = false;
    std::string m_IsolatedName;
    bool m_Paused = false;
    // View-owned dialog flags, cleared when the document opens.
    bool m_SettingsDialogOpen = false;
    bool m_DetailsDialogOpen = false;
};
