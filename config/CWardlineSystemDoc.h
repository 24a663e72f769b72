// CWardlineSystemDoc: the whole configuration in memory. It owns the store,
// one list per record kind and the explorer items, knows where the
// configuration database is, loads everything at start and mirrors the
// configured objects into the explorer tree and the application's name maps.
// The editing operations keep lists, maps, tree and store in step: each
// change is committed to the store first, in one transaction, and only then
// applied in memory; a failed commit leaves both as they were and shows the
// database-error box with the store's text.
//
// Runs on the user-interface thread; the user interface itself is reached
// through the service interfaces handed to the constructor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/ApplicationState.h"
#include "config/CConfig.h"
#include "config/DisplayDocument.h"
#include "config/EventInfo.h"
#include "config/EventRegistration.h"
#include "config/ExplorerInfo.h"
#include "config/ExplorerItemServices.h"
#include "config/ExplorerTree.h"
#include "config/LogTabs.h"
#include "config/MessageBoxes.h"
#include "config/ShortcutBars.h"
#include "config/ViewAdministration.h"

namespace system_doc_editing {
template <class RecordT>
struct KindParts;
}

// The user interface as the document reaches it. Every pointer must be set,
// except `items`: without it the items report no state changes and count no
// active events.
struct SystemDocServices {
    ApplicationState* application = nullptr;
    ExplorerTree* explorer = nullptr;
    MessageBoxes* messages = nullptr;
    ViewAdministration* views = nullptr;
    ShortcutBars* shortcuts = nullptr;
    EventRegistration* events = nullptr;
    LogTabs* logTabs = nullptr;
    // Handed to every item the document makes.
    ExplorerItemServices* items = nullptr;
};

class CWardlineSystemDoc {
public:
    template <class T>
    using RecordList = std::vector<std::unique_ptr<T>>;
    using NameMap = ApplicationState::NameMap;

    // The name prefix of a record cut from the explorer.
    static constexpr const char* kCutPrefix = "DELxxyyzzDEL";
    // String numbers used by the document.
    static constexpr int kStringDatabaseError = 579;

    // Images of the tree.
    static constexpr int kImageDeviceRoot = 0;
    static constexpr int kImageNetworkRoot = 1;
    static constexpr int kImageLogRoot = 2;
    static constexpr int kImageLogGroup = 2;
    static constexpr int kImageNewClass = 6;
    static constexpr int kImageNetworkRunning = 1;
    static constexpr int kImageNetwork = 10;

    explicit CWardlineSystemDoc(const SystemDocServices& services);
    virtual ~CWardlineSystemDoc();
    CWardlineSystemDoc(const CWardlineSystemDoc&) = delete;
    CWardlineSystemDoc& operator=(const CWardlineSystemDoc&) = delete;

    // ---- Life and location ------------------------------------------------
    void SetDatabasePath(std::string folder) { m_Path = std::move(folder); }
    const std::string& GetDatabasePath() const { return m_Path; }
    void SetDatabaseName(std::string name) { m_Name = std::move(name); }
    const std::string& GetDatabaseName() const { return m_Name; }
    bool IsDatabaseOpen() const { return m_Store->IsOpen(); }
    // Sets a new configuration password: its salted hash is stored in the
    // settings record and saved; memory changes only when the save is
    // committed. False (and the box) when there is no settings record or
    // the store fails.
    bool SetConfigPassword(const std::string& text);
    // Stores the application's settings record as it is; false with the
    // store's error text (nothing shown).
    bool SaveSystemSettings(std::string& errorText);
    // True when the text matches the stored password hash exactly. No
    // settings record: false.
    bool CheckConfigPassword(const std::string& text) const;

    // ---- Loading ----------------------------------------------------------
    // OpenAndLoad (Path, Name).
    bool LoadConfiguration();
    // The whole configuration: opens the store (the open one is kept unless
    // another database is named), makes the roots, rebuilds the application
    // maps, loads networks, classes and devices, log groups, reports and
    // events, and rebuilds the reports' item lists from the membership bits.
    // A second load replaces what the first made. Any failure: a message box
    // naming the database file and why, Name emptied, false; the database
    // is not written.
    bool OpenAndLoad(const std::string& path, const std::string& name);
    // Opens the store unless it has that database open, then takes its
    // settings record into the application. False with the store's text.
    // What the open has to tell although it worked (networks of a converted
    // archive left out) is shown in a message box naming the file.
    bool OpenDatabase(const std::string& path, const std::string& name);
    // The Network, Device and Log roots, in that order, at the top level.
    void CreateExplorerRoots();
    // The protocol look-up maps rebuilt from the protocol table; the
    // data-monitor-disabled switch from the settings. True.
    bool ResetApplicationMaps();
    // The steps of the load; each is false when the store fails, what was
    // read before the failure staying in the lists.
    bool LoadNetworks();
    // Network item: image 1 with flag 1, else 10, under the Network root.
    void InsertNetworkNode(CCfgNet& network, ExplorerInfo& item, int flag);
    bool LoadClassesAndDevices();
    bool LoadLogGroups();
    bool LoadReports();
    bool LoadEvents();
    // A new database made by the store (an existing file is never touched).
    bool CreateDatabaseFromTemplate(const std::string& path, const std::string& name);

    // ---- Look-ups (no side effects) ------------------------------------------
    ExplorerInfo* FindClassInfo(const std::string& name) const;
    ExplorerInfo* FindDeviceInfo(const std::string& name) const;
    ExplorerInfo* FindNetworkInfo(const std::string& name) const;
    ExplorerInfo* FindLogGroupInfo(const std::string& name) const;
    std::string ValidateClassName(const std::string& name) const;
    bool HasDeviceAddress(int addressType, const std::string& address) const;
    // True when a network's adapter MAC text equals the text, letters in
    // either case (the text form writes lower case, a typed one may not).
    bool IsAdapterAssigned(const std::string& macText) const;
    // Two MAC texts equal but for the case of their letters.
    static bool SameMacText(const std::string& left, const std::string& right);
    CCfgReport* FindReport(const std::string& name) const;
    RecordList<CCfgReport>& GetReportList() { return m_Reports; }
    CCfgLogGroupLevel* FindLogGroupLevel(const std::string& groupName, const std::string& levelName) const;
    bool GetLogGroupLevels(const std::string& groupName, std::vector<CCfgLogGroupLevel*>& levels) const;

    static int GetIconImageIndex(const std::string& iconName);
    static std::string GetIconNameForImage(int image);

    // ---- Devices (CWardlineSystemDocDevices.cpp) ---------------------------
    ExplorerInfo* CreateUnsavedDevice(const std::string& name);
    // Null when the name is empty or taken, or when the store refused the
    // device: then the database-error box has said so and `storeRefused`
    // (when given) is set, so that the caller does not say more.
    ExplorerInfo* CreateNewDeviceQuiet(const std::string& name, const std::string& className,
                                       const CCfgDevice* source = nullptr, bool* storeRefused = nullptr);
    bool CreateNewDevice(const std::string& name, const std::string& className);
    bool CreateNewMACDevice(const std::string& macText, const std::string& className, bool local);
    // Stores the item's device and events, then enters them in the lists,
    // the device map and the tree and registers the events. An item, record
    // or event record the document does not own (an editor's copy) is
    // entered as a copy of the document's own; the caller keeps the original.
    bool AddDevice(ExplorerInfo& item);
    bool InsertDevice(CCfgDevice& device);
    bool UpdateDevice(CCfgDevice& device, const std::string& oldName, const std::string& oldClassName);
    void InsertDeviceNode(CCfgDevice& device, ExplorerInfo& item, ExplorerTreeItem parent);
    bool DeleteDevice(CCfgDevice& device);
    // The device editor's commit: the stored device of `previous` is
    // replaced by the edit copy `edited` (its record and events; the name may
    // change) in one transaction, then in memory: the old item leaves the
    // tree, the map and the lists (it stays alive with no record), and a new
    // item of the document's own takes the copy's record and events. Returns
    // the new item; nullptr, with nothing changed in the store or in memory,
    // when the store refused or the new name is empty or another's. The
    // caller keeps the edit copy. Reports that listed the old item list the
    // new one in its place (report membership stays the stored record's:
    // the editor does not change it), and the new item keeps the old one's
    // view switches; shortcut entries of the old item are removed.
    ExplorerInfo* ReplaceDevice(ExplorerInfo& previous, ExplorerInfo& edited);
    void DiscardDevice(CCfgDevice& device);
    bool DeleteDeviceEvents(ExplorerInfo& item);
    bool DeleteDeviceDBOnly(CCfgDevice& device);
    bool CopyDeviceEvents(ExplorerInfo& target, const ExplorerInfo& source);
    void CopyClassEventsToDevice(ExplorerInfo& deviceItem, const ExplorerInfo& classItem);
    // The new event record belongs to the device-event list from the start
    // (stored when the device is added); the entry to the edited item.
    EventInfo* CreateDeviceEvent(DisplayDocument& document, int kind);
    // Paste of a copied device under a new name (in the class `className`,
    // or none): the new device, its copied events and its tree node.
    ExplorerInfo* PasteDevice(const ExplorerInfo& copied, const std::string& newName, const std::string& className);

    // ---- Classes (CWardlineSystemDocClasses.cpp) ---------------------------
    ExplorerInfo* CreateNewClass(const std::string& name, const CCfgClass* source = nullptr);
    bool AddClass(ExplorerInfo& item);
    void InsertClassNode(CCfgClass& deviceClass, ExplorerInfo& item, ExplorerTreeItem parent);
    // Stores the class editor's copy `item` of the stored class `previous`
    // (renamed: with the devices of the old name), then commits it into the
    // stored item and record, which the tree and the map keep showing; the
    // copy stays the caller's. False (nothing changed) when the store failed
    // or the new name is empty or another class's.
    bool ModifyClass(ExplorerInfo& item, ExplorerInfo& previous);
    bool DeleteClass(CCfgClass& deviceClass);
    bool DeleteClassEvents(ExplorerInfo& item);
    bool DeleteClassDBOnly(CCfgClass& deviceClass);
    bool CopyClassEvents(ExplorerInfo& target, const ExplorerInfo& source);
    EventInfo* CreateClassEvent(DisplayDocument& document, int kind);
    bool RemoveClassEvent(DisplayDocument& document, EventInfo& entry);
    ExplorerInfo* PasteClass(const ExplorerInfo& copied, const std::string& newName);

    // ---- Networks (CWardlineSystemDocNetworks.cpp) --------------------------
    // A new network (a copy of `source` without its name, or a default one)
    // stored at once; none for an empty name or one in the network map. The
    // stored record is in the network list; it enters the map and the tree
    // with AddNetwork.
    ExplorerInfo* CreateNewNetworkQuiet(const std::string& name, const CCfgNet* source = nullptr,
                                        const std::optional<std::string>& description = std::nullopt);
    bool CreateNewNetwork(const std::string& name);
    // Stores the item's network and event rows, then enters them in the
    // lists, the network map and the tree and registers the events. An item,
    // record or event record the document does not own (an editor's copy)
    // is entered as a copy of the document's own; the caller keeps the
    // original. A name another item holds: box 206, false.
    bool AddNetwork(ExplorerInfo& item, int flag);
    // The network's row and event rows leave the store; then its item, its
    // events and the record leave memory, and no item points at them.
    bool DeleteNetwork(CCfgNet& network);
    bool DeleteNetworkEvents(ExplorerInfo& item);
    // The network editor's commit: the stored network of `previous` is
    // replaced by the edit copy `edited` (its record and events; the name may
    // change) in one transaction that deletes the old row and event rows and
    // writes the edited ones; then in memory: the old item leaves the tree,
    // the map, the lists, the event handling and the shortcut bars (it stays
    // alive with no record), and a new item of the document's own takes the
    // copy's record and events, which are registered. Returns the new item;
    // nullptr, with nothing changed in the store or in memory, when the
    // store refused (the database-error box says why) or the new name is
    // empty or another's. The caller keeps the edit copy. The adapter
    // binding, capture switch and report membership stay the stored
    // record's; reports that listed the old item list the new one in its
    // place, and the new item keeps the old one's view switches.
    ExplorerInfo* ReplaceNetwork(ExplorerInfo& previous, ExplorerInfo& edited);
    // The cut: row and event rows leave the store, the item leaves tree, map
    // and shortcut bars; the record leaves the network list and stays only
    // as the paste source, under the "DELxxyyzzDEL" name (a record never
    // stored: true, nothing done).
    bool DeleteNetworkDBOnly(CCfgNet& network);
    // The target's event rows become its own events followed by copies of
    // the source's.
    bool CopyNetworkEvents(ExplorerInfo& target, const ExplorerInfo& source);
    // The new event record belongs to the network-event list from the start
    // (stored when the network is added); the entry to the edited item.
    EventInfo* CreateNetworkEvent(DisplayDocument& document, int kind);
    bool RemoveNetworkEvent(DisplayDocument& document, EventInfo& entry);
    // The paste: a network made from the copied (or cut) item's record under
    // `newName`, with copies of its events, stored in one transaction and
    // shown under the Network root. An empty name or one in use: box 206.
    ExplorerInfo* PasteNetwork(const ExplorerInfo& copied, const std::string& newName);

    // ---- Events of an editor's copy (CWardlineSystemDocEditEvents.cpp) -------
    // The event records made for an edit copy while it was edited (by
    // CreateDeviceEvent, CreateClassEvent or CreateNetworkEvent) sit in the
    // document's event lists until the copy is committed. These take them out
    // again when the edit does not keep them, so that a cancelled edit leaves
    // no record behind. A record that an item of the document's own shows
    // (a committed one) is never taken out.
    //
    // The entry leaves the copy; its record too when it was made for the
    // edit. False when the copy does not hold the entry.
    bool RemoveEditEvent(ExplorerInfo& edit, EventInfo& entry);
    // Every record made for the copy leaves the event lists; the copy's
    // entries then point at no record. Called before the copy is dropped.
    void ReleaseEditEvents(ExplorerInfo& edit);

    // ---- Adapter bindings and capture switches (CWardlineSystemDocAdapters.cpp)
    // The writes the adapter dialogs and the start-up's adapter matching
    // make. Each stores the network rows it changes in one transaction and
    // changes the records only once that is committed; a refused store
    // shows the database-error box (the operation's name as its tag) and
    // changes nothing. A record that is not in the network list: false,
    // nothing done.
    //
    // A new network named `name` (its key: "/" becomes "-"), described
    // `description` and bound to the adapter with that MAC text at that
    // position: stored in one row with its binding, then in the network
    // list and map and under the Network root as running. None, and nothing
    // said, for an empty name or one in use.
    ExplorerInfo* CreateNetworkForAdapter(const std::string& name, const std::string& description,
                                          const std::string& macText, int adapterIndex);
    // The network bound to the adapter with that MAC text at that position.
    bool AssignAdapter(CCfgNet& network, const std::string& macText, int adapterIndex);
    // The network's binding released: no adapter address, adapter index -1.
    // With the box hidden, a refused store is left for the caller to report
    // (TakeStoreErrorText says why).
    enum class StoreErrorBox { Shown, Hidden };
    bool ReleaseAdapter(CCfgNet& network, StoreErrorBox box = StoreErrorBox::Shown);
    // Every listed network's capture switch as given, in one transaction.
    bool SetCaptureEnabled(const std::vector<std::pair<CCfgNet*, bool>>& switches);
    // The position at which this run found the network's adapter. Memory
    // only: positions hold for one run and are not stored.
    bool SetAdapterIndex(CCfgNet& network, int adapterIndex);

    // ---- Log groups (CWardlineSystemDocLogGroups.cpp) -----------------------
    // A new group (a copy of `source` with copies of its levels, or a group
    // with one "default" level) stored with its levels; none for an empty or
    // taken name or a refused store (with the box).
    ExplorerInfo* CreateLogGroup(const std::string& name, const CCfgLogGroup* source = nullptr);
    // A level in the level list only (nothing stored).
    CCfgLogGroupLevel* CreateLogGroupLevel(const std::string& groupName, const std::string& levelName,
                                           const CCfgLogGroupLevel* source = nullptr);
    bool CreateNewLogGroup(const std::string& name);
    // The group and exactly `levels` stored together; with `oldName` the
    // group is renamed, and its item, map entry and listed levels follow.
    // The number of levels stored, or -1 (no box) when refused.
    int SaveLogGroup(CCfgLogGroup& group, const std::vector<const CCfgLogGroupLevel*>& levels,
                     const std::optional<std::string>& oldName = std::nullopt);
    bool DeleteLogGroup(CCfgLogGroup& group);
    // One level of the log-group editor's commit: the listed record it was
    // copied from (null for a level added in the editor) and the edited copy.
    struct LogGroupLevelEdit {
        CCfgLogGroupLevel* listed = nullptr;
        const CCfgLogGroupLevel* edited = nullptr;
    };
    // The log-group editor's commit: the listed `group` takes the fields of
    // its edited copy and its levels become exactly `levels`, in that order
    // (listed levels of the group not among them are removed). A rename of
    // the group (from the listed record's name) or of a level carries the
    // new names into every event that reports to them. The store is written
    // first, in one transaction; memory, the item, the map and the tree
    // change only once it is committed. False, with nothing changed and no
    // box, when the store refused, the name is empty or another group's, a
    // level name is empty or repeated, or there is no level.
    bool CommitLogGroupEdit(CCfgLogGroup& group, const CCfgLogGroup& edited,
                            const std::vector<LogGroupLevelEdit>& levels);

    // ---- Reports (CWardlineSystemDocReports.cpp) ----------------------------
    // A report of the list, saved (renamed from `oldName` when given) with,
    // for a report of selected items, its bit set on exactly the selected
    // devices and networks. An empty name or another report's: box 206.
    bool SaveReport(CCfgReport& report, const std::optional<std::string>& oldName = std::nullopt);
    // A new report: saved, then it joins the list. The listed record, or
    // nullptr when the store refused it.
    CCfgReport* SaveNewReport(std::unique_ptr<CCfgReport> report);
    // The row leaves the store and the report's bit every device and
    // network, in the store and in memory.
    bool DeleteReport(CCfgReport& report);

    // ---- Model, for the user interface and tests ----------------------------
    // The text of the store's last failure, handed over once (the store
    // itself is written only through the operations above).
    std::string TakeStoreErrorText() { return m_Store->GetErrorText(); }
    const SystemDocServices& GetServices() const { return m_Services; }
    ExplorerInfo* GetDeviceRoot() const { return m_DeviceRoot; }
    ExplorerInfo* GetNetworkRoot() const { return m_NetworkRoot; }
    ExplorerInfo* GetLogRoot() const { return m_LogRoot; }
    const RecordList<CCfgDeviceEvent>& GetDeviceEvents() const { return m_DeviceEvents; }
    const RecordList<CCfgNetworkEvent>& GetNetworkEvents() const { return m_NetworkEvents; }
    const RecordList<CCfgClassEvent>& GetClassEvents() const { return m_ClassEvents; }
    const RecordList<CCfgClass>& GetClasses() const { return m_Classes; }
    const RecordList<CCfgDevice>& GetDevices() const { return m_Devices; }
    const RecordList<CCfgNet>& GetNetworks() const { return m_Networks; }
    const RecordList<CCfgLogGroup>& GetLogGroups() const { return m_LogGroups; }
    const RecordList<CCfgLogGroupLevel>& GetLogGroupLevelList() const { return m_LogGroupLevels; }
    const RecordList<CCfgReport>& GetReports() const { return m_Reports; }
    // Every explorer item the document has made, roots included.
    const std::vector<std::unique_ptr<ExplorerInfo>>& GetItems() const { return m_Items; }

protected:
    // A new item owned by the document, reporting to the items' services.
    ExplorerInfo* NewItem();
    // The database-error box with string 579, the tag and the store's text.
    void ShowDatabaseError(const std::string& tag);
    // The tree node of the parent a device goes under: its class's node, or
    // the Device root for an empty or unknown class (an unknown one is
    // reported and emptied).
    ExplorerTreeItem DeviceParentNode(CCfgDevice& device);
    // Rebuilds every report's item list from the membership bits of the
    // devices and networks in the maps.
    void RebuildReportItems();
    // A loaded event record's entry, attached to the item of its owner; an
    // owner that is not in `owners` is reported with `missingText`.
    void AttachLoadedEvent(CCfgEvent& record, int objectType, const NameMap& owners, const std::string& ownerName,
                           const std::string& missingText);
    // The database file that `path` and `name` name, as shown in messages.
    static std::string DatabaseFileText(const std::string& path, const std::string& name);
    // Removes from the application's maps every entry that points at an
    // item of this document.
    void ForgetMapEntries();
    // Drops what an earlier load made: the roots with their tree nodes, the
    // map entries, the items and every record list.
    void Unload();
    // What the editing operations that devices, classes and networks share
    // work on (SystemDocEditing.h); a network's node shows `flag` as with
    // InsertNetworkNode.
    system_doc_editing::KindParts<CCfgDevice> DeviceParts();
    system_doc_editing::KindParts<CCfgClass> ClassParts();
    system_doc_editing::KindParts<CCfgNet> NetworkParts(int flag = 0);

    // Record lists (owned).
    template <class T>
    static T* FindIn(const RecordList<T>& list, const T* record);
    template <class T>
    static std::unique_ptr<T> TakeFrom(RecordList<T>& list, const T* record);

    SystemDocServices m_Services;
    std::unique_ptr<CConfig> m_Store;
    ExplorerInfo* m_DeviceRoot = nullptr;
    ExplorerInfo* m_NetworkRoot = nullptr;
    ExplorerInfo* m_LogRoot = nullptr;
    RecordList<CCfgDeviceEvent> m_DeviceEvents;
    RecordList<CCfgNetworkEvent> m_NetworkEvents;
    RecordList<CCfgClassEvent> m_ClassEvents;
    RecordList<CCfgClass> m_Classes;
    RecordList<CCfgDevice> m_Devices;
    RecordList<CCfgNet> m_Networks;
    // Networks cut from the explorer, kept only as the source of a paste:
    // out of the network list, so that nothing that walks or writes the
    // configured networks brings them back.
    RecordList<CCfgNet> m_CutNetworks;
    RecordList<CCfgLogGroup> m_LogGroups;
    RecordList<CCfgLogGroupLevel> m_LogGroupLevels;
    RecordList<CCfgReport> m_Reports;
    std::vector<std::unique_ptr<ExplorerInfo>> m_Items;
    std::string m_Path;
    std::string m_Name;
    // Path and Name of the database the store has open.
    std::string m_OpenPath;
    std::string m_OpenName;
    // Why the load under way failed.
    std::string m_LoadError;
};

template <class T>
T* CWardlineSystemDoc::FindIn(const RecordList<T>& list, const T* record)
{
    for (const auto& entry : list)
        if (entry.get() == record)
            return entry.get();
    return nullptr;
}

template <class T>
std::unique_ptr<T> CWardlineSystemDoc::TakeFrom(RecordList<T>& list, const T* record)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == record) {
            std::unique_ptr<T> taken = std::move(*it);
            list.erase(it);
            return taken;
        }
    }
    return nullptr;
}
