// ExplorerInfo: an explorer item, its event entries, its display state and
// its edit copies.
#include "config/ExplorerInfo.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CCfgLogGroup.h"
#include "config/CCfgNet.h"
#include "config/EventInfo.h"
#include "config/ExplorerItemServices.h"

namespace {

// Serial numbers of items: 0 is never given out.
std::atomic<std::uint64_t> g_NextSerial{1};

// A null result means either that the variant holds another record type or nothing, or that the
// pointer stored for T is null. Callers need not tell these apart.
template <class T>
T* RecordAs(const ExplorerInfo::Record& record)
{
    const auto* held = std::get_if<T*>(&record);
    return held != nullptr ? *held : nullptr;
}

// An exact copy of an event record in the owned form of `EventT`: every
// event field, and the owner name when the source is of that form.
template <class EventT>
std::unique_ptr<CCfgEvent> CopyEventRecord(const CCfgEvent& source)
{
    // The cast succeeds when the source already has the owned form, and the copy constructor then
    // carries over the fields that exist only in that form. Any other source goes through
    // CopyFrom, which sees it only as a CCfgEvent.
    if (const auto* owned = dynamic_cast<const EventT*>(&source))
        return std::make_unique<EventT>(*owned);
    auto copy = std::make_unique<EventT>();
    copy->CopyFrom(source);
    return copy;
}

// The address of whatever record a record or configuration-object variant
// holds (nullptr for none).
template <class Variant>
const void* AddressOf(const Variant& variant)
{
    return std::visit(
        [](const auto& held) -> const void* {
            // The empty alternative is not a pointer, so this has to be decided at compile time:
            // returning it as an address would not compile. The result is an untyped address, fit
            // for comparing identity only.
            if constexpr (std::is_pointer_v<std::decay_t<decltype(held)>>)
                return held;
            else
                return nullptr;
        },
        variant);
}

} // namespace

// fetch_add returns the value before the increment, so the first item gets 1 and the next 2. Being
// atomic, it gives different numbers even to items made at the same time on different threads.
ExplorerInfo::ExplorerInfo() : m_Serial(g_NextSerial.fetch_add(1))
{
    // No active test yet: a zero time that is not valid.
    m_LastTestTime = platform::OleDateTime(0.0);
    // GetActiveTestResult checks this status and answers kTestResultNotTested until a valid time
    // is set, instead of reporting the zero time as a test.
    m_LastTestTime.SetStatus(platform::DateTimeStatus::invalid);
}

// Defined here because the header only forward-declares the entry and record classes, and
// unique_ptr needs the complete types to delete them. Members go in reverse order of declaration,
// so owned records are destroyed before the entries that point at them; the destructor of
// EventInfo must therefore not follow those pointers.
ExplorerInfo::~ExplorerInfo() = default;

CCfgDevice* ExplorerInfo::GetDevice() const
{
    return RecordAs<CCfgDevice>(m_Record);
}

CCfgClass* ExplorerInfo::GetClass() const
{
    return RecordAs<CCfgClass>(m_Record);
}

CCfgNet* ExplorerInfo::GetNetwork() const
{
    return RecordAs<CCfgNet>(m_Record);
}

CCfgLogGroup* ExplorerInfo::GetLogGroup() const
{
    return RecordAs<CCfgLogGroup>(m_Record);
}

// ---- Event entries ----------------------------------------------------------------

bool ExplorerInfo::AddEvent(std::unique_ptr<EventInfo> entry)
{
    if (!entry)
        return false;
    // Room is made before the owner is set, so a failed allocation leaves both the entry and the
    // list as they were.
    m_Events.reserve(m_Events.size() + 1);
    entry->SetOwner(this);
    const bool counts = m_Kind != KIND_CLASS;
    // Read before the move below, which leaves `entry` empty.
    const bool resets = counts && entry->IsResetWhenNormal();
    m_Events.push_back(std::move(entry));
    if (counts) {
        // The mark can change the shown state (1 reads as 2) while the
        // stored one stays: the windows are told about either change.
        const int shownBefore = GetDisplayState();
        if (resets)
            m_ResetWhenNormal = true;
        m_HasEvents = 1;
        // Example: an item with one plain event stores 1 and shows 1. Adding an entry that resets
        // when normal leaves the stored 1, so UpdateDisplayState returns false, but the shown
        // state is now 2 and the change is still posted.
        ReportStateChange(UpdateDisplayState(), shownBefore);
    }
    return true;
}

std::unique_ptr<EventInfo> ExplorerInfo::TakeEvent(const EventInfo* entry)
{
    // Only addresses are compared and `entry` is never dereferenced. A null pointer finds nothing,
    // because AddEvent lets no empty entry into the list.
    auto it = std::find_if(m_Events.begin(), m_Events.end(),
                           [entry](const std::unique_ptr<EventInfo>& held) { return held.get() == entry; });
    if (it == m_Events.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the entry along with its slot.
    std::unique_ptr<EventInfo> taken = std::move(*it);
    m_Events.erase(it);
    taken->SetOwner(nullptr);
    return taken;
}

bool ExplorerInfo::RemoveEvent(const EventInfo* entry)
{
    std::unique_ptr<EventInfo> taken = TakeEvent(entry);
    if (!taken)
        return false;
    // The record is destroyed only if it is in this item's own list; ReleaseEventRecord finds no
    // match for a document's record and leaves it alone.
    if (m_Kind == KIND_DEVICE || m_Kind == KIND_NETWORK || m_Kind == KIND_CLASS)
        ReleaseEventRecord(taken->GetEventRecord());
    return true;
}

EventInfo* ExplorerInfo::GetEvent(int index) const
{
    // The negative test has to come before the cast to an unsigned type, which would turn -1 into
    // a huge index.
    if (index < 0 || index >= GetEventCount())
        return nullptr;
    return m_Events[static_cast<std::size_t>(index)].get();
}

// ---- Display state ----------------------------------------------------------------

void ExplorerInfo::IncrementStatusCount(int status)
{
    // Taken before any count changes, as ReportStateChange compares it with the state shown
    // afterwards.
    const int shownBefore = GetDisplayState();
    switch (status) {
    case kStatusHasEvents:
        m_HasEvents = 1;
        break;
    case kStatusOk:
        ++m_OkCount;
        break;
    case kStatusWarning:
        ++m_WarningCount;
        break;
    case kStatusFault:
        ++m_FaultCount;
        break;
    default:
        break;
    }
    ReportStateChange(UpdateDisplayState(), shownBefore);
}

void ExplorerInfo::DecrementStatusCount(int status)
{
    const int shownBefore = GetDisplayState();
    // The floor at 0 matters because UpdateDisplayState tests for "not 0": a count of -1 would
    // hold the item at that level.
    auto decrement = [](int& count) {
        if (count > 0)
            --count;
    };
    switch (status) {
    case kStatusOk:
        decrement(m_OkCount);
        break;
    case kStatusWarning:
        decrement(m_WarningCount);
        break;
    case kStatusFault:
        decrement(m_FaultCount);
        break;
    default:
        break;
    }
    ReportStateChange(UpdateDisplayState(), shownBefore);
}

// The highest level wins, whatever the size of the counts. With 5 OK and 1 Fault the state is 4;
// once the Fault is taken off it falls to 2, and with the OK counts gone too it is 1 if the item
// has events.
bool ExplorerInfo::UpdateDisplayState()
{
    int state = kStatusNone;
    if (m_FaultCount != 0)
        state = kStatusFault;
    else if (m_WarningCount != 0)
        state = kStatusWarning;
    else if (m_OkCount != 0)
        state = kStatusOk;
    else if (m_HasEvents != 0)
        state = kStatusHasEvents;
    if (state == m_DisplayState)
        return false;
    m_DisplayState = state;
    return true;
}

int ExplorerInfo::GetDisplayState() const
{
    // The mark affects level 1 alone; warnings and faults show unchanged. The stored state stays
    // 1, so callers that need to spot a change must compare the values returned here.
    if (m_DisplayState == kStatusHasEvents && m_ResetWhenNormal)
        return kStatusOk;
    return m_DisplayState;
}

int ExplorerInfo::GetStatusCount(int level) const
{
    switch (level) {
    case kStatusHasEvents:
        return m_HasEvents;
    case kStatusOk:
        return m_OkCount;
    case kStatusWarning:
        return m_WarningCount;
    case kStatusFault:
        return m_FaultCount;
    default:
        return 0;
    }
}

void ExplorerInfo::ReportStateChange(bool stateChanged, int shownBefore)
{
    // The stored state and the shown state can change independently, so either is enough to post.
    // An item without services, such as an edit copy, stays silent.
    if ((stateChanged || GetDisplayState() != shownBefore) && m_Services != nullptr)
        m_Services->PostItemChanged(*this);
}

// ---- Active test and texts --------------------------------------------------------

int ExplorerInfo::GetActiveTestResult(int& roundTrip, platform::OleDateTime& time, std::string& text) const
{
    // The tests run from the most basic condition to the most specific, and the first that fails
    // decides the answer. The output arguments are written only when all of them pass; on the
    // other returns they keep the caller's values.
    const CCfgDevice* device = m_Kind == KIND_DEVICE ? GetDevice() : nullptr;
    if (device == nullptr)
        return kTestResultNone;
    if (!device->IsActiveTestEnabled())
        return kTestResultOff;
    if (!m_LastTestTime.IsValid())
        return kTestResultNotTested;
    roundTrip = m_LastRoundTrip;
    time = m_LastTestTime;
    text.clear();
    return m_LastTestStatus;
}

int ExplorerInfo::GetActiveEventCount() const
{
    return m_Services != nullptr ? m_Services->GetActiveEventCount(*this) : 0;
}

std::string ExplorerInfo::GetDescription() const
{
    // Both the kind and the held record must match. An item whose record is gone, or is of another
    // type, gets the empty text at the end.
    switch (m_Kind) {
    case KIND_DEVICE:
        if (const CCfgDevice* device = GetDevice())
            return device->GetDescription();
        break;
    case KIND_NETWORK:
        if (const CCfgNet* network = GetNetwork())
            return network->GetDescription();
        break;
    case KIND_CLASS:
        if (const CCfgClass* deviceClass = GetClass())
            return deviceClass->GetDescription();
        break;
    default:
        break;
    }
    return std::string();
}

std::string ExplorerInfo::GetAddressText() const
{
    if (m_Kind == KIND_DEVICE) {
        if (const CCfgDevice* device = GetDevice())
            return device->GetAddress();
    } else if (m_Kind == KIND_NETWORK) {
        if (const CCfgNet* network = GetNetwork())
            return network->GetAdapterAddress();
    }
    return std::string();
}

std::string ExplorerInfo::GetDisplayTitle() const
{
    const std::string description = GetDescription();
    // With name "core", description "Main switch" and address text X the result is "core Main
    // switch (X)"; with no description it is "core (X)".
    std::string title = m_Name + " " + description;
    const std::string address = GetAddressText();
    // Without a description the address follows the name after one blank.
    if (!address.empty())
        title = (description.empty() ? m_Name : title) + " (" + address + ")";
    return title;
}

void ExplorerInfo::CopyViewSettings(const ExplorerInfo& source)
{
    m_ViewSettingsLoaded = source.m_ViewSettingsLoaded;
    m_TrendViewEnabled = source.m_TrendViewEnabled;
    m_HostViewEnabled = source.m_HostViewEnabled;
    m_ProtocolViewEnabled = source.m_ProtocolViewEnabled;
}

// ---- Edit copies --------------------------------------------------------------------

void ExplorerInfo::CopyFrom(const ExplorerInfo& source)
{
    // Copying an item onto itself would otherwise clear the very entries and records about to be
    // read.
    if (&source == this)
        return;
    // Nothing of what the item held before survives.
    m_Events.clear();
    m_OwnedEventRecords.clear();
    m_OwnedDevice.reset();
    m_OwnedNetwork.reset();
    m_OwnedClass.reset();
    // Cleared before any entry is added, so the AddEvent calls below post nothing to the windows.
    m_Services = nullptr;
    m_HasEvents = m_OkCount = m_WarningCount = m_FaultCount = 0;
    m_ResetWhenNormal = false;

    m_Root = source.m_Root;
    // For a log group this borrowed pointer is the final value. For the other kinds it is replaced
    // below by the item's own copy, or emptied.
    m_Record = source.m_Record;
    m_TreeItem = source.m_TreeItem;
    m_Kind = source.m_Kind;
    m_SecondKind = source.m_SecondKind;
    m_Name = source.m_Name;
    m_Text = source.m_Text;
    m_Image = source.m_Image;
    m_DisplayState = source.m_DisplayState;
    m_Live = true;

    // 1. A record of its own (an exact copy: every stored field, the name
    //    included, so that committing the copy loses nothing).
    EventInfo::ConfigObject object;
    // The record type and the kind must agree before anything is copied. `object` receives the
    // same new record, so that every copied entry can be pointed at it instead of at the source's.
    if (const CCfgDevice* device = source.GetDevice(); device != nullptr && m_Kind == KIND_DEVICE) {
        m_OwnedDevice = std::make_unique<CCfgDevice>();
        m_OwnedDevice->CopyAll(*device);
        m_Record = m_OwnedDevice.get();
        object = m_OwnedDevice.get();
    } else if (const CCfgNet* network = source.GetNetwork(); network != nullptr && m_Kind == KIND_NETWORK) {
        m_OwnedNetwork = std::make_unique<CCfgNet>();
        m_OwnedNetwork->CopyAll(*network);
        m_Record = m_OwnedNetwork.get();
        object = m_OwnedNetwork.get();
    } else if (const CCfgClass* deviceClass = source.GetClass(); deviceClass != nullptr && m_Kind == KIND_CLASS) {
        m_OwnedClass = std::make_unique<CCfgClass>();
        m_OwnedClass->CopyAll(*deviceClass);
        m_Record = m_OwnedClass.get();
        object = m_OwnedClass.get();
    } else if (m_Kind != KIND_LOG_GROUP) {
        // A device, network or class item without its record (the object
        // was deleted) or with a record of another kind: nothing to edit.
        m_Record = std::monostate{};
        return;
    } else {
        return;
    }

    // 2. The events, each with an event record of its own.
    for (const auto& held : source.m_Events) {
        const CCfgEvent* record = held->GetEventRecord();
        std::unique_ptr<CCfgEvent> copy;
        if (record != nullptr) {
            // The owned form follows the item's kind and not the source record's type, so a record
            // of another form is converted by CopyEventRecord.
            if (m_Kind == KIND_DEVICE)
                copy = CopyEventRecord<CCfgDeviceEvent>(*record);
            else if (m_Kind == KIND_NETWORK)
                copy = CopyEventRecord<CCfgNetworkEvent>(*record);
            else
                copy = CopyEventRecord<CCfgClassEvent>(*record);
        }
        // The copied entry still carries the source's owner, event record and configured object.
        // The two setters below and AddEvent replace all three, so nothing in it refers to the
        // source item.
        auto entry = std::make_unique<EventInfo>(*held);
        entry->SetEventRecord(copy.get());
        entry->SetConfigObject(object);
        // The raw pointer given to the entry stays good: moving the unique_ptr, or growing the
        // vector, does not move the record itself. The record must be set before AddEvent, which
        // reads its reset-when-normal switch.
        if (copy)
            m_OwnedEventRecords.push_back(std::move(copy));
        AddEvent(std::move(entry));
    }
}

void ExplorerInfo::DeleteRecords()
{
    if (m_Kind != KIND_DEVICE && m_Kind != KIND_NETWORK && m_Kind != KIND_CLASS)
        return;
    // Nothing the item keeps may point at what goes.
    const void* ownRecord = m_OwnedDevice    ? static_cast<const void*>(m_OwnedDevice.get())
                            : m_OwnedNetwork ? static_cast<const void*>(m_OwnedNetwork.get())
                            : m_OwnedClass   ? static_cast<const void*>(m_OwnedClass.get())
                                             : nullptr;
    // The pointers are cleared while the records still exist, because OwnsEventRecord searches the
    // list that is emptied below. The entries themselves stay in the item, without those records.
    for (const auto& entry : m_Events) {
        if (OwnsEventRecord(entry->GetEventRecord()))
            entry->SetEventRecord(nullptr);
        if (ownRecord != nullptr && AddressOf(entry->GetConfigObject()) == ownRecord)
            entry->SetConfigObject(EventInfo::ConfigObject{});
    }
    // The address test leaves a record alone that was set from outside and is not owned by this
    // item.
    if (ownRecord != nullptr && AddressOf(m_Record) == ownRecord)
        m_Record = std::monostate{};
    m_OwnedEventRecords.clear();
    m_OwnedDevice.reset();
    m_OwnedNetwork.reset();
    m_OwnedClass.reset();
}

EventInfo* ExplorerInfo::AddOwnedEvent(std::unique_ptr<EventInfo> entry, std::unique_ptr<CCfgEvent> record)
{
    if (!entry)
        return nullptr;
    // Kept because the entry is moved away below; the returned pointer is valid for as long as the
    // item holds the entry.
    EventInfo* added = entry.get();
    if (record) {
        // Set before AddEvent so that the record's reset-when-normal switch counts towards the
        // item's mark. With no record given, the entry keeps whatever record it already had, and
        // the item does not own that one.
        added->SetEventRecord(record.get());
        m_OwnedEventRecords.push_back(std::move(record));
    }
    AddEvent(std::move(entry));
    return added;
}

bool ExplorerInfo::OwnsRecords() const
{
    return m_OwnedDevice || m_OwnedNetwork || m_OwnedClass || !m_OwnedEventRecords.empty();
}

bool ExplorerInfo::OwnsEventRecord(const CCfgEvent* record) const
{
    // An entry without a record is not an owned one, so DeleteRecords skips it.
    if (record == nullptr)
        return false;
    return std::any_of(m_OwnedEventRecords.begin(), m_OwnedEventRecords.end(),
                       [record](const std::unique_ptr<CCfgEvent>& held) { return held.get() == record; });
}

void ExplorerInfo::ReleaseEventRecord(const CCfgEvent* record)
{
    if (record == nullptr)
        return;
    // Erasing the unique_ptr destroys the record. Other entries are not searched for the same
    // pointer, so an owned record has to belong to one entry.
    std::erase_if(m_OwnedEventRecords, [record](const std::unique_ptr<CCfgEvent>& held) { return held.get() == record; });
}
