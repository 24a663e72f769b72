// CWardlineSystemDoc: editing operations on device classes. As with
// devices, the store is written first in one transaction (a class, its event
// rows and the devices it moves) and memory, the class map and the explorer
// follow only a committed change. A class that goes (deleted or cut) first
// hands its devices to the Device root, class emptied and saved, so that
// they stay configured and visible.
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/CWardlineSystemDoc.h"
#include "config/SystemDocEditing.h"
#include "config/StoreTransaction.h"

using namespace system_doc_editing;

namespace {

constexpr int kSecondKindClass = 2;

// A device of a class that is renamed or goes: its record, its item in the
// device map (none for a record that is not configured) and the row it is
// to be stored with (none for a device that is not stored).
struct MovedDevice {
    CCfgDevice* record = nullptr;
    ExplorerInfo* item = nullptr;
    std::unique_ptr<CCfgDevice> row;
};

std::vector<MovedDevice> DevicesOfClass(const CWardlineSystemDoc::RecordList<CCfgDevice>& devices,
                                        ApplicationState::NameMap& deviceMap, const std::string& className,
                                        const std::string& newClassName)
{
    std::vector<MovedDevice> moved;
    if (className.empty())
        return moved;
    for (const auto& device : devices) {
        if (device->GetDeviceClass() != className)
            continue;
        MovedDevice entry;
        entry.record = device.get();
        auto it = deviceMap.find(device->GetName());
        if (it != deviceMap.end() && it->second != nullptr && it->second->GetDevice() == device.get())
            entry.item = it->second;
        // Only a configured, stored device has a row; a cut record keeps
        // none and is never written back.
        if (entry.item != nullptr && !device->IsNew()) {
            entry.row = std::make_unique<CCfgDevice>();
            entry.row->CopyAll(*device);
            entry.row->SetDeviceClass(newClassName);
        }
        moved.push_back(std::move(entry));
    }
    return moved;
}

bool SaveMovedDevices(CConfig& store, const std::vector<MovedDevice>& moved)
{
    for (const MovedDevice& device : moved)
        if (device.row && !store.SaveDevice(*device.row))
            return false;
    return true;
}

// The devices of a class that goes: class emptied, and a device shown under
// the class's node moves under the Device root (before the class's node and
// everything below it is deleted).
void MoveDevicesToRoot(CWardlineSystemDoc& doc, std::vector<MovedDevice>& moved)
{
    ExplorerTree& explorer = *doc.GetServices().explorer;
    const ExplorerTreeItem root = doc.GetDeviceRoot() != nullptr ? doc.GetDeviceRoot()->GetTreeItem() : kNoTreeItem;
    for (MovedDevice& device : moved) {
        device.record->SetDeviceClass(std::string());
        if (device.item == nullptr || device.item->GetTreeItem() == kNoTreeItem || !device.item->IsLive())
            continue;
        TakeOutOfTree(explorer, *device.item);
        doc.InsertDeviceNode(*device.record, *device.item, root);
    }
}

} // namespace

ExplorerInfo* CWardlineSystemDoc::CreateNewClass(const std::string& name, const CCfgClass* source)
{
    NameMap& map = m_Services.application->GetClassMap();
    auto deviceClass = source != nullptr ? std::make_unique<CCfgClass>(*source) : std::make_unique<CCfgClass>();
    deviceClass->SetName(name);
    const std::string key = deviceClass->GetName();
    if (key.empty() || map.count(key) != 0)
        return nullptr;
    if (!StoreInOneTransaction(*m_Store, [&] { return m_Store->SaveClass(*deviceClass); })) {
        ShowDatabaseError("CreateNewClass");
        return nullptr;
    }
    // The document owns the record from here on; the class enters the map
    // and the tree when it is added (AddClass) or pasted.
    m_Classes.reserve(m_Classes.size() + 1);
    ExplorerInfo* item = NewItem();
    item->SetName(key);
    item->SetKind(ExplorerInfo::KIND_CLASS);
    item->SetSecondKind(kSecondKindClass);
    item->SetImage(kImageNewClass);
    item->SetRecord(deviceClass.get());
    m_Classes.push_back(std::move(deviceClass));
    return item;
}

bool CWardlineSystemDoc::AddClass(ExplorerInfo& item)
{
    return AddRecord(ClassParts(), item);
}

void CWardlineSystemDoc::InsertClassNode(CCfgClass& deviceClass, ExplorerInfo& item, ExplorerTreeItem parent)
{
    InsertRecordNode(*m_Services.explorer, m_Services.application->GetClassMap(), deviceClass, item, parent,
                     GetIconImageIndex(deviceClass.GetIconName()), ExplorerInfo::KIND_CLASS, kSecondKindClass);
}

bool CWardlineSystemDoc::ModifyClass(ExplorerInfo& item, ExplorerInfo& previous)
{
    const CCfgClass* edited = item.GetClass();
    CCfgClass* stored = previous.GetClass();
    if (edited == nullptr || stored == nullptr)
        return false;
    NameMap& classMap = m_Services.application->GetClassMap();
    NameMap& deviceMap = m_Services.application->GetDeviceMap();
    const std::string oldName = stored->GetName();
    const std::string newName = edited->GetName();
    const bool renamed = newName != oldName;
    if (newName.empty()) {
        ShowNameInUse(*m_Services.messages);
        return false;
    }
    if (renamed) {
        auto held = classMap.find(newName);
        if (held != classMap.end() && held->second != &previous && held->second != &item) {
            ShowNameInUse(*m_Services.messages);
            return false;
        }
    }
    auto eventRows = CopyEventRecords<CCfgClassEvent>(item, newName);
    std::vector<MovedDevice> moved;
    if (renamed)
        moved = DevicesOfClass(m_Devices, deviceMap, oldName, newName);
    const char* failed = StoreInOneTransaction(
        *m_Store, "ModifyClass(1)",
        [&] {
            return m_Store->SaveClass(*edited, oldName) && m_Store->DeleteClassEvents(oldName)
                && RewriteEvents(*m_Store, ConstPointers(eventRows), *edited);
        },
        "ModifyClass(2)", [&] { return SaveMovedDevices(*m_Store, moved); });
    if (failed != nullptr) {
        ShowDatabaseError(failed);
        return false;
    }

    // The edit is committed into the document's own item and record, which
    // everything else (tree, map, device documents, event entries) already
    // points at; the edit copy stays its owner's.
    if (edited != stored)
        stored->CopyAll(*edited);
    stored->SetNew(false);
    // The class's events become document-owned copies of the edited ones.
    std::set<const CCfgEvent*> keep;
    for (int i = 0; i < item.GetEventCount(); ++i)
        keep.insert(item.GetEvent(i)->GetEventRecord());
    if (&item != &previous) {
        for (int i = previous.GetEventCount() - 1; i >= 0; --i) {
            EventInfo* entry = previous.GetEvent(i);
            CCfgEvent* record = entry->GetEventRecord();
            previous.RemoveEvent(entry);
            if (record != nullptr && keep.count(record) == 0)
                EraseListed(m_ClassEvents, record);
        }
    }
    AdoptEventEntries(item, previous, m_ClassEvents, newName, stored);
    for (MovedDevice& device : moved)
        device.record->SetDeviceClass(newName);
    previous.SetName(newName);
    previous.SetImage(GetIconImageIndex(stored->GetIconName()));
    if (previous.GetTreeItem() != kNoTreeItem && previous.IsLive()) {
        m_Services.explorer->SetItemText(previous.GetTreeItem(), newName);
        m_Services.explorer->SetItemInfo(previous.GetTreeItem(), &previous);
        m_Services.explorer->SetItemImage(previous.GetTreeItem(), previous.GetImage());
        if (renamed)
            classMap.erase(oldName);
        classMap[newName] = &previous;
    } else {
        if (renamed)
            classMap.erase(oldName);
        InsertClassNode(*stored, previous, m_DeviceRoot != nullptr ? m_DeviceRoot->GetTreeItem() : kNoTreeItem);
    }
    // The class keeps its item; its shortcuts take the new name and picture.
    m_Services.shortcuts->ReplaceItemInfo(previous, previous);
    return true;
}

bool CWardlineSystemDoc::DeleteClass(CCfgClass& deviceClass)
{
    if (!IsListed(m_Classes, &deviceClass))
        return false;
    NameMap& classMap = m_Services.application->GetClassMap();
    NameMap& deviceMap = m_Services.application->GetDeviceMap();
    ExplorerInfo* item = MappedItem(classMap, deviceClass);
    const std::string name = deviceClass.GetName();
    std::vector<MovedDevice> moved = DevicesOfClass(m_Devices, deviceMap, name, std::string());
    const char* failed = StoreInOneTransaction(
        *m_Store, "DeleteClass", [&] { return SaveMovedDevices(*m_Store, moved) && m_Store->DeleteClass(name); },
        "DeleteClassEvents", [&] { return m_Store->DeleteClassEvents(name); });
    if (failed != nullptr) {
        ShowDatabaseError(failed);
        return false;
    }
    MoveDevicesToRoot(*this, moved);
    if (item != nullptr) {
        TakeOutOfTree(*m_Services.explorer, *item);
        classMap.erase(name);
        DropListedEntries(*item, m_ClassEvents, nullptr);
    }
    DetachRecord(m_Items, static_cast<const CCfgClass*>(&deviceClass));
    EraseListed(m_Classes, &deviceClass);
    return true;
}

bool CWardlineSystemDoc::DeleteClassEvents(ExplorerInfo& item)
{
    return DeleteRecordEvents(ClassParts(), item);
}

bool CWardlineSystemDoc::DeleteClassDBOnly(CCfgClass& deviceClass)
{
    // The class's devices are saved without it in the same transaction and
    // move under the Device root before the class's node goes.
    std::vector<MovedDevice> moved =
        DevicesOfClass(m_Devices, m_Services.application->GetDeviceMap(), deviceClass.GetName(), std::string());
    return CutRecord(
        ClassParts(), deviceClass, [&] { return SaveMovedDevices(*m_Store, moved); },
        [&](const ExplorerInfo*) { MoveDevicesToRoot(*this, moved); });
}

bool CWardlineSystemDoc::CopyClassEvents(ExplorerInfo& target, const ExplorerInfo& source)
{
    return CopyRecordEvents(ClassParts(), target, source);
}

EventInfo* CWardlineSystemDoc::CreateClassEvent(DisplayDocument& document, int kind)
{
    ExplorerInfo* item = document.GetEditItem();
    if (item == nullptr)
        return nullptr;
    return AddNewEventEntry(*item, m_ClassEvents, document.GetClassRecord(), kind);
}

bool CWardlineSystemDoc::RemoveClassEvent(DisplayDocument& document, EventInfo& entry)
{
    // The entry sits on the item being edited or on the shown item.
    ExplorerInfo* owner = nullptr;
    for (ExplorerInfo* candidate : {document.GetEditItem(), document.GetExplorerItem()}) {
        if (candidate == nullptr)
            continue;
        for (int i = 0; i < candidate->GetEventCount() && owner == nullptr; ++i)
            if (candidate->GetEvent(i) == &entry)
                owner = candidate;
        if (owner != nullptr)
            break;
    }
    if (owner == nullptr)
        return false;
    const CCfgEvent* record = entry.GetEventRecord();
    owner->RemoveEvent(&entry);
    // Destroyed once, and only when it is the document's.
    if (record != nullptr)
        EraseListed(m_ClassEvents, record);
    return true;
}

ExplorerInfo* CWardlineSystemDoc::PasteClass(const ExplorerInfo& copied, const std::string& newName)
{
    return PasteRecord(ClassParts(), copied, newName, [](CCfgClass&) {});
}

system_doc_editing::KindParts<CCfgClass> CWardlineSystemDoc::ClassParts()
{
    return {*m_Store,
            m_Services,
            m_Items,
            m_Classes,
            m_ClassEvents,
            m_Services.application->GetClassMap(),
            [this] { return NewItem(); },
            [this](const std::string& tag) { ShowDatabaseError(tag); },
            [this](CCfgClass& deviceClass, ExplorerInfo& item) {
                InsertClassNode(deviceClass, item, m_DeviceRoot != nullptr ? m_DeviceRoot->GetTreeItem() : kNoTreeItem);
            }};
}
