// DeviceDoc: a device's display and data-logging document: its two trends
// in one element list, its protocols sent and received, the daily data logs
// and the edit copy of the device configuration view.
#include "displays/DeviceDoc.h"

#include <cstdlib>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "config/ApplicationState.h"
#include "config/CCfgDevice.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/DataLogFields.h"
#include "displays/DisplayStrings.h"
#include "events/LogDoc.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorDataStatistic.h"
#include "monitor/MonitorStatistic.h"
#include "monitor/MonitorTrend.h"
#include "monitor/MonitorTrendReply.h"
#include "monitor/StatisticArray.h"
#include "platform/ui/DocTemplate.h"
#include "resources/StringTable.h"
#include "displays/DisplayHost.h"
#include "displays/DocumentTemplates.h"

namespace {

// Serves one device's windows and its data logging. Opening finds the device and sets m_Item and
// m_Record, from which the monitor requests take their selections. Traffic is requested as two
// streams, sent and received; trends share one element list and protocols one table, and views are
// refreshed once both directions have reported. Editing points m_Record at a copy until CommitEdit
// or CancelEdit sets it back. Logging opens three files before it posts its requests.
std::string Now()
{
    return data_log::LineStart();
}

} // namespace

DeviceDoc::DeviceDoc(DisplayHost* host) : CDisplayDoc(host) {}

DeviceDoc::~DeviceDoc() = default;

// ---- Opening and closing ------------------------------------------------------------------

bool DeviceDoc::OnNewDocument()
{
    m_NewRecord = std::make_unique<CCfgDevice>();
    m_NewRecord->SetIpConversationReporting(true);
    // The document owns this record and has no item for it, so CancelEdit falls back to
    // m_NewRecord when m_Item is null.
    m_Record = m_NewRecord.get();
    m_Open = true;
    return true;
}

bool DeviceDoc::OnOpenDocument(const std::string& pathName)
{
    DisplayHost* host = m_Host;
    if (host == nullptr)
        return false;
    // The device map is searched below, so the configuration has to be loaded before that.
    if (!host->IsConfigurationLoaded())
        host->LoadConfigurationIfNeeded();
    // View administration opens a document with the device's name, which
    // may itself hold a separator; else the name is the path's last part.
    auto& devices = host->GetConfiguration().GetDeviceMap();
    auto found = devices.find(pathName);
    if (found == devices.end())
        found = devices.find(GetObjectNamePart(pathName));
    if (found == devices.end() || found->second == nullptr) {
        host->ShowMessage(LoadResourceString(kStringDeviceNotFound));
        return false;
    }
    // Also sets m_Record from the item, so the two agree from here on.
    SetExplorerItem(found->second);
    SetPathName(found->second->GetName());
    m_Open = true;
    // Cleared so that the first trend refresh waits for a reply from each direction.
    m_FirstTrendUpdated = false;
    m_SecondTrendUpdated = false;
    return CDisplayDoc::OnOpenDocument(pathName);
}

void DeviceDoc::OnCloseDocument()
{
    // A second call during a close returns at once, so the device is not deleted twice.
    if (IsClosing())
        return;
    if (m_Open) {
        // The item's own record (not an edit copy's); none when another
        // window of the device or a discard took it already.
        CCfgDevice* record = m_Item != nullptr && m_Record != nullptr ? m_Item->GetDevice() : nullptr;
        if (record != nullptr && m_Item->IsTemporary()) {
            if (DisplayHost* host = m_Host) {
                // The record and the item go with the device: nothing of
                // them is read afterwards (a temporary device keeps no
                // settings).
                m_Record = nullptr;
                m_Item = nullptr;
                host->GetSystemDoc().DeleteDevice(*record);
            }
        }
        // Done before the base close, after which no member may be touched.
        if (m_Logging)
            StopDataLogging();
    }
    CDisplayDoc::OnCloseDocument(); // may delete this
}

bool DeviceDoc::OnSaveDocument(const std::string&)
{
    // The base close is called directly, so saving does not delete a temporary device, and with
    // m_Open cleared a later OnCloseDocument does not either. The return value is a constant
    // because this may be gone by then.
    m_Open = false;
    CDisplayDoc::OnCloseDocument(); // may delete this
    return true;
}

void DeviceDoc::SetExplorerItem(ExplorerInfo* item)
{
    // Set before the base call, so that anything it reads through m_Record already belongs to the
    // new item. A null item clears the record.
    m_Record = item != nullptr ? item->GetDevice() : nullptr;
    CDisplayDoc::SetExplorerItem(item);
}

void DeviceDoc::LoadObjectSettings(const std::string& section)
{
    LoadTrendKeys(section, TREND_KEYS_DEVICE);
    // Both trend keys carry the same object and kind; their replies are told apart by the
    // registered id alone.
    m_TrendKey.m_Object = m_Item;
    m_TrendKey.m_Kind = KIND_TREND;
    m_SecondTrendKey.m_Object = m_Item;
    m_SecondTrendKey.m_Kind = KIND_TREND;
    m_Trend.m_SecondElementCount = 0;
}

bool DeviceDoc::HasActiveTest()
{
    return m_Record != nullptr && m_Record->IsActiveTestEnabled();
}

void DeviceDoc::GetFilterDeviceName(std::string& out) const
{
    GetObjectName(out);
}

// ---- Trends ------------------------------------------------------------------------------

void DeviceDoc::AddTrendSelection(MonitorAction* action)
{
    // The device as source, one element per partner.
    if (m_Record != nullptr)
        if (std::unique_ptr<Tuple> selection = MakeDeviceTuple(*m_Record, KEY_Destination, Tuple::SideSource))
            action->AddSelection(std::move(selection));
}

void DeviceDoc::AdjustTrendAction(MonitorAction* action)
{
    // Merging applies to statistics, which trends are handled as here; an action of another type
    // passes unchanged.
    if (auto* statistic = dynamic_cast<MonitorStatistic*>(action))
        statistic->SelectMerged();
}

void DeviceDoc::PrepareTrendSampling()
{
    CDisplayDoc::PrepareTrendSampling();
    // A count left from an earlier second trend would make OnTrendUpdate reserve places at the
    // tail for elements that are no longer there.
    m_Trend.m_SecondElementCount = 0;
}

void DeviceDoc::RequestSecondaryTrend()
{
    m_Trend.m_SecondElementCount = 0;
    // The id goes into both the key and the action, which is how IsSecondTrendReply later
    // recognises the reply.
    const std::uint64_t id = RegisterKey(m_SecondTrendKey);
    auto trend = std::make_unique<MonitorTrend>(id, m_AttachMode, m_Scope, MonitorData::TARGET_CURRENT,
                                                MonitorData::DATA_CUMULATIVE,
                                                TimeSpan(m_Trend.m_UpdateRate, TimeUnitSeconds), 0, ActionClock());
    // The device as destination: one element per partner that sends to it.
    if (m_Record != nullptr)
        if (std::unique_ptr<Tuple> selection = MakeDeviceTuple(*m_Record, KEY_Source, Tuple::SideDestination))
            trend->AddSelection(std::move(selection));
    // A data type of zero counts packets, any other value octets.
    trend->SetStatisticParameters(m_Trend.m_DataType != 0 ? MonitorDataStatistic::MODE_OCTETS
                                                          : MonitorDataStatistic::MODE_PACKETS,
                                  MonitorDataStatistic::EVALUATE_RAW, 0.0, 0.0);
    AdjustTrendAction(trend.get());
    m_TrendPosted =
        PostRequest(m_SecondTrendKey, std::make_unique<MonitorTrendRequestMessage>(std::move(trend), false, true));
}

void DeviceDoc::CancelSecondaryTrend(bool notifyMonitor)
{
    CancelRequest(m_SecondTrendKey, notifyMonitor);
}

bool DeviceDoc::IsSecondTrendReply(const MonitorTrendReply& reply) const
{
    // The registration is tested first, so an id left in an unregistered key matches nothing.
    return m_SecondTrendKey.IsRegistered() && reply.GetIdentifier() == m_SecondTrendKey.m_Id;
}

void DeviceDoc::OnTrendInitialize(const MonitorTrendReply& reply, int kind)
{
    // A first reply needs no setup of its own, since OnTrendUpdate adds whatever elements are
    // lacking.
    OnTrendUpdate(reply, kind);
}

void DeviceDoc::OnTrendUpdate(const MonitorTrendReply& reply, int kind)
{
    if (kind != KIND_TREND)
        return;
    const StatisticArray* items = reply.GetArray();
    // A reply without an array counts as zero items, and a negative stored count as zero, which
    // would otherwise become a huge unsigned number.
    const std::size_t count = items != nullptr ? items->GetSize() : 0;
    TrendElementList& elements = m_Trend.m_Elements;
    const std::size_t second = static_cast<std::size_t>(std::max(0, m_Trend.m_SecondElementCount));
    if (IsSecondTrendReply(reply)) {
        // Take 2 first and 1 second elements. A second reply with 3 items appends 2, making 5 in
        // all. A first reply with 4 items then needs 4 + 3 = 7, so 2 are inserted at 5 - 3 = 2,
        // ahead of the second trend's elements.
        if (count > second)
            elements.InsertAt(elements.GetCount(), count - second);
        m_Trend.m_SecondElementCount = static_cast<int>(count);
    } else if (m_TrendKey.IsRegistered() && reply.GetIdentifier() == m_TrendKey.m_Id) {
        // The first trend's elements come first, the second's last.
        const std::size_t length = elements.GetCount();
        if (count + second > length)
            elements.InsertAt(length >= second ? length - second : 0, count + second - length);
    } else {
        // A reply that matches neither registered key, such as one to a replaced request, changes
        // nothing.
        return;
    }
    // Comes after the insertions, because it fills existing elements and adds none.
    UpdateTrendElements(reply);
    // One direction alone does not refresh the view, which would pair new values with old ones.
    // The flags are cleared so that the next refresh waits for both again.
    if (m_FirstTrendUpdated && m_SecondTrendUpdated) {
        m_FirstTrendUpdated = false;
        m_SecondTrendUpdated = false;
        OnTrendDataUpdated();
    }
}

void DeviceDoc::UpdateTrendElements(const MonitorTrendReply& reply)
{
    const StatisticArray* items = reply.GetArray();
    if (items == nullptr)
        return;
    const bool second = IsSecondTrendReply(reply);
    TrendElementList& elements = m_Trend.m_Elements;
    const std::size_t count = items->GetSize();
    // The first trend's items from the head, the second's at the tail.
    const std::size_t first = second && elements.GetCount() > count ? elements.GetCount() - count : 0;
    for (std::size_t i = 0; i < count; ++i) {
        TrendElement* element = elements.GetAt(first + i);
        const StatisticElement* item = items->GetAt(i);
        if (element == nullptr)
            break;
        // An empty item leaves its element as it was; the following items keep their positions.
        if (item == nullptr)
            continue;
        element->Advance(item->GetStatistic());
        // The partner: the destination of what the device sent, the source
        // of what it received.
        const Tuple* tuple = item->GetSelector();
        const HostAddress* partner =
            tuple == nullptr ? nullptr : (second ? tuple->GetSource() : tuple->GetDestination());
        // Replaced on each reply, as the same position may now stand for another partner. Without
        // a selector the partner is null.
        element->ReplaceHost(partner);
    }
    // Set for an array with no items as well, so a device with traffic in one direction still gets
    // its refresh.
    if (second)
        m_SecondTrendUpdated = true;
    else
        m_FirstTrendUpdated = true;
}

// ---- Conversations and protocols ---------------------------------------------------------------

void DeviceDoc::AddConversationSelection(MonitorConversation* conversation)
{
    if (m_Record != nullptr)
        if (std::unique_ptr<Tuple> selection = MakeDeviceTuple(*m_Record, KEY_Source, Tuple::SideSource))
            conversation->AddSelection(std::move(selection));
}

std::unique_ptr<MonitorConversation> DeviceDoc::MakeProtocolAction(DisplayRequestKey& key, int side)
{
    // RegisterKey supplies the id the action is built with, so the key has to be registered first.
    const std::uint64_t id = RegisterKey(key);
    auto conversation = std::make_unique<MonitorConversation>(
        id, m_AttachMode, m_Scope, MonitorData::TARGET_TOTAL, MonitorData::DATA_CUMULATIVE, 0,
        TimeSpan(m_Protocols.m_SampleRate, TimeUnitSeconds), 0, ActionClock());
    // Every protocol of the table's layer with the device on that side; a
    // device without an address of its own selects by protocol alone.
    const auto layerKey = static_cast<TupleKey>(ProtocolValueTable::ChooseLayer(m_Protocols.m_Layer, m_FlatProtocols).m_Key);
    std::unique_ptr<Tuple> selection = m_Record != nullptr ? MakeDeviceTuple(*m_Record, layerKey, side) : nullptr;
    if (selection == nullptr)
        selection = std::make_unique<Tuple>(layerKey);
    conversation->AddSelection(std::move(selection));
    conversation->SelectDiscrete();
    // A timeout of zero leaves the action without a display window.
    if (m_Protocols.m_DataTimeout != 0)
        conversation->SetDisplayWindow(MonitorDataItemDisplay(TimeSpan(m_Protocols.m_DataTimeout, TimeUnitMinutes),
                                                              m_Protocols.m_DataItems, -1));
    return conversation;
}

DisplayTable* DeviceDoc::RequestProtocolConversations(bool force, bool flat)
{
    // Both counts start from zero together, since UpdateProtocolViews compares them.
    m_SentReplyCount = 0;
    m_ReceivedReplyCount = 0;
    // A logging document stays flat even when the caller passes false, as the restart in
    // UpdateProtocolViews does.
    m_FlatProtocols = flat || m_Logging;
    if (!force && m_ProtocolsPosted)
        return &m_Protocols;
    if (!IsMonitorRunning()) {
        // The caller still gets the table, with its old rows, and the next unforced call tries
        // again.
        m_ProtocolsPosted = false;
        return &m_Protocols;
    }
    // Emptied before the requests go out, so the new streams do not add to rows of the old ones.
    m_Protocols.m_ProtocolRows.ResetAll();
    std::unique_ptr<MonitorConversation> sent = MakeProtocolAction(m_ProtocolSentKey, Tuple::SideSource);
    PostRequest(m_ProtocolSentKey, std::make_unique<MonitorConversationRequestMessage>(std::move(sent), false, true));
    std::unique_ptr<MonitorConversation> received = MakeProtocolAction(m_ProtocolReceivedKey, Tuple::SideDestination);
    m_ProtocolsPosted = PostRequest(
        m_ProtocolReceivedKey, std::make_unique<MonitorConversationRequestMessage>(std::move(received), false, true));
    return &m_Protocols;
}

void DeviceDoc::CancelProtocolConversations(bool notifyMonitor)
{
    // Without notification the keys stay registered. m_ProtocolsPosted is not cleared by a cancel
    // either, so a restart has to force its request.
    if (!m_ProtocolsPosted || !notifyMonitor)
        return;
    CancelRequest(m_ProtocolSentKey, true);
    CancelRequest(m_ProtocolReceivedKey, true);
}

void DeviceDoc::UpdateProtocolsSent(const ConversationArray& elements)
{
    // Counted before the views are updated: after a sent reply the counts may be 1 and 0 and the
    // refresh waits; the received reply makes them 1 and 1 and it goes ahead.
    ++m_SentReplyCount;
    m_Protocols.m_ProtocolRows.UpdateProtocolsSent(elements, m_Protocols.m_Layer, m_FlatProtocols);
    UpdateProtocolViews(nullptr, HINT_PROTOCOLS);
}

void DeviceDoc::UpdateProtocolsReceived(const ConversationArray& elements)
{
    ++m_ReceivedReplyCount;
    // Received traffic goes into the same rows as sent traffic, so both calls must use the same
    // layer and flat setting.
    m_Protocols.m_ProtocolRows.UpdateProtocolsReceived(elements, m_Protocols.m_Layer, m_FlatProtocols);
    UpdateProtocolViews(nullptr, HINT_PROTOCOLS);
}

void DeviceDoc::UpdateProtocolViews(ui::View* sender, long hint)
{
    if (hint == HINT_PROTOCOLS && m_SentReplyCount != m_ReceivedReplyCount) {
        // One apart: the other reply of the period is on its way. More: the
        // two streams have drifted apart and start again together.
        if (std::abs(m_SentReplyCount - m_ReceivedReplyCount) > 1) {
            // Cancelled before the same two keys are registered again for the new requests.
            CancelProtocolConversations(true);
            RequestProtocolConversations(true, false);
        }
        return;
    }
    UpdateViews(sender, hint);
}

// ---- Record and item ---------------------------------------------------------------------------

void DeviceDoc::BindItem(ExplorerInfo* item)
{
    m_Item = item;
    // Every listed key has to follow the item, or a later request would still name the old one.
    // The record is not touched here; callers set it themselves.
    for (DisplayRequestKey* key : {&m_TrendKey, &m_SecondTrendKey, &m_HostKey, &m_ProtocolKey, &m_ProtocolSentKey,
                                   &m_ProtocolReceivedKey, &m_SummaryKey})
        key->m_Object = item;
}

void DeviceDoc::UpdateDeviceRecord(CCfgDevice* record)
{
    // A null record changes nothing but the title; m_Record keeps its value.
    if (record == nullptr) {
        UpdateTitle();
        return;
    }
    m_Record = record;
    DisplayHost* host = m_Host;
    if (host == nullptr)
        return;
    auto& devices = host->GetConfiguration().GetDeviceMap();
    // The item is looked up by the record's name. If the map has none under that name, the windows
    // of the item shown so far are closed.
    const auto found = devices.find(record->GetName());
    if (found != devices.end() && found->second != nullptr) {
        BindItem(found->second);
        UpdateTitle();
    } else if (m_Item != nullptr) {
        host->GetDisplayWindows().CloseDeviceWindows(*m_Item);
    }
}

void DeviceDoc::UpdateRecord(ExplorerInfo* replacement)
{
    UpdateDeviceRecord(replacement != nullptr ? replacement->GetDevice() : nullptr);
}

void DeviceDoc::CloseWindows()
{
    if (DisplayHost* host = m_Host)
        if (m_Item != nullptr)
            host->GetDisplayWindows().CloseDeviceWindows(*m_Item);
}

void DeviceDoc::DiscardTemporaryDevice()
{
    DisplayHost* host = m_Host;
    if (host == nullptr || m_Record == nullptr)
        return;
    // Kept in a local, as the member is cleared before the record is handed over.
    CCfgDevice* record = m_Record;
    // Forgotten here first: the close that follows has nothing to delete.
    m_Record = nullptr;
    host->GetSystemDoc().DiscardDevice(*record);
}

// ---- Editing -------------------------------------------------------------------------------------

bool DeviceDoc::BeginDeviceEdit()
{
    if (m_Record == nullptr || m_Item == nullptr)
        return false;
    // An unfinished edit is dropped first, which deletes its copied records and sets m_Record
    // back.
    if (m_EditItem)
        CancelEdit();
    m_EditItem = std::make_unique<ExplorerInfo>();
    m_EditItem->CopyFrom(*m_Item);
    // From here on changes made through m_Record reach the copy, and the item keeps its values
    // until CommitEdit.
    m_Record = m_EditItem->GetDevice();
    return true;
}

bool DeviceDoc::CommitEdit()
{
    DisplayHost* host = m_Host;
    if (host == nullptr || m_EditItem == nullptr || m_Item == nullptr)
        return false;
    ExplorerInfo* oldItem = m_Item;
    const CCfgDevice* oldRecord = oldItem->GetDevice();
    // Copied as text now, because the old record no longer exists after ReplaceDevice.
    const std::string oldAddress = oldRecord != nullptr ? oldRecord->GetAddress() : std::string();
    // The store first, in one transaction: a refusal leaves the store, the
    // system document and this edit as they were (the user may retry).
    ExplorerInfo* newItem = host->GetSystemDoc().ReplaceDevice(*oldItem, *m_EditItem);
    if (newItem == nullptr)
        return false;

    // Removed first, then added. If the address is unchanged and reporting is still on, the
    // opposite order would end with it removed.
    host->GetConfiguration().RemoveMacOnlyAddress(oldAddress);
    const CCfgDevice* newRecord = newItem->GetDevice();
    if (newRecord != nullptr && newRecord->IsIpConversationReporting())
        host->GetConfiguration().AddMacOnlyAddress(newRecord->GetAddress());

    // The old item has no record any more and the old record is gone: every
    // device document that showed the device (this one, its other windows,
    // its data-logging document) takes the new item and record before
    // anything reads them; then the walk retitles the rest.
    std::vector<DeviceDoc*> showing{this};
    for (const int which : {TEMPLATE_DEVICE_DISPLAY, TEMPLATE_DEVICE_CONFIG,
                            TEMPLATE_DEVICE_LOGGING})
        if (ui::DocTemplate* documents = host->GetTemplate(which))
            for (ui::Document* document : documents->GetDocuments())
                if (auto* device = dynamic_cast<DeviceDoc*>(document); device != nullptr && device != this)
                    showing.push_back(device);
    // m_Record still points into the copy at this moment; the loop below moves it to the new
    // item's record before it is used again.
    m_EditItem.reset();
    for (DeviceDoc* document : showing) {
        // The lists also hold documents of other devices, which keep their items.
        if (document->m_Item != oldItem)
            continue;
        document->BindItem(newItem);
        document->m_Record = newItem->GetDevice();
        document->UpdateTitle();
    }
    host->RebindDeviceDocuments(*oldItem, newItem);
    return true;
}

bool DeviceDoc::CancelEdit()
{
    if (m_EditItem) {
        // A cancelled copy's records are used by no one else, so they are deleted along with it.
        m_EditItem->DeleteRecords();
        m_EditItem.reset();
    }
    // Runs without an edit too, where it just sets m_Record to the item's record or, for a new
    // document, to its own.
    m_Record = m_Item != nullptr ? m_Item->GetDevice() : m_NewRecord.get();
    return true;
}

// ---- Data logging --------------------------------------------------------------------------------

bool DeviceDoc::StartDataLogging()
{
    DisplayHost* host = m_Host;
    if (host == nullptr || m_Item == nullptr)
        return false;
    const int interval = host->GetCsvLoggingInterval();
    // The interval is the period length the bandwidth share is computed over, so anything below 1
    // is refused before files are created.
    if (interval < 1)
        return false;
    // With no record the bandwidth is 0, and the summary then takes the percentage from the
    // statistic itself.
    const double maxBandwidth = m_Record != nullptr ? m_Record->GetMaxBandwidthBytes() : 0.0;
    m_SummaryLog = std::make_unique<CDeviceLogFile>(interval, maxBandwidth);
    m_ConversationLog = std::make_unique<CDeviceLogFile>(interval, maxBandwidth);
    m_ProtocolLog = std::make_unique<CDeviceLogFile>(interval, maxBandwidth);

    const CWardlineSystemDoc& systemDoc = host->GetSystemDoc();
    const std::string folder = LogFolderPath(systemDoc.GetDatabasePath(), systemDoc.GetDatabaseName());
    // The arrays are matched by position: summary, conversation, protocol. The set holds plain
    // pointers, so the log objects have to exist before it is built.
    const data_log::LogSet logs{
        {m_SummaryLog.get(), m_ConversationLog.get(), m_ProtocolLog.get()},
        {"DevSum_", "DevConv_", "DevProt_"},
        {LoadResourceString(kStringSummaryHeader), LoadResourceString(kStringConversationHeader),
         LoadResourceString(kStringProtocolHeader) + ",% Bandwidth"},
        data_log::ReportFailureAsSystemEvent(host->GetLogDoc(), LogDoc::kStringDeviceWord, m_Item->GetName())};
    if (!data_log::OpenLogSet(folder, m_Item->GetName(), logs)) {
        // Some files may already be open; dropping all three leaves no half-started log behind.
        StopDataLogging();
        return false;
    }

    // Set first: the protocol table of a logging document is flat.
    m_Logging = true;
    // Posted last, when the files are ready for the lines that replies will bring.
    PostLoggingRequests(interval);
    return true;
}

void DeviceDoc::PostLoggingRequests(int interval)
{
    PostDataLoggingRequests(interval);
}

void DeviceDoc::StopDataLogging()
{
    // Destroys the log objects but leaves m_Logging as it is. The write methods test their own
    // file pointer, so a reply that still arrives writes nothing.
    m_SummaryLog.reset();
    m_ConversationLog.reset();
    m_ProtocolLog.reset();
}

int DeviceDoc::GetLoggingInterval() const
{
    // Needs both the flag and the summary file, so it gives -1 before logging starts and again
    // after StopDataLogging.
    return m_Logging && m_SummaryLog ? m_SummaryLog->m_Interval : -1;
}

void DeviceDoc::WriteSummaryLine()
{
    if (!m_SummaryLog)
        return;
    // Now() ends in a comma, so the fields follow it directly. The sum comes from the current
    // trend traffic, while interval and bandwidth are those stored in the file at the start.
    m_SummaryLog->WriteLine(Now() + FormatSummaryFields(SumCurrentTrendTraffic(), *m_SummaryLog));
    m_SummaryLog->CloseAfterWrite();
}

std::string DeviceDoc::FormatSummaryFields(const MonitorDataStatistic& sum, const CDeviceLogFile& file)
{
    return data_log::FormatSummaryFields(sum, file.m_Interval, file.m_MaxBandwidth);
}

std::string DeviceDoc::FormatConversationLine(const CConvData& row)
{
    return data_log::FormatConversationFields(row);
}

void DeviceDoc::WriteConversationLines()
{
    // Reads the document's host rows as they stand, so it belongs after the replies of the period
    // have been entered.
    if (m_ConversationLog)
        data_log::WriteConversationLines(*m_ConversationLog, m_Hosts.m_Rows);
}

void DeviceDoc::WriteProtocolLines()
{
    // Uses the table shared by both directions, which is flat here because m_Logging was set
    // before the requests.
    if (m_ProtocolLog)
        data_log::WriteProtocolLines(*m_ProtocolLog, m_Protocols.m_ProtocolRows);
}
