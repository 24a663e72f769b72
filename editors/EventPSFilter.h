// EventPSFilter: the "Filter" page of the event configuration window. It
// edits which traffic an event counts: the direction (received, transmitted
// or both; fixed for a network event), how many raises it takes before the
// event is reported ("Report after" 0-9999 "times"), and the protocols: either
// "All Packets" or the protocols checked in a tree of the six layers, one
// bit of the record's eight filter words per protocol. The page works on a
// copy of the words; only SaveSettings writes them (all 0 for "All Packets").
// User-interface thread only.
#pragma once

#include <QModelIndex>

#include <array>
#include <cstdint>
#include <map>

#include "editors/EventPage.h"

class EventEditorHost;
class QCheckBox;
class QMenu;
class QRadioButton;
class QSpinBox;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

class EventPSFilter : public EventPage {
    Q_OBJECT

public:
    static constexpr int IDD = 205;
    static constexpr int IDC_TREE = 1209;
    static constexpr int IDC_RECEIVED = 1147;
    static constexpr int IDC_TRANSMITTED = 1148;
    static constexpr int IDC_BOTH = 1149;
    static constexpr int IDC_COUNT = 1063;
    static constexpr int IDC_ALL_PACKETS = 1046;
    static constexpr int ID_CLEAR = 33024;
    static constexpr int kMaxCount = 9999;

    // `networkEvent`: the direction cannot be changed.
    EventPSFilter(CCfgEvent& record, EventEditorHost& host, bool networkEvent, QWidget* parent = nullptr);
    ~EventPSFilter() override;

    void OnInitialUpdate() override;
    void SaveSettings() override;

    QTreeView* GetTree() const { return m_Tree; }
    QStandardItemModel* GetModel() const { return m_Model; }
    QCheckBox* GetAllPackets() const { return m_AllPackets; }
    // The tree's root, a layer's item (layer code 6 data link ... 1
    // application) and a protocol row's item; null when there is none.
    QStandardItem* GetRootItem() const;
    QStandardItem* GetLayerItem(int layerCode) const;
    QStandardItem* GetProtocolItem(int row) const;
    // Whether the protocol of table row `row` is selected in the working copy.
    bool IsProtocolSelected(int row) const;
    // Toggles the protocol of that row, as a click on its box does.
    void ToggleProtocol(int row);
    // The context menu of a tree item ("&Clear" on a layer or a protocol);
    // null for the root or no item. The caller owns it.
    QMenu* CreateContextMenu(const QModelIndex& index);

private:
    struct ProtocolPlace {
        int group = 0;
        int bit = 0;
        int layerCode = 0;
    };

    void BuildTree();
    void ApplyAllPackets();
    // Check states of every protocol item and images of the layers from
    // the working words.
    void RefreshStates();
    void SetBit(const ProtocolPlace& place, bool on);
    bool IsBitSet(const ProtocolPlace& place) const;
    void ClearLayer(int layerCode);
    void OnItemChanged(QStandardItem* item);
    void OnClicked(const QModelIndex& index);

    EventEditorHost& m_Host;
    bool m_NetworkEvent;
    std::array<std::uint32_t, 8> m_Words{};
    int m_Direction = 2;
    int m_FilterOption = 0;
    bool m_AllPacketsOn = true;
    bool m_Refreshing = false;
    // Table row -> its place in the filter words, for the listed rows.
    std::map<int, ProtocolPlace> m_Places;

    QTreeView* m_Tree = nullptr;
    QStandardItemModel* m_Model = nullptr;
    QRadioButton* m_Received = nullptr;
    QRadioButton* m_Transmitted = nullptr;
    QRadioButton* m_Both = nullptr;
    QSpinBox* m_Count = nullptr;
    QCheckBox* m_AllPackets = nullptr;
    std::vector<QPixmap> m_Images;
};
