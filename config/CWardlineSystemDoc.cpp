// CWardlineSystemDoc: the configuration model, its loading and look-ups.
#include "config/CWardlineSystemDoc.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <utility>

#include "resources/StringTable.h"

namespace {

// String numbers of the texts the loading shows.
constexpr unsigned kStringDeviceRoot = 109;
constexpr unsigned kStringNetworkRoot = 110;
constexpr unsigned kStringLogRoot = 111;
constexpr unsigned kStringCannotAccess = 557;
constexpr unsigned kStringClassTwice = 189;
constexpr unsigned kStringClassEventOwnerMissing = 195;
constexpr unsigned kStringDeviceEventOwnerMissing = 339;

// Icon names of devices and classes and the tree image of each.
struct IconRow {
    const char* name;
    int image;
};
// Read in both directions, by GetIconImageIndex and GetIconNameForImage, so names and images must
// both stay unique. With a repeated image, the reverse look-up would give the name of the earlier
// row.
constexpr std::array<IconRow, 12> kIcons{{
    {"Default", 0},
    {"Server", 7},
    {"Router", 8},
    {"Workstation", 9},
    {"Portable", 12},
    {"Gateway", 13},
    {"Switch", 14},
    {"Printer", 15},
    {"LANDisk", 16},
    {"PDA", 17},
    {"Wireless", 18},
    {"WAN", 19},
}};

// The first `placeholder` in `format` replaced by `value`.
std::string Fill(std::string format, const std::string& placeholder, const std::string& value)
{
    // Only the first hit is replaced, and a text without the placeholder comes back unchanged. The
    // caller passes the placeholder because the texts differ: the one for a repeated class uses
    // %s, the ones for missing event owners use %1.
    const std::size_t at = format.find(placeholder);
    if (at != std::string::npos)
        format.replace(at, placeholder.size(), value);
    return format;
}

} // namespace

CWardlineSystemDoc::CWardlineSystemDoc(const SystemDocServices& services)
    : m_Services(services), m_Store(std::make_unique<CConfig>())
{
}

// The body runs while m_Items still exists, which ForgetMapEntries needs: it recognises the
// document's map entries by comparing them with those items.
CWardlineSystemDoc::~CWardlineSystemDoc()
{
    // The application's maps outlive the document: they must not keep
    // pointers to its items. The tree is left alone (it may already be gone
    // when the application ends).
    ForgetMapEntries();
}

// ---- Access word --------------------------------------------------------------

bool CWardlineSystemDoc::SetConfigPassword(const std::string& text)
{
    CCfgWardline* settings = m_Services.application->GetSystemSettings();
    if (settings == nullptr || !m_Store->IsOpen())
        return false;
    // The new word is set on a copy and saved from there. If the record refuses it or the save
    // fails, the settings in use keep the old word, so memory and database stay in step.
    CCfgWardline changed(*settings);
    if (!changed.SetConfigPassword(text))
        return false;
    if (!m_Store->SaveSystemSettings(changed)) {
        ShowDatabaseError("SetConfigPassword");
        return false;
    }
    // The stored hash, not a second hashing (which would salt it anew).
    return settings->SetConfigPasswordStored(changed.GetConfigPassword());
}

// On success errorText is left as the caller passed it, so only the return value tells the
// outcome.
bool CWardlineSystemDoc::SaveSystemSettings(std::string& errorText)
{
    CCfgWardline* settings = m_Services.application->GetSystemSettings();
    if (settings == nullptr || !m_Store->IsOpen()) {
        // With the store open but no settings present there is no store error to report. The
        // caller then gets false with an empty text and must be ready for that.
        errorText = m_Store->IsOpen() ? std::string() : m_Store->GetErrorText();
        return false;
    }
    if (m_Store->SaveSystemSettings(*settings))
        return true;
    errorText = m_Store->GetErrorText();
    return false;
}

bool CWardlineSystemDoc::CheckConfigPassword(const std::string& text) const
{
    // Without loaded settings every text is refused, so a check made before the first successful
    // load fails.
    const CCfgWardline* settings = m_Services.application->GetSystemSettings();
    return settings != nullptr && settings->CheckConfigPassword(text);
}

// ---- Loading ------------------------------------------------------------------

bool CWardlineSystemDoc::LoadConfiguration()
{
    // Both members are passed on by reference. Inside OpenAndLoad the parameter name is therefore
    // m_Name itself during this call.
    return OpenAndLoad(m_Path, m_Name);
}

bool CWardlineSystemDoc::OpenAndLoad(const std::string& path, const std::string& name)
{
    // A load replaces whatever an earlier load made: one set of roots, each
    // record once.
    Unload();
    m_LoadError.clear();
    // From here on, a step that fails leaves its reason in m_LoadError and returns false. The
    // message is shown once, at the end of this method.
    bool loaded = OpenDatabase(path, name);
    if (loaded) {
        // The roots must exist before any records are loaded, since networks, classes, devices and
        // log groups are inserted beneath them.
        CreateExplorerRoots();
        ResetApplicationMaps();
        // The first failure skips the remaining steps. Events come last because AttachLoadedEvent
        // finds their owners in the class, device and network maps, which the earlier steps fill.
        // What was loaded before a failure stays until the next Unload.
        loaded = LoadNetworks() && LoadClassesAndDevices() && LoadLogGroups() && LoadReports() && LoadEvents();
    }
    if (loaded) {
        // Needs devices, networks and reports together, so it runs only after a complete load.
        RebuildReportItems();
        return true;
    }
    std::string text = m_LoadError;
    if (text.empty())
        text = LoadResourceString(kStringCannotAccess);
    // The message must be built before m_Name is cleared: when LoadConfiguration is the caller,
    // name refers to m_Name and would already be empty.
    m_Services.messages->ShowMessage(DatabaseFileText(path, name) + ": " + text);
    m_Name.clear();
    return false;
}

bool CWardlineSystemDoc::OpenDatabase(const std::string& path, const std::string& name)
{
    // The open store is kept unless another database is asked for.
    const bool same = m_Store->IsOpen() && path == m_OpenPath && name == m_OpenName;
    if (!same) {
        // The store takes the name first and the path second, the reverse of this method's own
        // parameters. Both are strings, so the compiler would not notice a swap.
        const bool opened = m_Store->Open(name, path);
        // An archive carried into a database without some of its networks:
        // the user learns which, and where the archive is kept.
        if (const std::string notice = m_Store->GetNoticeText(); !notice.empty())
            m_Services.messages->ShowMessage(DatabaseFileText(path, name) + ": " + notice);
        if (!opened) {
            m_LoadError = m_Store->GetErrorText();
            return false;
        }
        // Recorded only after a successful open, because the comparison above relies on them to
        // tell which database the open store holds.
        m_OpenPath = path;
        m_OpenName = name;
    }
    // The settings are read again even when the open store is kept, so a repeated load picks up
    // what the database holds now.
    std::unique_ptr<CCfgWardline> settings = m_Store->LoadSystemSettings();
    if (!settings) {
        m_LoadError = m_Store->GetErrorText();
        return false;
    }
    m_Services.application->SetSystemSettings(std::move(settings));
    return true;
}

void CWardlineSystemDoc::CreateExplorerRoots()
{
    struct RootRow {
        unsigned textId;
        int kind;
        int image;
        // Points to the member that receives the new root, which lets one loop fill m_NetworkRoot,
        // m_DeviceRoot and m_LogRoot.
        ExplorerInfo** root;
    };
    // The order of the rows is the order in which the roots are inserted into the tree.
    const RootRow roots[] = {
        {kStringNetworkRoot, ExplorerInfo::KIND_NETWORK, kImageNetworkRoot, &m_NetworkRoot},
        {kStringDeviceRoot, ExplorerInfo::KIND_DEVICE, kImageDeviceRoot, &m_DeviceRoot},
        {kStringLogRoot, ExplorerInfo::KIND_LOG_GROUP, kImageLogRoot, &m_LogRoot},
    };
    for (const RootRow& row : roots) {
        ExplorerInfo* item = NewItem();
        const std::string text = LoadResourceString(row.textId);
        item->SetName(text);
        item->SetText(text);
        item->SetKind(row.kind);
        item->SetSecondKind(1);
        item->SetImage(row.image);
        item->SetRoot(true);
        item->SetLive(true);
        // The tree is given the item's address, and the item in turn keeps the tree handle.
        // Children read that handle later as their parent, so it must be set before any record is
        // inserted.
        item->SetTreeItem(m_Services.explorer->InsertItem(kNoTreeItem, row.image, text, item));
        m_Services.explorer->SetRootItem(row.kind, item->GetTreeItem());
        *row.root = item;
    }
}

// Resets the protocol maps and the monitor switch only. The name maps of classes, devices,
// networks and log groups are emptied of the document's entries by ForgetMapEntries. The result is
// true in every case, and OpenAndLoad does not look at it.
bool CWardlineSystemDoc::ResetApplicationMaps()
{
    ApplicationState& application = *m_Services.application;
    application.GetProtocolRowMap().clear();
    application.GetProtocolBitMap().clear();
    BuildProtocolTableMaps(application.GetProtocolRowMap(), application.GetProtocolBitMap());
    // OpenDatabase has already handed over the settings by the time a load gets here. Without
    // settings the monitor counts as not disabled.
    const CCfgWardline* settings = application.GetSystemSettings();
    application.SetDataMonitorDisabled(settings != nullptr && settings->IsDataMonitorDisabled());
    return true;
}

bool CWardlineSystemDoc::LoadNetworks()
{
    RecordList<CCfgNet> loaded;
    const bool ok = m_Store->LoadNetworks(loaded);
    // Networks read before a failure are still taken over and shown, and the failure is reported
    // afterwards. LoadClassesAndDevices, by contrast, takes over nothing unless both of its reads
    // succeed.
    for (auto& network : loaded) {
        // The record moves into the document's list first, since the tree item keeps a plain
        // pointer to it and the list is what keeps it alive.
        m_Networks.push_back(std::move(network));
        InsertNetworkNode(*m_Networks.back(), *NewItem(), 0);
    }
    if (!ok)
        m_LoadError = m_Store->GetErrorText();
    return ok;
}

// A flag of 1 selects the image of a running network, any other value the ordinary one. Loading
// passes 0.
void CWardlineSystemDoc::InsertNetworkNode(CCfgNet& network, ExplorerInfo& item, int flag)
{
    item.SetName(network.GetName());
    // Of two networks with the same name, the later one takes the map entry, while both keep their
    // tree nodes. RebuildReportItems allows for this.
    m_Services.application->GetNetworkMap()[item.GetName()] = &item;
    item.SetKind(ExplorerInfo::KIND_NETWORK);
    item.SetSecondKind(1);
    item.SetImage(flag == 1 ? kImageNetworkRunning : kImageNetwork);
    item.SetRecord(&network);
    const ExplorerTreeItem parent = m_NetworkRoot != nullptr ? m_NetworkRoot->GetTreeItem() : kNoTreeItem;
    item.SetTreeItem(m_Services.explorer->InsertItem(parent, item.GetImage(), item.GetName(), &item));
}

bool CWardlineSystemDoc::LoadClassesAndDevices()
{
    // A load through OpenAndLoad arrives with the store open. With a closed store, the database
    // named by m_Path and m_Name is opened here and noted as the open one, just as OpenDatabase
    // does.
    if (!m_Store->IsOpen()) {
        if (!m_Store->Open(m_Name, m_Path)) {
            m_LoadError = m_Store->GetErrorText();
            return false;
        }
        m_OpenPath = m_Path;
        m_OpenName = m_Name;
    }
    RecordList<CCfgDevice> devices;
    RecordList<CCfgClass> classes;
    // Both lists are read completely before either is used, so a failure adds no classes without
    // their devices.
    if (!m_Store->LoadDevices(devices) || !m_Store->LoadClasses(classes)) {
        m_LoadError = m_Store->GetErrorText();
        return false;
    }
    ApplicationState& application = *m_Services.application;
    NameMap& classMap = application.GetClassMap();
    const ExplorerTreeItem deviceRoot = m_DeviceRoot != nullptr ? m_DeviceRoot->GetTreeItem() : kNoTreeItem;

    // Classes go first because DeviceParentNode places each device beneath the node of its class.
    for (auto& owned : classes) {
        // The reference is taken before the pointer is moved. Moving a unique_ptr leaves the
        // object where it is, so the reference stays valid, whereas owned is empty after the next
        // line.
        CCfgClass& deviceClass = *owned;
        m_Classes.push_back(std::move(owned));
        // The first class of a name keeps the map entry and the node. A second one is reported and
        // gets no node, but its record stays in m_Classes.
        if (classMap.contains(deviceClass.GetName())) {
            m_Services.messages->ShowMessage(
                Fill(LoadResourceString(kStringClassTwice), "%s", deviceClass.GetName()));
            continue;
        }
        ExplorerInfo* item = NewItem();
        item->SetName(deviceClass.GetName());
        item->SetKind(ExplorerInfo::KIND_CLASS);
        item->SetSecondKind(2);
        item->SetImage(GetIconImageIndex(deviceClass.GetIconName()));
        item->SetRecord(&deviceClass);
        item->SetTreeItem(m_Services.explorer->InsertItem(deviceRoot, item->GetImage(), item->GetName(), item));
        classMap[item->GetName()] = item;
    }

    for (auto& owned : devices) {
        CCfgDevice& device = *owned;
        m_Devices.push_back(std::move(owned));
        // The address list belongs to the application and outlives a load. A device without the
        // setting therefore has its address taken out, not merely passed over, or an entry from an
        // earlier load would remain.
        if (device.IsIpConversationReporting())
            application.AddMacOnlyAddress(device.GetAddress());
        else
            application.RemoveMacOnlyAddress(device.GetAddress());
        // This call may show a message and clear the device's class, so it is more than a look-up
        // and should run once per device.
        const ExplorerTreeItem parent = DeviceParentNode(device);
        ExplorerInfo* item = NewItem();
        item->SetName(device.GetName());
        item->SetKind(ExplorerInfo::KIND_DEVICE);
        item->SetSecondKind(1);
        item->SetImage(GetIconImageIndex(device.GetIconName()));
        item->SetRecord(&device);
        item->SetTreeItem(m_Services.explorer->InsertItem(parent, item->GetImage(), item->GetName(), item));
        // A later device of the same name replaces the earlier one in the map, so name look-ups
        // and events reach the later item. The earlier device still has its node.
        application.GetDeviceMap()[item->GetName()] = item;
    }
    return true;
}

bool CWardlineSystemDoc::LoadLogGroups()
{
    RecordList<CCfgLogGroup> groups;
    RecordList<CCfgLogGroupLevel> levels;
    if (!m_Store->LoadLogGroups(groups) || !m_Store->LoadLogGroupLevels(levels)) {
        m_LoadError = m_Store->GetErrorText();
        return false;
    }
    // Levels get no tree node. They stay in one flat list for all groups and are found again by
    // group name through FindLogGroupLevel and GetLogGroupLevels.
    for (auto& level : levels)
        m_LogGroupLevels.push_back(std::move(level));
    const ExplorerTreeItem logRoot = m_LogRoot != nullptr ? m_LogRoot->GetTreeItem() : kNoTreeItem;
    for (auto& owned : groups) {
        CCfgLogGroup& group = *owned;
        m_LogGroups.push_back(std::move(owned));
        ExplorerInfo* item = NewItem();
        item->SetName(group.GetName());
        item->SetKind(ExplorerInfo::KIND_LOG_GROUP);
        item->SetSecondKind(4);
        item->SetImage(kImageLogGroup);
        item->SetRecord(&group);
        item->SetTreeItem(m_Services.explorer->InsertItem(logRoot, item->GetImage(), item->GetName(), item));
        m_Services.application->GetLogGroupMap()[item->GetName()] = item;
    }
    return true;
}

bool CWardlineSystemDoc::LoadReports()
{
    RecordList<CCfgReport> reports;
    const bool ok = m_Store->LoadReports(reports);
    // Reports get neither a tree item nor a map entry, and FindReport searches this list instead.
    // Their item lists are filled later by RebuildReportItems.
    for (auto& report : reports)
        m_Reports.push_back(std::move(report));
    if (!ok)
        m_LoadError = m_Store->GetErrorText();
    return ok;
}

bool CWardlineSystemDoc::LoadEvents()
{
    RecordList<CCfgClassEvent> classEvents;
    RecordList<CCfgDeviceEvent> deviceEvents;
    RecordList<CCfgNetworkEvent> networkEvents;
    // All three kinds are read before any event is attached, so a failed read leaves no item with
    // only some of its events.
    if (!m_Store->LoadClassEvents(classEvents) || !m_Store->LoadDeviceEvents(deviceEvents)
        || !m_Store->LoadNetworkEvents(networkEvents)) {
        m_LoadError = m_Store->GetErrorText();
        return false;
    }
    ApplicationState& application = *m_Services.application;

    for (auto& owned : classEvents) {
        CCfgClassEvent& record = *owned;
        // The record is kept whether or not an owner turns up, because AttachLoadedEvent decides
        // only about the entry shown on the item.
        m_ClassEvents.push_back(std::move(owned));
        AttachLoadedEvent(record, EventInfo::kObjectClass, application.GetClassMap(), record.GetOwnerName(),
                          Fill(LoadResourceString(kStringClassEventOwnerMissing), "%1", record.GetOwnerName()));
    }
    for (auto& owned : deviceEvents) {
        CCfgDeviceEvent& record = *owned;
        m_DeviceEvents.push_back(std::move(owned));
        AttachLoadedEvent(record, EventInfo::kObjectDevice, application.GetDeviceMap(), record.GetOwnerName(),
                          Fill(LoadResourceString(kStringDeviceEventOwnerMissing), "%1", record.GetOwnerName()));
    }
    for (auto& owned : networkEvents) {
        CCfgNetworkEvent& record = *owned;
        m_NetworkEvents.push_back(std::move(owned));
        AttachLoadedEvent(record, EventInfo::kObjectNetwork, application.GetNetworkMap(), record.GetOwnerName(),
                          "Network " + record.GetOwnerName() + " missing. Event not loaded.");
    }
    return true;
}

// The entry only points to the record, which stays owned by the document's event list. The entry
// itself belongs to this method until AddEvent passes it to the owner's item; on the early returns
// it is destroyed.
void CWardlineSystemDoc::AttachLoadedEvent(CCfgEvent& record, int objectType, const NameMap& owners,
                                           const std::string& ownerName, const std::string& missingText)
{
    auto entry = std::make_unique<EventInfo>();
    entry->SetEventRecord(&record);
    entry->SetObjectType(objectType);
    entry->SetKind(record.GetKind());
    // An event without an owner name belongs to nothing: its record stays
    // in the list, no entry is shown.
    if (ownerName.empty())
        return;
    auto owner = owners.find(ownerName);
    // The event is reported and left without an entry, but the load goes on: a missing owner does
    // not make LoadEvents fail.
    if (owner == owners.end() || owner->second == nullptr) {
        m_Services.messages->ShowMessage(missingText);
        return;
    }
    ExplorerInfo& item = *owner->second;
    // The item is asked for a device, then a class, then a network, and the first one present
    // becomes the configuration object.
    if (CCfgDevice* device = item.GetDevice())
        entry->SetConfigObject(device);
    else if (CCfgClass* deviceClass = item.GetClass())
        entry->SetConfigObject(deviceClass);
    else if (CCfgNet* network = item.GetNetwork())
        entry->SetConfigObject(network);
    item.AddEvent(std::move(entry));
}

// Passes on the store's answer and nothing more: no message is shown here and no records are
// loaded into the document.
bool CWardlineSystemDoc::CreateDatabaseFromTemplate(const std::string& path, const std::string& name)
{
    return m_Store->CreateDatabase(path, name);
}

// ---- Look-ups -----------------------------------------------------------------

namespace {

// Uses find and not the index operator, which would add a null entry for each unknown name.
// Callers get null both for an empty name and for an unknown one.
ExplorerInfo* FindInMap(const ApplicationState::NameMap& map, const std::string& name)
{
    if (name.empty())
        return nullptr;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

} // namespace

ExplorerInfo* CWardlineSystemDoc::FindClassInfo(const std::string& name) const
{
    return FindInMap(m_Services.application->GetClassMap(), name);
}

ExplorerInfo* CWardlineSystemDoc::FindDeviceInfo(const std::string& name) const
{
    return FindInMap(m_Services.application->GetDeviceMap(), name);
}

ExplorerInfo* CWardlineSystemDoc::FindNetworkInfo(const std::string& name) const
{
    return FindInMap(m_Services.application->GetNetworkMap(), name);
}

ExplorerInfo* CWardlineSystemDoc::FindLogGroupInfo(const std::string& name) const
{
    return FindInMap(m_Services.application->GetLogGroupMap(), name);
}

// Gives the name back when the class map knows it and an empty text otherwise, so the result can
// be used directly as a class name, with empty meaning no class.
std::string CWardlineSystemDoc::ValidateClassName(const std::string& name) const
{
    return m_Services.application->GetClassMap().contains(name) ? name : std::string();
}

bool CWardlineSystemDoc::HasDeviceAddress(int addressType, const std::string& address) const
{
    // Type and address must both match. The address is compared exactly, including upper and lower
    // case, unlike the adapter addresses in SameMacText.
    for (const auto& device : m_Devices)
        if (device->GetAddressType() == addressType && device->GetAddress() == address)
            return true;
    return false;
}

// Only letter case is ignored; separators count. "00-1A" equals "00-1a" but differs from "00:1a".
// Two empty texts are equal.
bool CWardlineSystemDoc::SameMacText(const std::string& left, const std::string& right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        // tolower is defined only for EOF and values an unsigned char can hold, so a plain char
        // with a negative value must be converted first.
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

bool CWardlineSystemDoc::IsAdapterAssigned(const std::string& macText) const
{
    for (const auto& network : m_Networks)
        if (SameMacText(network->GetAdapterAddress(), macText))
            return true;
    return false;
}

// Names are compared exactly and the first match wins. The pointer is borrowed from m_Reports and
// ends with the next Unload, so it must not be kept across a load.
CCfgReport* CWardlineSystemDoc::FindReport(const std::string& name) const
{
    for (const auto& report : m_Reports)
        if (report->GetName() == name)
            return report.get();
    return nullptr;
}

CCfgLogGroupLevel* CWardlineSystemDoc::FindLogGroupLevel(const std::string& groupName,
                                                         const std::string& levelName) const
{
    for (const auto& level : m_LogGroupLevels)
        if (level->GetGroupName() == groupName && level->GetLevelName() == levelName)
            return level.get();
    return nullptr;
}

// False means that no levels are loaded at all, not that this group has none. If only group A has
// levels, asking for group B returns true with an empty list. The pointers remain owned by the
// document.
bool CWardlineSystemDoc::GetLogGroupLevels(const std::string& groupName,
                                           std::vector<CCfgLogGroupLevel*>& levels) const
{
    levels.clear();
    if (m_LogGroupLevels.empty())
        return false;
    for (const auto& level : m_LogGroupLevels)
        if (level->GetGroupName() == groupName)
            levels.push_back(level.get());
    return true;
}

// The comparison is exact, so "server" is not found and gives 0, the same image as "Default".
int CWardlineSystemDoc::GetIconImageIndex(const std::string& iconName)
{
    for (const IconRow& row : kIcons)
        if (iconName == row.name)
            return row.image;
    return 0;
}

// The reverse of GetIconImageIndex. Image 8 gives "Router", while 10, which no row has, gives
// "Default".
std::string CWardlineSystemDoc::GetIconNameForImage(int image)
{
    for (const IconRow& row : kIcons)
        if (row.image == image)
            return row.name;
    return "Default";
}

// ---- Helpers ------------------------------------------------------------------

ExplorerInfo* CWardlineSystemDoc::NewItem()
{
    // Each item is allocated on its own, so its address holds while m_Items grows. The tree, the
    // name maps and the report lists all keep such plain pointers, which end when Unload clears
    // m_Items.
    m_Items.push_back(std::make_unique<ExplorerInfo>());
    m_Items.back()->SetServices(m_Services.items);
    return m_Items.back().get();
}

void CWardlineSystemDoc::ShowDatabaseError(const std::string& tag)
{
    // The text is whatever error the store holds at this moment, so this belongs directly after
    // the store call that failed.
    m_Services.messages->ShowDatabaseError(kStringDatabaseError, m_Store->GetErrorText(), tag);
}

ExplorerTreeItem CWardlineSystemDoc::DeviceParentNode(CCfgDevice& device)
{
    const ExplorerTreeItem deviceRoot = m_DeviceRoot != nullptr ? m_DeviceRoot->GetTreeItem() : kNoTreeItem;
    const std::string className = device.GetDeviceClass();
    if (className.empty())
        return deviceRoot;
    // Works during a load only because LoadClassesAndDevices has already entered the classes in
    // the map.
    if (ExplorerInfo* classItem = FindClassInfo(className))
        return classItem->GetTreeItem();
    m_Services.messages->ShowMessage("Class " + className + " of device " + device.GetName()
                                     + " not found. The device is shown without a class.");
    // Only the record in memory loses its class; nothing is written to the database here. Later
    // code then sees the same classless device that the tree shows.
    device.SetDeviceClass(std::string());
    return deviceRoot;
}

void CWardlineSystemDoc::RebuildReportItems()
{
    for (const auto& report : m_Reports) {
        std::vector<ExplorerInfo*>& items = report->GetItemList();
        // The lists hold borrowed pointers and are built from nothing, so repeating the call adds
        // no item twice.
        items.clear();
        // Membership is stored in the devices and networks under the report's id, not its name.
        // SaveReport keeps the id of an existing row, so renaming a report does not change its
        // items.
        const int id = report->GetId();
        // The name look-up can return the item of another device with the same name. If two
        // devices are called A, the map holds only the later one, and comparing the record
        // pointers stops the earlier one's membership from listing the wrong item.
        for (const auto& device : m_Devices)
            if (device->IsReportMember(id))
                if (ExplorerInfo* item = FindDeviceInfo(device->GetName()); item != nullptr && item->GetDevice() == device.get())
                    items.push_back(item);
        for (const auto& network : m_Networks)
            if (network->IsReportMember(id))
                if (ExplorerInfo* item = FindNetworkInfo(network->GetName());
                    item != nullptr && item->GetNetwork() == network.get())
                    items.push_back(item);
    }
}

std::string CWardlineSystemDoc::DatabaseFileText(const std::string& path, const std::string& name)
{
    std::filesystem::path file(name);
    // An absolute name stands alone and the path is ignored. A relative one is joined to the path:
    // "data" and "a.db" give a.db inside data. With an empty path the name is used as it is.
    if (file.is_relative() && !path.empty())
        file = std::filesystem::path(path) / file;
    return file.string();
}

// Must run before m_Items is cleared, since the items are the only record of which entries belong
// to this document.
void CWardlineSystemDoc::ForgetMapEntries()
{
    ApplicationState* application = m_Services.application;
    if (application == nullptr)
        return;
    auto forget = [this](NameMap& map) {
        // Entries are matched by item address, not by name, so an entry that points to some other
        // item stays even if a loaded record has the same name. The addresses are only compared,
        // never followed.
        std::erase_if(map, [this](const auto& entry) {
            for (const auto& item : m_Items)
                if (item.get() == entry.second)
                    return true;
            return false;
        });
    };
    forget(application->GetClassMap());
    forget(application->GetDeviceMap());
    forget(application->GetNetworkMap());
    forget(application->GetLogGroupMap());
}

// Takes down the loaded model but leaves the store open, along with the noted path and name, so
// that OpenDatabase can use the same connection again.
void CWardlineSystemDoc::Unload()
{
    // CreateExplorerRoots makes the first items before any record is loaded. An empty list
    // therefore means there is nothing to take down.
    if (m_Items.empty())
        return;
    // Done while the items still exist, because DeleteItem works on the item and the tree nodes
    // carry pointers to items.
    for (ExplorerInfo* root : {m_NetworkRoot, m_DeviceRoot, m_LogRoot})
        if (root != nullptr && root->GetTreeItem() != kNoTreeItem)
            m_Services.explorer->DeleteItem(*root);
    for (const auto& item : m_Items) {
        for (int index = 0; index < item->GetEventCount(); ++index) {
            EventInfo* entry = item->GetEvent(index);
            // Entries on classes are passed over; those of the other object types are withdrawn.
            // This has to happen before m_Items is cleared, as the entries belong to the items.
            if (entry->GetObjectType() != EventInfo::kObjectClass)
                m_Services.events->UnregisterEvent(*entry);
        }
        m_Services.shortcuts->RemoveItemsOf(*item);
    }
    ForgetMapEntries();
    // The roots are ordinary members of m_Items, so these pointers would dangle after the next
    // line. Code that looks for a parent node tests them for null.
    m_NetworkRoot = m_DeviceRoot = m_LogRoot = nullptr;
    // Items go before the records because they, and the event entries they own, hold plain
    // pointers to those records.
    m_Items.clear();
    m_Reports.clear();
    m_DeviceEvents.clear();
    m_NetworkEvents.clear();
    m_ClassEvents.clear();
    m_Devices.clear();
    m_Classes.clear();
    m_Networks.clear();
    m_LogGroupLevels.clear();
    m_LogGroups.clear();
}
