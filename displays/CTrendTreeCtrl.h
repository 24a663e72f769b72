// CTrendTreeCtrl: the legend below the trend chart. A tree with the object's
// name at the root, one row per trend item under "Devices" (its line colour,
// current and total value), the packet-size and packet-type counters under
// "Packet Size/Type", and the device's last active-test result. The trend
// view owns and feeds it; the legend asks nobody for anything.
//
// User-interface thread only.
#pragma once

#include <QIcon>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <array>
#include <string>
#include <vector>

#include "displays/CDisplayTrend.h"

struct TrendSettings;

// The texts and item of one legend row. Updates write the pending texts;
// the row shows them unless the legend is frozen. The item is null on
// branch rows.
class TrendTreeItem : public QTreeWidgetItem {
public:
    static constexpr int kTextCount = 4;

    explicit TrendTreeItem(CDisplayTrend::CTrendDataSum* item);

    CDisplayTrend::CTrendDataSum* GetItem() const { return m_Item; }
    const QString& GetPendingText(int column) const { return m_Pending[column]; }
    void SetPendingText(int column, const QString& text) { m_Pending[column] = text; }
    // Copies the pending texts to the shown ones.
    void ShowPendingTexts();

private:
    CDisplayTrend::CTrendDataSum* m_Item;
    std::array<QString, kTextCount> m_Pending;
};

class CTrendTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // Image indices of the legend: 0-15 the colour squares of the lines,
    // 16-31 the same marked, then a blank and the branch pictures.
    static constexpr int kImageBlank = 32;
    static constexpr int kImageDevice = 34;
    static constexpr int kImageNetwork = 35;
    static constexpr int kImageActiveTest = 36;
    static constexpr int kImageDevices = 37;
    static constexpr int kImagePacketSizes = 38;
    static constexpr int kImageTotalPackets = 39;
    static constexpr int kImageFirstSizeClass = 40;
    static constexpr int kImageBroadcast = 48;
    // Names longer than this (in characters) are cut.
    static constexpr int kColumnCount = 4;

    // `settings` (the document's trend settings, which outlive the legend)
    // give the data type and the active-test result; `objectName` is shown
    // on the root; `isNetwork` picks the root's picture.
    CTrendTreeCtrl(const TrendSettings* settings, const std::string& objectName, bool isNetwork,
                   QWidget* parent = nullptr);
    ~CTrendTreeCtrl() override;

    // Columns from the current width, images, shown, then BuildRoot.
    void SetupColumns();
    // The root with its branches ("Active Test Status" only with an active
    // test); the root and "Devices" expanded.
    void BuildRoot();
    bool IsBuilt() const { return m_Built; }

    // The items stay the view's; each must outlive its row (a data item until
    // ClearDataItems, a class item as long as the legend).
    // Appends a class item (the index-th of the ten) under "Packet Size/Type".
    void AddClassItem(CDisplayTrend::CTrendDataSum* item, int index);
    // Appends a data item under "Devices".
    void AddDataItem(CDisplayTrend::CTrendDataSum* item);
    // Removes every data item; the class items' images follow the data type.
    void ClearDataItems();
    // Texts and images of the data items, the "Devices" sums and the
    // active-test row.
    void UpdateDataRows();
    // Texts of the class items; repaints.
    void UpdateClassRows();
    // Images of every row, after the view has chosen its plotted items.
    void RefreshImages();
    // Column widths for a client width of `width`.
    void ResizeColumns(int width);

    // The data item of the selected row; null for the root, a branch or a
    // class item.
    CDisplayTrend::CTrendDataSum* GetSelectedItem() const;
    // Data items, then class items.
    int GetRowCount() const;
    // The pending text of `column` of row `row` (data items first, then the
    // class items); empty when out of range.
    QString GetItemText(int row, int column) const;
    // The title of column `column`; empty outside 0-3.
    static QString GetColumnTitle(int column);

    // A frozen legend keeps showing its texts while updates go on.
    void SetFreeze() { m_Frozen = true; }
    void ClearFreeze();

    // The image index chosen for a row (-1 for none).
    static int GetImage(const QTreeWidgetItem* node);

    QTreeWidgetItem* GetRootNode() const { return m_Root; }
    TrendTreeItem* GetDevicesNode() const { return m_Devices; }
    TrendTreeItem* GetClassesNode() const { return m_Classes; }
    // Null without an active test.
    TrendTreeItem* GetActiveTestNode() const { return m_ActiveTest; }

    // A name from the network as the legend shows it (CleanNetworkName).
    static QString CleanName(const std::string& name);
    // Image rules: a class item by its index under the data type; a data
    // item by its colour, mark and whether it is plotted.
    static int ClassItemImage(int index, int dataType);
    static int RefreshedClassItemImage(int index, int dataType);
    static int DataItemImage(const CDisplayTrend::CTrendDataSum& item, int dataType);

private:
    int DataType() const;
    void SetNodeImage(QTreeWidgetItem* node, int image);
    void ShowTexts(TrendTreeItem* node);
    void SetItemTexts(TrendTreeItem* node);
    void UpdateActiveTestRow();
    TrendTreeItem* AddBranch(unsigned stringId, int image);
    TrendTreeItem* RowNode(int row) const;
    QIcon ImageIcon(int image) const;

    const TrendSettings* m_Settings;
    bool m_IsNetwork;
    bool m_Built = false;
    bool m_Frozen = false;
    QTreeWidgetItem* m_Root = nullptr;
    TrendTreeItem* m_Devices = nullptr;
    TrendTreeItem* m_Classes = nullptr;
    TrendTreeItem* m_ActiveTest = nullptr;
    QString m_ObjectName;
    // strftime format of the active-test time.
    std::string m_TimeFormat;
    // The colour squares (0-15) and the blank image; other indices have no
    // picture.
    std::vector<QIcon> m_Squares;
    QIcon m_Blank;
};
