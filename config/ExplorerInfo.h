// ExplorerInfo: one item of the explorer tree as the configuration sees it:
// a configured device, class, network or log group (or one of the three
// roots), its name, the record it shows, its picture, its place in the tree
// (an opaque handle the tree gives out) and the event entries attached to it.
// The document owns every item; the tree only refers to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class CCfgClass;
class CCfgDevice;
class CCfgLogGroup;
class CCfgNet;
class EventInfo;

// A node of the explorer tree, as handed out by ExplorerTree::InsertItem.
// 0 is no node (the top level as a parent).
using ExplorerTreeItem = std::uint64_t;
constexpr ExplorerTreeItem kNoTreeItem = 0;

class ExplorerInfo {
public:
    // What an item stands for.
    enum Kind : int {
        KIND_DEVICE = 0,
        KIND_NETWORK = 1,
        KIND_CLASS = 2,
        KIND_LOG_GROUP = 3,
    };
    // Item status values.
    static constexpr int kStatusNone = 0;
    static constexpr int kStatusOk = 2;
    static constexpr int kStatusWarning = 3;
    static constexpr int kStatusFault = 4;

    // The record an item shows (none for a root).
    using Record = std::variant<std::monostate, CCfgDevice*, CCfgClass*, CCfgNet*, CCfgLogGroup*>;

    // An empty name and text, no entries, status 0, live, views on, not
    // temporary; the creator sets kind, second kind, image, record and tree
    // item.
    ExplorerInfo();
    ~ExplorerInfo();
    ExplorerInfo(const ExplorerInfo&) = delete;
    ExplorerInfo& operator=(const ExplorerInfo&) = delete;

    const std::string& GetName() const { return m_Name; }
    void SetName(std::string value) { m_Name = std::move(value); }
    const std::string& GetText() const { return m_Text; }
    void SetText(std::string value) { m_Text = std::move(value); }

    int GetKind() const { return m_Kind; }
    void SetKind(int value) { m_Kind = value; }
    // The value the shortcut bars copy (1 devices, networks, roots; 2
    // classes; 4 log groups).
    int GetSecondKind() const { return m_SecondKind; }
    void SetSecondKind(int value) { m_SecondKind = value; }
    int GetImage() const { return m_Image; }
    void SetImage(int value) { m_Image = value; }

    const Record& GetRecord() const { return m_Record; }
    void SetRecord(Record value) { m_Record = value; }
    // The record as its kind, or nullptr when the item holds another kind.
    CCfgDevice* GetDevice() const;
    CCfgClass* GetClass() const;
    CCfgNet* GetNetwork() const;
    CCfgLogGroup* GetLogGroup() const;

    ExplorerTreeItem GetTreeItem() const { return m_TreeItem; }
    void SetTreeItem(ExplorerTreeItem value) { m_TreeItem = value; }

    // False once the tree item has been deleted.
    bool IsLive() const { return m_Live; }
    void SetLive(bool value) { m_Live = value; }
    bool IsViewEnabled() const { return m_ViewEnabled; }
    void SetViewEnabled(bool value) { m_ViewEnabled = value; }
    // Made for a device that is not stored: its record goes when its
    // display closes. Cleared once the device is stored.
    bool IsTemporary() const { return m_Temporary; }
    void SetTemporary(bool value = true) { m_Temporary = value; }

    int GetStatus() const { return m_Status; }
    void SetStatus(int value) { m_Status = value; }
    bool HasEvents() const { return m_HasEvents; }
    bool IsResetWhenNormal() const { return m_ResetWhenNormal; }

    // Appends the entry and becomes its owner. For every kind but a class
    // the item then has events, and an entry whose event resets when normal
    // sets the reset-when-normal mark. True.
    bool AddEvent(std::unique_ptr<EventInfo> entry);
    // Takes the entry out of the list and clears its owner; the entry is
    // handed back (nullptr when it is not in the list). The event record is
    // not touched: the document's event list owns it.
    std::unique_ptr<EventInfo> TakeEvent(const EventInfo* entry);
    // TakeEvent, the entry then destroyed: false when it is not in the list.
    bool RemoveEvent(const EventInfo* entry);
    int GetEventCount() const { return static_cast<int>(m_Events.size()); }
    // The entry at `index`, or nullptr when the index is not below the count.
    EventInfo* GetEvent(int index) const;

private:
    std::string m_Name;
    std::string m_Text;
    std::vector<std::unique_ptr<EventInfo>> m_Events;
    Record m_Record;
    ExplorerTreeItem m_TreeItem = kNoTreeItem;
    int m_Kind = KIND_DEVICE;
    int m_SecondKind = 0;
    int m_Image = 0;
    int m_Status = kStatusNone;
    bool m_HasEvents = false;
    bool m_ResetWhenNormal = false;
    bool m_Live = true;
    bool m_ViewEnabled = true;
    bool m_Temporary = false;
};
