// CSummaryTreeCtrl: the text part of a summary tab, below its bar charts.
// For a device or network interface: the bandwidth use, bytes and packets of
// the current sample and the 5-minute, 1-hour and 8-hour windows, the five
// top hosts and five top protocols by bytes, "Events" and, for a device, the
// last active test. For a device class: the class sums and one row per
// device. It reads its document's rows and asks nobody for anything.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <string>
#include <vector>

class CDisplayDoc;
class SummaryRow;
class SummaryRowList;
namespace ui {
class View;
}

class CSummaryTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // What the tree shows.
    enum Mode : int { MODE_NETWORK = 0, MODE_DEVICE = 1, MODE_CLASS = 2 };
    static constexpr int kColumnCount = 5;
    static constexpr int kTopCount = 5;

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
};
