// CSummaryTreeCtrl: the text part of a summary tab, below its bar charts.
// For a device or network interface: the bandwidth use, bytes and packets of
// the current sample and the 5-minute, 1-hour and 8-hour windows, the five
// top hosts and five top protocols by bytes, "Events" and, for a device, the
// last active test. For a device class: the class sums and one row per
// device. It reads its document's rows and asks nobody for anything.
//
// User-interface thread only.
#pragma once

#include <QIcon>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "displays/CDisplayString.h"

class CDisplayDoc;
class ExplorerInfo;
class SummaryRow;
class SummaryRowList;
namespace ui {
class View;
}

// The texts of one row of the summary tree. Updates write the pending texts;
// the row shows them unless the tree is frozen.
class SummaryTreeItem : public QTreeWidgetItem {
public:
    static constexpr int kTextCount = 5;

    SummaryTreeItem();

    QString GetPendingText(int column) const;
    void SetPendingText(int column, const QString& text);
    void SetPendingText(int column, const CDisplayString& text) { SetPendingText(column, text.ToQString()); }
    // Copies the pending texts to the shown ones.
    void ShowPendingTexts();

private:
    std::array<QString, kTextCount> m_Pending;
};

class CSummaryTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // What the tree shows.
    enum Mode : int { MODE_NETWORK = 0, MODE_DEVICE = 1, MODE_CLASS = 2 };
    static constexpr int kColumnCount = 5;
    static constexpr int kTopCount = 5;
    // Image indices of the rows.
    static constexpr int kImageBandwidth = 0;
    static constexpr int kImageHosts = 1;
    static constexpr int kImageProtocols = 2;
    static constexpr int kImageDevice = 3;
    static constexpr int kImageEvents = 4;
    static constexpr int kImageActiveTest = 5;
    static constexpr int kImageNetwork = 6;
    static constexpr int kImageValueRow = 13;
    static constexpr int kImageDeviceRow = 32;
    // Kept free of columns at the right of the tree.
    static constexpr int kPlaceMargin = 6;

    explicit CSummaryTreeCtrl(QWidget* parent = nullptr);
    ~CSummaryTreeCtrl() override;

    // The owning view; its document (a CDisplayDoc) is read by the updates.
    void SetView(ui::View* view);
    // First call: SetupColumns, shown, root expanded. Always: placed at
    // (0, height / 3) with the rest of the view, columns 40/20/20/20 % of
    // (width - 6).
    void Place(int width, int height);
    // Columns, images, mode, the device's maximum bandwidth, BuildTree.
    void SetupColumns();
    void BuildTree();
    bool IsBuilt() const;
    int GetMode() const;

    void SetRootTitle(const QString& title);
    // The current-sample row's first column (the trend view's period
    // caption); kept as the label until the tree is built.
    void SetCurrentSampleCaption(const QString& text);
    // Trend data (hint 0), summary (hint 3), conversations (hint 1),
    // protocols (hint 2).
    void UpdateCurrentSample();
    void UpdateIntervals();
    void UpdateTopHosts();
    void UpdateTopProtocols();
    // Class mode: a row under "Device" for the row's device; the class sums
    // and each device row's values.
    void AddDeviceRow(SummaryRow& row);
    void UpdateClassRows(const SummaryRowList& rows);
    void Refresh();

    // The pending text of `column` of visible row `row` (row 0 and missing
    // rows give an empty text), for printing.
    QString GetItemText(int row, int column) const;
    // Rows a print-out walks.
    int GetVisibleRowCount() const;
    void PrepareForPrint();

    // ---- What the updates and the print-out read -------------------------------
    // The rows (null before the tree is built; the protocol rows, the
    // "Active Test" row and the device header only in their modes).
    SummaryTreeItem* GetRootNode() const { return m_Root; }
    SummaryTreeItem* GetBandwidthNode() const { return m_Bandwidth; }
    SummaryTreeItem* GetCurrentSampleNode() const { return m_CurrentSample; }
    // Slot 0, 1, 2: the 5-minute, 1-hour and 8-hour rows.
    SummaryTreeItem* GetIntervalNode(int slot) const;
    SummaryTreeItem* GetHostsNode() const { return m_HostsHeader; }
    SummaryTreeItem* GetHostNode(int rank) const;
    SummaryTreeItem* GetProtocolsNode() const { return m_ProtocolsHeader; }
    SummaryTreeItem* GetProtocolNode(int rank) const;
    SummaryTreeItem* GetDevicesNode() const { return m_DevicesHeader; }
    SummaryTreeItem* GetEventsNode() const { return m_Events; }
    SummaryTreeItem* GetActiveTestNode() const { return m_ActiveTest; }
    // The row of a device of a class (null when it has none).
    SummaryTreeItem* GetDeviceNode(const ExplorerInfo* device) const;
    // The image index chosen for a row (-1 for none).
    static int GetImage(const QTreeWidgetItem* node);
    // A name from the network as the tree shows it: cleaned
    // (CleanNetworkName), without blanks at either end; "???" when nothing
    // is left.
    static QString CleanName(const std::string& name);

private:
    // One place of a top-5 list: the value it is ranked by and the row it
    // stands for (-1: none).
    struct TopSlot {
        double m_Value = -1;
        std::int64_t m_Reference = -1;
    };
    // What a host or protocol row shows.
    struct TopValues {
        QString m_Name;
        double m_Total = 0;
        double m_Packets = 0;
        double m_Current = 0;
    };

    CDisplayDoc* Document() const;
    SummaryTreeItem* AddNode(QTreeWidgetItem* parent, const QString& text, int image);
    void SetTitles(SummaryTreeItem* header);
    void SetNodeImage(QTreeWidgetItem* node, int image);
    void ShowTexts(SummaryTreeItem* node);
    QIcon ImageIcon(int image) const;
    void UpdateActiveTestRow();
    // Enters a candidate into the list: before the first slot whose value
    // is less than its total, the slots after it moved down one place.
    static void InsertTop(std::array<TopSlot, kTopCount>& slots, double total, std::int64_t reference);
    // The rows below `header` in slot order from `values`, the rest emptied.
    void FillTopRows(const std::vector<SummaryTreeItem*>& rows, const std::array<TopSlot, kTopCount>& slots,
                     const std::vector<TopValues>& values, double totals, double packets, double currents);
    // The visible rows in display order (the root first).
    void VisibleRows(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& rows) const;

    ui::View* m_View = nullptr;
    int m_Mode = MODE_DEVICE;
    // Octets a second; 0 = none (device mode only).
    std::uint32_t m_MaxBandwidth = 0;
    bool m_HasActiveTest = false;
    bool m_Built = false;
    bool m_Placed = false;
    bool m_ClassRowsAdded = false;
    int m_ConversationUpdates = 0;
    // Never set: the tree always shows its latest texts.
    bool m_Frozen = false;
    // strftime format of the active-test time.
    std::string m_TimeFormat;
    QString m_CurrentSampleLabel;
    QString m_RootTitle;

    SummaryTreeItem* m_Root = nullptr;
    SummaryTreeItem* m_Bandwidth = nullptr;
    SummaryTreeItem* m_CurrentSample = nullptr;
    std::array<SummaryTreeItem*, 3> m_Intervals{};
    SummaryTreeItem* m_HostsHeader = nullptr;
    std::vector<SummaryTreeItem*> m_Hosts;
    SummaryTreeItem* m_ProtocolsHeader = nullptr;
    std::vector<SummaryTreeItem*> m_Protocols;
    SummaryTreeItem* m_DevicesHeader = nullptr;
    SummaryTreeItem* m_Events = nullptr;
    SummaryTreeItem* m_ActiveTest = nullptr;
    std::map<const ExplorerInfo*, SummaryTreeItem*> m_DeviceRows;

    std::array<TopSlot, kTopCount> m_TopHosts{};
    std::array<TopSlot, kTopCount> m_TopProtocols{};
};
