// ExplorerInfo: the user interface's face of one configured object: a
// device, class, network or log group (or one of the three roots of the
// explorer tree). It binds the object's record, its node in the tree (an
// opaque handle the tree gives out), its name and picture, its event entries,
// the counts of its raised events that colour its tree and shortcut icons,
// the result of its last active test and the switches of its display views.
// The system document owns every item it makes; an editor owns the edit copy
// it makes with CopyFrom, and that copy owns its own records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/DateTime.h"

class CCfgClass;
class CCfgDevice;
class CCfgEvent;
class CCfgLogGroup;
class CCfgNet;
class EventInfo;
class ExplorerItemServices;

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
    // Levels of the display state (ExplorerStatusCount), lowest first. An
    // event's status update OK, Warning or Fault raises level 2, 3 or 4.
    static constexpr int kStatusNone = 0;
    static constexpr int kStatusHasEvents = 1;
    static constexpr int kStatusOk = 2;
    static constexpr int kStatusWarning = 3;
    static constexpr int kStatusFault = 4;

    // Answers of GetActiveTestResult besides the last test status.
    static constexpr int kTestResultNone = 0;       // not a device, or no record
    static constexpr int kTestResultOff = 1;        // active testing is off
    static constexpr int kTestResultNotTested = 4;  // no valid last test time

    // The record an item shows (none for a root).
    using Record = std::variant<std::monostate, CCfgDevice*, CCfgClass*, CCfgNet*, CCfgLogGroup*>;

    // An empty name and text, no entries, no test result, display state and
    // counts 0, live, view switches on, not temporary, not a root; the item
    // gets a serial number no other item of the process has had. The
    // creator sets kind, second kind, image, record and tree item.
    ExplorerInfo();
    // Destroys the entries and whatever records the item owns.
    ~ExplorerInfo();
    ExplorerInfo(const ExplorerInfo&) = delete;
    ExplorerInfo& operator=(const ExplorerInfo&) = delete;

    // The item's number, unique for the life of the process (never reused,
    // also not after the item is destroyed).
    std::uint64_t GetSerial() const { return m_Serial; }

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
    // Set on the three roots of the tree only.
    bool IsRoot() const { return m_Root; }
    void SetRoot(bool value) { m_Root = value; }

    const Record& GetRecord() const { return m_Record; }
    void SetRecord(Record value) { m_Record = value; }
    // The record as its kind, or nullptr when the item holds another kind.
    CCfgDevice* GetDevice() const;
    CCfgClass* GetClass() const;
    CCfgNet* GetNetwork() const;
    CCfgLogGroup* GetLogGroup() const;

    ExplorerTreeItem GetTreeItem() const { return m_TreeItem; }
    void SetTreeItem(ExplorerTreeItem value) { m_TreeItem = value; }

    // The user interface this item reports to (none: it reports nothing and
    // counts no active events, as for an editor's copy).
    ExplorerItemServices* GetServices() const { return m_Services; }
    void SetServices(ExplorerItemServices* services) { m_Services = services; }

    // False once the tree item has been deleted. IsActive and SetActive are
    // the same flag.
    bool IsLive() const { return m_Live; }
    void SetLive(bool value) { m_Live = value; }
    bool IsActive() const { return m_Live; }
    void SetActive(bool value) { m_Live = value; }
    // Made for a device that is not stored: its record goes when its
    // display closes. Cleared once the device is stored.
    bool IsTemporary() const { return m_Temporary; }
    void SetTemporary(bool value = true) { m_Temporary = value; }

    // ---- Event entries -----------------------------------------------------
    // Appends the entry and becomes its owner. For every kind but a class the
    // item then has events (status 1), and an entry that resets when normal
    // sets the reset-when-normal mark; the windows are told when the state
    // they show changed. True (false only for no entry).
    bool AddEvent(std::unique_ptr<EventInfo> entry);
    // Takes the entry out of the list and clears its owner; the entry is
    // handed back (nullptr when it is not in the list). Its event record is
    // not touched.
    std::unique_ptr<EventInfo> TakeEvent(const EventInfo* entry);
    // TakeEvent, the entry then destroyed, and its event record with it when
    // this item owns the record (an edit copy's); a record of the document's
    // stays with the document. False when the entry is not in the list.
    bool RemoveEvent(const EventInfo* entry);
    int GetEventCount() const { return static_cast<int>(m_Events.size()); }
    // The entry at `index`, or nullptr when the index is negative or not
    // below the count.
    EventInfo* GetEvent(int index) const;

    // ---- Display state -----------------------------------------------------
    // Status 1 marks the item as having events; 2, 3, 4 count one more OK,
    // Warning or Fault event; other values change no count. Then the state is
    // recomputed, and a change is posted to the windows.
    void IncrementStatusCount(int status);
    // Status 2, 3, 4 count one OK, Warning or Fault event less (never below
    // 0); other values change no count. Then as IncrementStatusCount.
    void DecrementStatusCount(int status);
    // The highest level whose count is not 0 (Fault, Warning, OK, has
    // events), or 0; true when that differs from the stored state, which
    // then takes it.
    bool UpdateDisplayState();
    // The display state, except that state 1 reads as 2 (OK) when the item
    // has an event that resets when normal.
    int GetDisplayState() const;
    // The count of a level: 1 has events (0 or 1), 2 OK, 3 Warning, 4 Fault;
    // 0 for another level.
    int GetStatusCount(int level) const;
    bool HasEvents() const { return m_HasEvents != 0; }
    bool IsResetWhenNormal() const { return m_ResetWhenNormal; }

    // ---- Active test ---------------------------------------------------------
    int GetLastTestStatus() const { return m_LastTestStatus; }
    void SetLastTestStatus(int value) { m_LastTestStatus = value; }
    const std::string& GetLastTestText() const { return m_LastTestText; }
    void SetLastTestText(std::string value) { m_LastTestText = std::move(value); }
    int GetLastRoundTrip() const { return m_LastRoundTrip; }
    void SetLastRoundTrip(int milliseconds) { m_LastRoundTrip = milliseconds; }
    const platform::OleDateTime& GetLastTestTime() const { return m_LastTestTime; }
    void SetLastTestTime(const platform::OleDateTime& value) { m_LastTestTime = value; }
    // 0 when the item is not a device or has no record; 1 when active
    // testing is off in the device's record; 4 when the device has no valid
    // last test time; else the last round trip and test time are written,
    // the text is emptied and the last test status is returned.
    int GetActiveTestResult(int& roundTrip, platform::OleDateTime& time, std::string& text) const;
    // The number of active events of this item in the event log (0 without
    // services).
    int GetActiveEventCount() const;

    // ---- Texts -----------------------------------------------------------------
    // The record's description (devices, networks, classes); else empty.
    std::string GetDescription() const;
    // The device's address text or the network's adapter address text; else
    // empty.
    std::string GetAddressText() const;
    // The title of the object's display windows: name, a blank, the
    // description and, when there is an address text, " (address)".
    std::string GetDisplayTitle() const;

    // ---- View switches -----------------------------------------------------------
    bool AreViewSettingsLoaded() const { return m_ViewSettingsLoaded; }
    void SetViewSettingsLoaded(bool value) { m_ViewSettingsLoaded = value; }
    bool IsTrendViewEnabled() const { return m_TrendViewEnabled; }
    void SetTrendViewEnabled(bool value) { m_TrendViewEnabled = value; }
    bool IsHostViewEnabled() const { return m_HostViewEnabled; }
    void SetHostViewEnabled(bool value) { m_HostViewEnabled = value; }
    bool IsProtocolViewEnabled() const { return m_ProtocolViewEnabled; }
    void SetProtocolViewEnabled(bool value) { m_ProtocolViewEnabled = value; }
    // The loaded mark and the three switches of `source`.
    void CopyViewSettings(const ExplorerInfo& source);

    // ---- Edit copies ---------------------------------------------------------------
    // Makes this item an edit copy of `source` for a configuration editor:
    // the root flag, record, tree item, kind, second kind, name, text, image
    // and display state of the source, live; then records of its own: a
    // device, network or class gets an exact copy of the source's record,
    // and every event of the source a copy of its entry with an exact copy
    // of its event record, pointing at the new record (a log group keeps the
    // source's record and gets no events). What the item held before is
    // dropped. The copy reports to no user interface.
    void CopyFrom(const ExplorerInfo& source);
    // Discards an edit copy's records: for a device, network or class, the
    // record and the event records this item owns are destroyed and nothing
    // of the item points at them any more. Records the item does not own
    // (the document's) are left alone.
    void DeleteRecords();
    // True while the item holds records of its own (an edit copy).
    bool OwnsRecords() const;
    // Appends the entry with `record` as its event record, which this item
    // owns from now on: it goes with RemoveEvent or DeleteRecords (an edit
    // copy's new event leaves nothing behind when the edit is dropped).
    EventInfo* AddOwnedEvent(std::unique_ptr<EventInfo> entry, std::unique_ptr<CCfgEvent> record);

private:
    // Tells the windows when the state they show (GetDisplayState) differs
    // from `shownBefore` or the stored state changed.
    void ReportStateChange(bool stateChanged, int shownBefore);
    bool OwnsEventRecord(const CCfgEvent* record) const;
    void ReleaseEventRecord(const CCfgEvent* record);

    int m_LastTestStatus = 0;
    std::string m_LastTestText;
    std::vector<std::unique_ptr<EventInfo>> m_Events;
    bool m_Root = false;
    Record m_Record;
    ExplorerTreeItem m_TreeItem = kNoTreeItem;
    int m_Kind = KIND_DEVICE;
    std::string m_Name;
    int m_Image = 0;
    bool m_ResetWhenNormal = false;
    int m_LastRoundTrip = 0;
    platform::OleDateTime m_LastTestTime;
    int m_DisplayState = kStatusNone;
    int m_HasEvents = 0;
    int m_OkCount = 0;
    int m_WarningCount = 0;
    int m_FaultCount = 0;
    bool m_Live = true;
    bool m_Temporary = false;
    bool m_ViewSettingsLoaded = false;
    bool m_TrendViewEnabled = true;
    bool m_HostViewEnabled = true;
    bool m_ProtocolViewEnabled = true;

    std::string m_Text;
    int m_SecondKind = 0;
    std::uint64_t m_Serial;
    ExplorerItemServices* m_Services = nullptr;
    // The records of an edit copy (CopyFrom): the item's record and the
    // event records of its entries.
    std::unique_ptr<CCfgDevice> m_OwnedDevice;
    std::unique_ptr<CCfgClass> m_OwnedClass;
    std::unique_ptr<CCfgNet> m_OwnedNetwork;
    std::vector<std::unique_ptr<CCfgEvent>> m_OwnedEventRecords;
};
