// ReportDoc: the runner's queue, runs and items, the requests of an item,
// and the edit document's operations.
#include "displays/ReportDoc.h"

#include <algorithm>

#include "capture/accounting/DataSetClock.h"
#include "capture/accounting/Tuple.h"
#include "config/ApplicationState.h"
#include "config/CCfgDevice.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/DisplayHost.h"
#include "displays/ReportHost.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorConversationReply.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorSummaryReply.h"

namespace {

// Runs reports one at a time and holds the report being edited. RequestRun keeps a copy under a
// new id and posts the id; OnReportRequest starts that run or lets it wait. For each item
// RequestItem counts the requests it made in m_PendingReplies, the replies count them down, and
// EndItem writes the section, cancels the requests and posts the step to the next item, until
// EndRun. PostDueReport, called on a tick, also ends an item past its deadline. Editing works on
// m_EditReport, a copy that reaches the listed report only through SaveReport.
constexpr std::int64_t kSummaryPeriodMs = 300'000;
// In milliseconds: 5 minutes, 1 hour and 8 hours. Each becomes one window of an interface's
// summary request.
constexpr std::int64_t kSummaryWindowsMs[] = {300'000, 3'600'000, 28'800'000};
constexpr int kProtocolPeriodSeconds = 5;
constexpr int kHostSampleSeconds = 10;
constexpr int kHostDataTimeoutMinutes = 30;
// The session layer in the numbering of ProtocolView::Layer.
constexpr int kProtocolLayer = 1;

bool IsDevice(const ExplorerInfo* item)
{
    return item != nullptr && item->GetKind() == ExplorerInfo::KIND_DEVICE;
}

} // namespace

ReportDoc::ReportDoc(DisplayHost* host) : CDisplayDoc(host)
{
    m_Hosts.m_SampleRate = kHostSampleSeconds;
    m_Hosts.m_DataTimeout = kHostDataTimeoutMinutes;
    m_Protocols.m_Layer = kProtocolLayer;
    m_Protocols.m_SampleRate = kProtocolPeriodSeconds;
}

ReportDoc::~ReportDoc()
{
    CancelAllRequests();
}

ReportHost* ReportDoc::ReportsHost() const
{
    return m_Host != nullptr ? &m_Host->GetReportHost() : nullptr;
}

bool ReportDoc::IsMonitorUp() const
{
    return m_Host != nullptr && m_Host->GetMonitorState() == 1;
}

Timestamp ReportDoc::Now() const
{
    return ActionClock().Now();
}

// ---- Item lists ------------------------------------------------------------------------

void ReportDoc::BuildItemLists(CCfgReport& report, ApplicationState& state, std::vector<ExplorerInfo*>& skipped)
{
    // The list inside the report is refilled in place. Both lists point to the state's own items
    // and copy none of them.
    std::vector<ExplorerInfo*>& printed = report.GetItemList();
    printed.clear();
    skipped.clear();
    // Membership counts only for CONTENT_ITEMS; with other contents each device and network is
    // printed and `skipped` stays empty.
    const bool selected = report.GetContent() == CCfgReport::CONTENT_ITEMS;
    for (const auto& [name, item] : state.GetDeviceMap()) {
        const CCfgDevice* device = item != nullptr ? item->GetDevice() : nullptr;
        if (device == nullptr)
            continue;
        (!selected || device->IsReportMember(report.GetId()) ? printed : skipped).push_back(item);
    }
    for (const auto& [name, item] : state.GetNetworkMap()) {
        const CCfgNet* network = item != nullptr ? item->GetNetwork() : nullptr;
        if (network == nullptr)
            continue;
        (!selected || network->IsReportMember(report.GetId()) ? printed : skipped).push_back(item);
    }
}

// ---- Runner: requests and runs -------------------------------------------------------------

void ReportDoc::PostDueReport()
{
    // An item whose replies are overdue ends with what has come.
    if (m_Run != nullptr && m_ItemDeadline && Now() >= *m_ItemDeadline)
        EndItem();
    // Checked after the deadline, so that an overdue item still ends when the monitor has gone
    // down.
    if (m_Host == nullptr || !IsMonitorUp())
        return;
    const platform::FileTime now = Now().GetFileTime();
    // At most one report a tick; the next due one comes at a later tick
    // (its due minute is kept until then).
    for (const auto& report : m_Host->GetSystemDoc().GetReportList()) {
        if (report->IsDue(now)) {
            RequestRun(*report, false);
            return;
        }
    }
}

void ReportDoc::RequestRun(const CCfgReport& report, bool manual)
{
    auto run = std::make_unique<Run>();
    run->id = ++m_LastRequestId;
    // The run works on its own copy, so the report can be edited or deleted while the run waits or
    // prints.
    run->report = std::make_unique<CCfgReport>(report);
    run->manual = manual;
    // Read now, because `run` is empty once it has been moved into the map.
    const std::uint64_t id = run->id;
    m_Requests.emplace(id, std::move(run));
    ReportHost* reports = ReportsHost();
    const int kind = manual ? REQUEST_MANUAL : REQUEST_SCHEDULED;
    // Without a host, or when the post is refused, the request is handled within this call. That
    // is why the run has to be in m_Requests already.
    if (reports == nullptr || !reports->PostReportRequest(kind, id))
        OnReportRequest(kind, id);
}

void ReportDoc::OnReportRequest(int kind, std::uint64_t id)
{
    if (kind == REQUEST_NEXT_ITEM) {
        // Only the run that asked for it moves on (a request of a run that
        // ended meanwhile finds no run of its id).
        if (m_Run != nullptr && m_Run->id == id && m_NextPosted) {
            // Cleared before the call: NextReportItem can end the item at once and set the flag
            // for the following step, which clearing it afterwards would lose.
            m_NextPosted = false;
            NextReportItem();
        }
        return;
    }
    if (kind != REQUEST_SCHEDULED && kind != REQUEST_MANUAL)
        return;
    const auto found = m_Requests.find(id);
    // A run leaves the map when its request is handled, so an unknown or repeated id does nothing.
    if (found == m_Requests.end())
        return;
    std::unique_ptr<Run> run = std::move(found->second);
    m_Requests.erase(found);
    if (m_Run != nullptr) {
        // Runs wait in order of arrival; EndRun takes them from the front.
        m_Waiting.push_back(std::move(run));
        return;
    }
    StartRun(std::move(run));
}

void ReportDoc::StartRun(std::unique_ptr<Run> run)
{
    m_Run = std::move(run);
    m_ReportText.clear();
    m_NextPosition = 0;
    m_CurrentItem = nullptr;
    m_NextPosted = false;
    std::vector<ExplorerInfo*> skipped;
    // The items are collected when the run starts, not when it was asked for, so a run that waited
    // prints the configuration as it is now. The skipped items are of no use here.
    if (m_Host != nullptr)
        BuildItemLists(*m_Run->report, m_Host->GetConfiguration(), skipped);
    else
        m_Run->report->GetItemList().clear();
    NextReportItem();
}

void ReportDoc::NextReportItem()
{
    if (m_Run == nullptr)
        return;
    const std::vector<ExplorerInfo*>& items = m_Run->report->GetItemList();
    if (m_NextPosition < items.size()) {
        // The position moves on before the request, because RequestItem may end the item at once
        // and come back here, which would otherwise take the same item again. With two items it
        // goes 0, 1, 2, and the call that finds 2 ends the run.
        ExplorerInfo* item = items[m_NextPosition++];
        RequestItem(item);
        // Nothing may use `items` after RequestItem: a nested EndRun may already have destroyed
        // the run that owns the list.
        return;
    }
    m_CurrentItem = nullptr;
    EndRun();
}

void ReportDoc::EndRun()
{
    // Noted before m_Run is reset, since it is needed again at the end. Only a scheduled run is
    // delivered here; a manual run leaves its text in m_ReportText until the next StartRun empties
    // it.
    const bool scheduled = !m_Run->manual;
    if (scheduled) {
        // A report that printed nothing still says what it is.
        if (m_ReportText.empty())
            WriteTitleAndFooter();
        DeliverReport();
    }
    m_Run.reset();
    m_ItemDeadline.reset();
    // The next run waiting starts now; after a scheduled run the next due
    // report is asked for.
    if (!m_Waiting.empty()) {
        // Taken off the queue before StartRun, which can run through to another EndRun and take
        // the next one from the same queue.
        std::unique_ptr<Run> next = std::move(m_Waiting.front());
        m_Waiting.pop_front();
        StartRun(std::move(next));
        return;
    }
    // m_Run and the deadline are gone by now, so this call ends no item and only looks for the
    // next due report.
    if (scheduled)
        PostDueReport();
}

// ---- Runner: one item ------------------------------------------------------------------------

void ReportDoc::RequestItem(ExplorerInfo* item)
{
    // Set before the requests below, which read the current item to choose their selection.
    m_CurrentItem = item;
    m_PendingReplies = 0;
    // Nothing fires at the deadline itself; the item ends at the first PostDueReport call at or
    // after it.
    Timestamp deadline = Now();
    deadline.Add(TimeSpan(kItemTimeoutSeconds, TimeUnitSeconds));
    m_ItemDeadline = deadline;
    const CCfgDevice* device = item != nullptr ? item->GetDevice() : nullptr;
    const CCfgNet* network = item != nullptr ? item->GetNetwork() : nullptr;
    // Only a device has its name kept here; for a network the name is empty.
    m_ItemName = device != nullptr ? device->GetName() : std::string();
    if ((device != nullptr || network != nullptr) && IsMonitorUp()) {
        m_SummaryKey.m_Object = item;
        m_SummaryKey.m_Kind = device != nullptr ? KIND_DEVICE_SUMMARIES : KIND_OBJECT_SUMMARY;
        RequestSummary(true, true);
        // Only a request that went out is counted, as a refused one brings no reply to count down.
        if (m_SummaryPosted)
            ++m_PendingReplies;
        if (device != nullptr) {
            m_ProtocolSentKey.m_Object = item;
            m_ProtocolSentKey.m_Kind = KIND_PROTOCOLS_SENT;
            m_ProtocolReceivedKey.m_Object = item;
            m_ProtocolReceivedKey.m_Kind = KIND_PROTOCOLS_RECEIVED;
        } else {
            m_ProtocolKey.m_Object = item;
            m_ProtocolKey.m_Kind = KIND_PROTOCOL_DISTRIBUTION;
        }
        RequestProtocolConversations(true, false);
        // The keys are asked because m_ProtocolsPosted holds only the outcome of the last post,
        // and a device makes two. With everything accepted a device waits for 1 + 2 + 1 = 4
        // replies and a network for 1 + 1 + 1 = 3.
        m_PendingReplies += device != nullptr
                                ? static_cast<int>(m_ProtocolSentKey.IsRegistered()) +
                                      static_cast<int>(m_ProtocolReceivedKey.IsRegistered())
                                : static_cast<int>(m_ProtocolKey.IsRegistered());
        m_HostKey.m_Object = item;
        m_HostKey.m_Kind = KIND_HOST_CONVERSATIONS;
        RequestHostConversations(true);
        if (m_HostsPosted)
            ++m_PendingReplies;
    }
    // Nothing asked for (an item gone from the configuration, a monitor
    // that is not running, requests refused): the section is written with
    // what there is.
    if (m_PendingReplies == 0)
        EndItem();
}

void ReportDoc::OnItemReplyDone()
{
    // Once EndItem has set the count to zero, a further reply must neither take it below zero nor
    // end an item a second time.
    if (m_Run == nullptr || m_PendingReplies <= 0)
        return;
    if (--m_PendingReplies == 0)
        EndItem();
}

void ReportDoc::EndItem()
{
    m_ItemDeadline.reset();
    // After a timeout replies may still be outstanding; with the count at zero OnItemReplyDone
    // ignores them.
    m_PendingReplies = 0;
    if (m_CurrentItem != nullptr && (m_CurrentItem->GetDevice() != nullptr || m_CurrentItem->GetNetwork() != nullptr))
        WriteSection(*m_CurrentItem);
    // Comes after WriteSection, because it empties the summary, host and protocol rows.
    CancelItemRequests();
    // The next item is asked for from the queue, as replies are, so that a
    // run never nests in a reply's handling.
    m_NextPosted = true;
    ReportHost* reports = ReportsHost();
    if (reports == nullptr || !reports->PostReportRequest(REQUEST_NEXT_ITEM, m_Run->id)) {
        // No message will come, so the flag is withdrawn and the next item is taken directly.
        m_NextPosted = false;
        NextReportItem();
    }
}

void ReportDoc::CancelItemRequests()
{
    // All five keys are cancelled whatever the item was: a network uses three of them, a device
    // four.
    for (DisplayRequestKey* key : {&m_SummaryKey, &m_HostKey, &m_ProtocolKey, &m_ProtocolSentKey, &m_ProtocolReceivedKey})
        CancelRequest(*key, true);
    m_SummaryPosted = false;
    m_HostsPosted = false;
    m_ProtocolsPosted = false;
    // The rows are emptied so that the next item's section does not start with this item's
    // traffic.
    m_SummaryRows.RemoveAll();
    m_Hosts.Clear();
    m_Protocols.Clear();
}

// ---- Requests ------------------------------------------------------------------------------

int ReportDoc::GetInterfaceIndex() const
{
    const CCfgNet* network = m_CurrentItem != nullptr ? m_CurrentItem->GetNetwork() : nullptr;
    // -1 stands for no interface, as with a device or no current item.
    return network != nullptr ? network->GetAdapterIndex() : -1;
}

SummaryRowList* ReportDoc::RequestSummary(bool force, bool scopeAll)
{
    // A device's summary is the base's, over the one device named.
    if (IsDevice(m_CurrentItem))
        return CDisplayDoc::RequestSummary(force, scopeAll);
    // Without force a request already out is left alone and the rows are returned as they stand.
    if (!force && m_SummaryPosted)
        return &m_SummaryRows;
    m_SummaryPosted = false;
    if (!IsMonitorRunning())
        return &m_SummaryRows;
    auto summary = std::make_unique<MonitorSummary>(RegisterKey(m_SummaryKey), m_AttachMode, scopeAll ? 2 : 1,
                                                    TimeSpan(kSummaryPeriodMs, TimeUnitMilliseconds), 0, ActionClock());
    const int index = GetInterfaceIndex();
    // The sign is tested before the cast, as -1 would turn into interface 65535. Without an index
    // the summary goes out with no interface selection.
    if (index >= 0)
        summary->AddSelection(std::make_unique<Tuple>(static_cast<std::uint16_t>(index), KEY_Interface));
    for (const std::int64_t window : kSummaryWindowsMs)
        summary->AddWindow(TimeSpan(window, TimeUnitMilliseconds));
    summary->SelectMerged();
    m_SummaryPosted =
        PostRequest(m_SummaryKey, std::make_unique<MonitorSummaryRequestMessage>(std::move(summary), false, true));
    // One row is set up for the item, for UpdateObjectSummary to fill. When the post is refused
    // the rows stay as they were.
    if (m_SummaryPosted) {
        m_SummaryRows.RemoveAll();
        m_SummaryRows.Append(m_CurrentItem, nullptr);
    }
    // The rows are returned whether or not the request went out; m_SummaryPosted tells which.
    return &m_SummaryRows;
}

// Both arguments are ignored: each call asks anew, and the layer is chosen without expansion.
DisplayTable* ReportDoc::RequestProtocolConversations(bool, bool)
{
    m_ProtocolsPosted = false;
    if (!IsMonitorRunning() || m_CurrentItem == nullptr)
        return &m_Protocols;
    // Reset once before posting, not per request, as a device's two replies fill the same table.
    m_Protocols.m_ProtocolRows.ResetAll();
    const auto layerKey = static_cast<TupleKey>(ProtocolValueTable::ChooseLayer(m_Protocols.m_Layer, false).m_Key);
    const auto post = [&](DisplayRequestKey& key, std::unique_ptr<Tuple> selection) {
        auto conversation = std::make_unique<MonitorConversation>(
            RegisterKey(key), m_AttachMode, m_Scope, MonitorData::TARGET_TOTAL, MonitorData::DATA_CUMULATIVE, 0,
            TimeSpan(m_Protocols.m_SampleRate, TimeUnitSeconds), 0, ActionClock());
        conversation->AddSelection(std::move(selection));
        conversation->SelectDiscrete();
        // Each post overwrites the flag, so after a device's two requests it tells only about the
        // received side.
        m_ProtocolsPosted =
            PostRequest(key, std::make_unique<MonitorConversationRequestMessage>(std::move(conversation), false, true));
    };
    if (const CCfgDevice* device = m_CurrentItem->GetDevice()) {
        // What the device sent and what it received, by protocol; a device
        // without an address of its own selects by protocol alone.
        for (const auto& [key, side] : {std::pair{&m_ProtocolSentKey, int{Tuple::SideSource}},
                                        std::pair{&m_ProtocolReceivedKey, int{Tuple::SideDestination}}}) {
            std::unique_ptr<Tuple> selection = MakeDeviceTuple(*device, layerKey, side);
            if (selection == nullptr)
                selection = std::make_unique<Tuple>(layerKey);
            post(*key, std::move(selection));
        }
    } else {
        post(m_ProtocolKey, InterfaceTuple(layerKey, GetInterfaceIndex()));
    }
    return &m_Protocols;
}

void ReportDoc::AddConversationSelection(MonitorConversation* conversation)
{
    if (m_CurrentItem == nullptr)
        return;
    if (const CCfgDevice* device = m_CurrentItem->GetDevice()) {
        // A device that yields no tuple adds no selection here, unlike the protocol requests,
        // which fall back on the layer's key alone.
        if (std::unique_ptr<Tuple> selection = MakeDeviceTuple(*device, KEY_Source, Tuple::SideSource))
            conversation->AddSelection(std::move(selection));
        return;
    }
    // An interface: one element per sending station of the interface.
    conversation->AddSelection(InterfaceTuple(KEY_Source, GetInterfaceIndex()));
}

// ---- Replies --------------------------------------------------------------------------------

void ReportDoc::OnSummaryInitialize(const MonitorSummaryReply& reply, int kind)
{
    // The base takes the reply first: if it is the last one awaited, OnItemReplyDone writes the
    // section and empties the rows, and values stored afterwards would miss it.
    CDisplayDoc::OnSummaryInitialize(reply, kind);
    OnItemReplyDone();
}

void ReportDoc::OnConversationInitialize(const MonitorConversationReply& reply, int kind)
{
    // Same order as for the summary. Each reply counts once whatever its kind, so a device's sent
    // and received protocols count as two.
    CDisplayDoc::OnConversationInitialize(reply, kind);
    OnItemReplyDone();
}

void ReportDoc::InitializeHostConversations(const MonitorConversationReply& reply)
{
    const ConversationArray* elements = reply.GetArray();
    // A reply without elements leaves the rows alone but still counts as answered, because the
    // counting is done in OnConversationInitialize.
    if (elements == nullptr)
        return;
    // An interface's reply has one element per sending station: each
    // station's row takes what it sent and what it received.
    if (IsDevice(m_CurrentItem))
        UpdateHostConversations(*elements);
    else
        UpdateHostTotals(*elements);
}

void ReportDoc::UpdateDeviceSummaries(const SummaryArray& elements)
{
    m_SummaryRows.UpdateDeviceSummaries(
        elements, [this](const HostAddress& station) { return FindConfiguredDevice(&station); }, true);
}

void ReportDoc::UpdateObjectSummary(const SummaryArray& elements)
{
    m_SummaryRows.UpdateObjectSummary(elements, false, true);
}

void ReportDoc::UpdateProtocolsSent(const ConversationArray& elements)
{
    // The layer and the `false` repeat what RequestProtocolConversations gave ChooseLayer, so the
    // elements are read by the key they were asked for.
    m_Protocols.m_ProtocolRows.UpdateProtocolsSent(elements, m_Protocols.m_Layer, false);
}

void ReportDoc::UpdateProtocolsReceived(const ConversationArray& elements)
{
    m_Protocols.m_ProtocolRows.UpdateProtocolsReceived(elements, m_Protocols.m_Layer, false);
}

// ---- Editor ---------------------------------------------------------------------------------

bool ReportDoc::LoadReport(const std::string& name)
{
    m_LoadedName = name;
    m_Skipped.clear();
    // Points into the system document's list, which owns the report; null when no report has this
    // name.
    m_StoredReport = m_Host != nullptr ? m_Host->GetSystemDoc().FindReport(name) : nullptr;
    if (m_StoredReport != nullptr) {
        // Edits go to a copy, so the listed report keeps its values until SaveReport.
        m_EditReport = std::make_unique<CCfgReport>(*m_StoredReport);
    } else {
        m_EditReport = std::make_unique<CCfgReport>();
        m_EditReport->SetNew(true);
        m_EditReport->SetName(name);
    }
    return true;
}

CCfgReport* ReportDoc::RefreshItems()
{
    // The item list is built again from the configuration, so changes made to the copy's list
    // since the last save are replaced.
    if (m_EditReport != nullptr && m_Host != nullptr)
        BuildItemLists(*m_EditReport, m_Host->GetConfiguration(), m_Skipped);
    return m_EditReport.get();
}

bool ReportDoc::IsReportNameInUse(const std::string& name) const
{
    if (m_Host == nullptr)
        return false;
    const auto& reports = m_Host->GetSystemDoc().GetReportList();
    return std::any_of(reports.begin(), reports.end(), [&](const std::unique_ptr<CCfgReport>& report) {
        // The report being edited is left out by address, so keeping its own name is no clash. For
        // a new report m_StoredReport is null and each listed name counts. The comparison is
        // exact, including case.
        return report.get() != m_StoredReport && report->GetName() == name;
    });
}

bool ReportDoc::IsStoredReportListed() const
{
    if (m_StoredReport == nullptr || m_Host == nullptr)
        return false;
    const auto& reports = m_Host->GetSystemDoc().GetReportList();
    // Only addresses are compared, never the report's contents: the pointer may refer to a report
    // that has been deleted.
    return std::any_of(reports.begin(), reports.end(),
                       [this](const std::unique_ptr<CCfgReport>& report) { return report.get() == m_StoredReport; });
}

bool ReportDoc::SaveReport()
{
    if (m_EditReport == nullptr || m_Host == nullptr)
        return false;
    CWardlineSystemDoc& systemDoc = m_Host->GetSystemDoc();
    // A stored report that has left the list meanwhile is saved as a new one.
    if (m_StoredReport != nullptr && !IsStoredReportListed()) {
        // Dropped before anything reads through it. SetNew then sends the copy down the path for
        // new reports.
        m_StoredReport = nullptr;
        m_EditReport->SetNew(true);
    }
    if (m_StoredReport == nullptr) {
        // The list will own this record, so it is separate from m_EditReport, which the editor
        // goes on using.
        auto record = std::make_unique<CCfgReport>(*m_EditReport);
        record->GetItemList() = m_EditReport->GetItemList();
        record->SetNew(true);
        // The list takes the record only when the store has it.
        CCfgReport* listed = systemDoc.SaveNewReport(std::move(record));
        // m_StoredReport is still null, so another attempt saves the report as new again.
        if (listed == nullptr)
            return false;
        m_StoredReport = listed;
    } else {
        // Set only for a rename: a report loaded as "Daily" and now named "Weekly" passes "Daily",
        // while an unchanged name passes nothing.
        std::optional<std::string> previous;
        if (m_EditReport->GetName() != m_LoadedName)
            previous = m_LoadedName;
        // The listed report takes the copy for the save and gets its own
        // values back when the store refuses it (the system document has put
        // back the membership bits by then).
        const CCfgReport before(*m_StoredReport);
        // The item list is kept and put back on its own, so the restore does not depend on what
        // copying a CCfgReport does with it.
        std::vector<ExplorerInfo*> itemsBefore = m_StoredReport->GetItemList();
        *m_StoredReport = *m_EditReport;
        m_StoredReport->GetItemList() = m_EditReport->GetItemList();
        if (!systemDoc.SaveReport(*m_StoredReport, previous)) {
            *m_StoredReport = before;
            m_StoredReport->GetItemList() = std::move(itemsBefore);
            return false;
        }
    }
    // The copy takes over the stored id, because BuildItemLists tests membership by the report's
    // id.
    m_EditReport->SetId(m_StoredReport->GetId());
    m_EditReport->SetNew(false);
    // From here on the saved name is the loaded one; otherwise the next save would pass the old
    // name as a rename again.
    m_LoadedName = m_StoredReport->GetName();
    m_Skipped.clear();
    return true;
}

bool ReportDoc::DeleteReport()
{
    if (m_StoredReport == nullptr || !IsStoredReportListed()) {
        // Never stored (or gone already): only the copy goes.
        m_StoredReport = nullptr;
        m_EditReport.reset();
        m_Skipped.clear();
        return true;
    }
    // m_Host is not null here, since IsStoredReportListed answers false without a host. A refusal
    // leaves the stored report and the copy in place.
    if (!m_Host->GetSystemDoc().DeleteReport(*m_StoredReport))
        return false;
    m_StoredReport = nullptr;
    m_EditReport.reset();
    m_Skipped.clear();
    return true;
}

std::vector<ExplorerInfo*>& ReportDoc::GetPrintedItems()
{
    m_NoItems.clear();
    return m_EditReport != nullptr ? m_EditReport->GetItemList() : m_NoItems;
}

void ReportDoc::PostPrintNow()
{
    ReportHost* reports = ReportsHost();
    ReportRunner* runner = reports != nullptr ? reports->GetReportRunner() : nullptr;
    // The run goes to the host's runner rather than being started here, and it gets the edit copy
    // as it stands, saved or not.
    if (m_EditReport != nullptr && runner != nullptr)
        runner->RequestRun(*m_EditReport, true);
}
