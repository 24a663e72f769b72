// The display document: its requests to the monitor, the replies it turns
// into rows, and its open and close.
#include "displays/CDisplayDoc.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "capture/accounting/DataSetClock.h"
#include "capture/hosts/HostAddress.h"
#include "config/ApplicationState.h"
#include "config/CCfgDevice.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/DisplayHost.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/RequestRegistry.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorConversationReply.h"
#include "monitor/MonitorDataStatistic.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorSummaryReply.h"
#include "monitor/MonitorTrend.h"
#include "monitor/MonitorTrendReply.h"

namespace {

// The summary windows: 5 minutes, 1 hour, 8 hours.
constexpr std::int64_t kSummaryWindowsMs[] = {300'000, 3'600'000, 28'800'000};
// Five minutes, the same length as the shortest window above. It is the span handed to the summary
// action itself, while the windows are added to it one by one.
constexpr std::int64_t kSummaryPeriodMs = 300'000;
// The most points a trend chart plots per item, doubled.
constexpr int kMaxDoubledPoints = 1'800;

// Compares byte by byte, so only letters that toupper knows in the current C locale match across
// case. Two empty texts count as equal, which a caller must rule out itself where an empty text
// means "not set".
bool SameTextIgnoringCase(const std::string& left, const std::string& right)
{
    // The form of std::equal with both ends returns false for texts of different length instead of
    // reading past the shorter one. The casts are needed because toupper is undefined for negative
    // char values.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

} // namespace

// The kinds set here stay with the keys for life: RegisterKey hands them to the registry and
// CancelRequest picks the cancel message by them. A key left at its default would count as a
// trend. Both trend keys have the same kind, so the kind alone does not tell their replies apart.
CDisplayDoc::CDisplayDoc(DisplayHost* host) : m_Host(host)
{
    m_TrendKey.m_Kind = KIND_TREND;
    m_SecondTrendKey.m_Kind = KIND_TREND;
    m_HostKey.m_Kind = KIND_HOST_CONVERSATIONS;
    m_ProtocolKey.m_Kind = KIND_PROTOCOL_DISTRIBUTION;
    m_ProtocolSentKey.m_Kind = KIND_PROTOCOLS_SENT;
    m_ProtocolReceivedKey.m_Kind = KIND_PROTOCOLS_RECEIVED;
    m_SummaryKey.m_Kind = KIND_DEVICE_SUMMARIES;
    m_ObjectSummaryKey.m_Kind = KIND_OBJECT_SUMMARY;
}

CDisplayDoc::~CDisplayDoc()
{
    // Covers a document that is destroyed without OnCloseDocument. After a normal close the ids
    // are already 0 and each CancelRequest returns at once.
    CancelAllRequests();
}

std::string CDisplayDoc::GetObjectNamePart(const std::string& pathName)
{
    // Both separators are searched together, so "a/b\c" gives "c". A path that ends in a separator
    // gives an empty name, and one without a separator is returned whole.
    const std::size_t separator = pathName.find_last_of("/\\");
    return separator == std::string::npos ? pathName : pathName.substr(separator + 1);
}

bool CDisplayDoc::IsMonitorRunning() const
{
    return m_Host != nullptr && m_Host->GetMonitorState() == 1;
}

const DataSetClock& CDisplayDoc::ActionClock() const
{
    return m_Host != nullptr ? m_Host->GetMonitorClock() : GetSteadyWallClock();
}

void CDisplayDoc::GetObjectName(std::string& out) const
{
    out = m_Item != nullptr ? m_Item->GetName() : std::string();
}

bool CDisplayDoc::OnOpenDocument(const std::string&)
{
    // The path is ignored: the section is the prefix of the subclass followed by the name of
    // m_Item, so the item must be bound before this runs. Without an item the section is the bare
    // prefix.
    std::string prefix;
    std::string name;
    GetSettingsSectionPrefix(prefix);
    GetObjectName(name);
    const std::string section = prefix + name;
    LoadObjectSettings(section);
    LoadBaseSettings(section);
    LoadLayoutElements();
    return true;
}

void CDisplayDoc::OnCloseDocument()
{
    // A second close while one is under way must not cancel, save and clear again.
    if (IsClosing())
        return;
    CancelAllRequests();
    std::string name;
    GetObjectName(name);
    // Without a name the settings would have no section of their own. A logging document is left
    // out because PostDataLoggingRequests overwrites its rates and time-outs with the logging
    // values.
    if (!name.empty() && !IsLoggingDocument())
        SaveSettings();
    ClearLayoutElements();
    ui::Document::OnCloseDocument(); // may delete this
}

// ---- Requests and cancels -----------------------------------------------------------

TrendSettings* CDisplayDoc::RequestTrend(bool force)
{
    // Runs even when the trend is already posted, so a changed sample size reaches the divisor
    // without a new request. The returned pointer is the same in every case; whether a request is
    // installed is told by m_TrendPosted.
    PrepareTrendSampling();
    if (!force && m_TrendPosted)
        return &m_Trend;
    // Clearing the flag lets a later call without force try again once the monitor runs.
    if (!IsMonitorRunning()) {
        m_TrendPosted = false;
        return &m_Trend;
    }
    // A trend still installed would go on running with nobody reading it.
    CancelRequest(m_TrendKey, true);
    // The id comes first because the action is built with it and its replies are matched to this
    // document by it.
    const std::uint64_t id = RegisterKey(m_TrendKey);
    auto trend = std::make_unique<MonitorTrend>(id, m_AttachMode, m_Scope, MonitorData::TARGET_CURRENT,
                                                MonitorData::DATA_CUMULATIVE,
                                                TimeSpan(m_Trend.m_UpdateRate, TimeUnitSeconds), 0, ActionClock());
    // Selection, statistic mode and the subclass's adjustments must all be in place before the
    // post: the action then moves into the message and this document has no pointer to it any
    // more.
    AddTrendSelection(trend.get());
    trend->SetStatisticParameters(m_Trend.m_DataType != 0 ? MonitorDataStatistic::MODE_OCTETS
                                                          : MonitorDataStatistic::MODE_PACKETS,
                                  MonitorDataStatistic::EVALUATE_RAW, 0.0, 0.0);
    AdjustTrendAction(trend.get());
    m_TrendPosted =
        PostRequest(m_TrendKey, std::make_unique<MonitorTrendRequestMessage>(std::move(trend), false, true));
    // Asked for whether or not the first trend was accepted. The base does nothing here.
    RequestSecondaryTrend();
    return &m_Trend;
}

void CDisplayDoc::CancelTrend(bool notifyMonitor)
{
    // Elements are removed only when a trend had been posted, but the secondary trend is cancelled
    // in either case.
    if (m_TrendPosted) {
        CancelRequest(m_TrendKey, notifyMonitor);
        m_Trend.m_Elements.RemoveAll();
    }
    CancelSecondaryTrend(notifyMonitor);
}

DisplayTable* CDisplayDoc::RequestHostConversations(bool force)
{
    if (!force && m_HostsPosted)
        return &m_Hosts;
    if (!IsMonitorRunning()) {
        m_HostsPosted = false;
        return &m_Hosts;
    }
    // The kept rows belong to the old request's numbered replies and must go with it, or changes
    // of the new request would be applied to them. The table in m_Hosts is left alone here, so the
    // views keep their rows until the first reply.
    CancelRequest(m_HostKey, true);
    m_HostRows.Reset();
    const std::uint64_t id = RegisterKey(m_HostKey);
    // With kDeltaReplies a numbered reply carries changes rather than the whole list, which is why
    // m_HostRows has to hold the full set between replies. The sample rate is fixed in the action
    // here, so changing m_Hosts.m_SampleRate later takes effect only with a new request.
    auto conversation = std::make_unique<MonitorConversation>(
        id, m_AttachMode, m_Scope, MonitorData::TARGET_TOTAL, MonitorData::DATA_CUMULATIVE,
        MonitorConversation::kBidirectional | MonitorConversation::kDeltaReplies,
        TimeSpan(m_Hosts.m_SampleRate, TimeUnitSeconds), 0, ActionClock());
    AddConversationSelection(conversation.get());
    conversation->SelectDiscrete();
    // The request keeps and sends at most kMaxHostRows partner rows, the
    // newest: a flood of new stations must not grow the monitor's rows, each
    // period's reply and the window's lines without end.
    if (m_Hosts.m_DataTimeout != 0)
        conversation->SetDisplayWindow(MonitorDataItemDisplay(TimeSpan(m_Hosts.m_DataTimeout, TimeUnitMinutes),
                                                              m_Hosts.m_DataItems, kMaxHostRows));
    else
        conversation->SetDisplayWindow(MonitorDataItemDisplay(m_Hosts.m_DataItems, kMaxHostRows));
    m_HostsPosted = PostRequest(
        m_HostKey, std::make_unique<MonitorConversationRequestMessage>(std::move(conversation), false, true));
    return &m_Hosts;
}

void CDisplayDoc::CancelHostConversations(bool notifyMonitor)
{
    if (!m_HostsPosted)
        return;
    // The cancel goes first, so the id is gone before the rows are emptied. The protocol table is
    // emptied along with the host table.
    CancelRequest(m_HostKey, notifyMonitor);
    m_HostRows.Reset();
    m_Hosts.Clear();
    m_Protocols.Clear();
}

SummaryRowList* CDisplayDoc::RequestSummary(bool force, bool scopeAll)
{
    if (!force && m_SummaryPosted)
        return &m_SummaryRows;
    // Cleared before the early returns below, so a call that installs nothing leaves the summary
    // open to another try. Only an accepted post sets it again.
    m_SummaryPosted = false;
    if (!IsMonitorRunning())
        return &m_SummaryRows;
    CancelRequest(m_SummaryKey, true);

    std::string filterClass;
    std::string filterDevice;
    GetFilterClassName(filterClass);
    GetFilterDeviceName(filterDevice);
    // Each kept device as source and as destination.
    std::vector<std::unique_ptr<Tuple>> selections;
    for (const auto& [name, item] : m_Host->GetConfiguration().GetDeviceMap()) {
        const CCfgDevice* device = item != nullptr ? item->GetDevice() : nullptr;
        if (device == nullptr)
            continue;
        // A device name takes precedence over a class: with the name "A" and the class "X" set,
        // only device A is kept, whatever its class. With neither set no device is kept, which is
        // the case for the base, whose two getters give empty texts.
        if (!filterDevice.empty()) {
            if (device->GetName() != filterDevice)
                continue;
        } else if (filterClass.empty() || device->GetDeviceClass() != filterClass) {
            continue;
        }
        // Both directions or neither: a device whose address gives no host is skipped whole, so
        // three usable devices give exactly six selections.
        std::unique_ptr<Tuple> sent = MakeDeviceTuple(*device, KEY_Source, Tuple::SideSource);
        std::unique_ptr<Tuple> received = MakeDeviceTuple(*device, KEY_Destination, Tuple::SideDestination);
        if (sent == nullptr || received == nullptr)
            continue;
        selections.push_back(std::move(sent));
        selections.push_back(std::move(received));
    }
    // No id is registered when there is nothing to select. The old request has been cancelled by
    // now, and the rows keep their last values.
    if (selections.empty())
        return &m_SummaryRows;

    // The scope comes from the argument and not from m_Scope; 2 is the value m_Scope starts with.
    // The key is registered only here, after the selections are known to exist.
    auto summary = std::make_unique<MonitorSummary>(RegisterKey(m_SummaryKey), m_AttachMode, scopeAll ? 2 : 1,
                                                    TimeSpan(kSummaryPeriodMs, TimeUnitMilliseconds), 0, ActionClock());
    for (std::unique_ptr<Tuple>& selection : selections)
        summary->AddSelection(std::move(selection));
    for (const std::int64_t window : kSummaryWindowsMs)
        summary->AddWindow(TimeSpan(window, TimeUnitMilliseconds));
    summary->SelectDiscrete();
    m_SummaryPosted =
        PostRequest(m_SummaryKey, std::make_unique<MonitorSummaryRequestMessage>(std::move(summary), false, true));
    return &m_SummaryRows;
}

void CDisplayDoc::CancelSummary(bool notifyMonitor)
{
    // Unlike the trend and host cancels, a call without notifyMonitor changes nothing: the id, the
    // rows and the flag all stay.
    if (!m_SummaryPosted || !notifyMonitor)
        return;
    CancelRequest(m_SummaryKey, true);
    m_SummaryRows.RemoveAll();
    m_SummaryPosted = false;
}

DisplayTable* CDisplayDoc::RequestProtocolConversations(bool, bool)
{
    // The base has no protocol request, so callers must expect null here, while
    // RequestHostConversations returns its table even when nothing was posted.
    return nullptr;
}

void CDisplayDoc::CancelProtocolConversations(bool) {}

std::uint64_t CDisplayDoc::RegisterKey(DisplayRequestKey& key)
{
    // An id of 0 stands for "not registered", and PostRequest refuses a key that has it.
    if (m_Host == nullptr)
        return 0;
    // Never two actions under one key: what is still installed goes first.
    CancelRequest(key, true);
    key.m_Id = m_Host->GetRequestRegistry().Register(*this, key.m_Kind);
    return key.m_Id;
}

bool CDisplayDoc::PostRequest(DisplayRequestKey& key, std::unique_ptr<ThreadMessage> message)
{
    // The id is tested before the message is moved, so an unregistered key never reaches the
    // monitor. On a refusal the registration is undone as well, which lets callers store the
    // result directly as their posted flag.
    if (m_Host != nullptr && key.m_Id != 0 && m_Host->PostToMonitor(std::move(message)))
        return true;
    // The message and its action are freed with the pointer; no reply can
    // come for the id.
    if (m_Host != nullptr && key.m_Id != 0)
        m_Host->GetRequestRegistry().Unregister(key.m_Id);
    key.m_Id = 0;
    return false;
}

void CDisplayDoc::RequestFullConversationReply(std::uint64_t identifier)
{
    // This changes the action already running under the id and registers no new one, so the reply
    // comes in by the usual path. Whether the message was taken is not checked.
    if (m_Host == nullptr || !IsMonitorRunning())
        return;
    m_Host->PostToMonitor(std::make_unique<MonitorConversationModifyMessage>(
        identifier, std::make_unique<ConversationFullReplyRequest>(), false, true));
}

void CDisplayDoc::CancelRequest(DisplayRequestKey& key, bool notifyMonitor)
{
    if (!key.IsRegistered())
        return;
    // The id is copied and zeroed before anything else, which makes a repeated cancel of the same
    // key harmless.
    const std::uint64_t id = key.m_Id;
    key.m_Id = 0;
    if (m_Host == nullptr)
        return;
    // Unregistered before the cancel is posted: a reply that is already on its way, or sent before
    // the monitor gets to the cancel, then finds no document.
    m_Host->GetRequestRegistry().Unregister(id);
    if (!notifyMonitor)
        return;
    std::unique_ptr<ThreadMessage> cancel;
    // The cancel must be of the same family as the request. The four conversation kinds share one
    // message and the two summary kinds another; a new kind needs its case here, or its action is
    // unregistered but not cancelled.
    switch (key.m_Kind) {
    case KIND_TREND:
        cancel = std::make_unique<MonitorTrendCancelMessage>(id, false, true);
        break;
    case KIND_HOST_CONVERSATIONS:
    case KIND_PROTOCOL_DISTRIBUTION:
    case KIND_PROTOCOLS_SENT:
    case KIND_PROTOCOLS_RECEIVED:
        cancel = std::make_unique<MonitorConversationCancelMessage>(id, false, true);
        break;
    case KIND_OBJECT_SUMMARY:
    case KIND_DEVICE_SUMMARIES:
        cancel = std::make_unique<MonitorSummaryCancelMessage>(id, false, true);
        break;
    default:
        return;
    }
    // A cancel the monitor cannot take is freed; its action went with the
    // monitor.
    m_Host->PostToMonitor(std::move(cancel));
}

void CDisplayDoc::CancelAllRequests()
{
    // A new request key must be added to this list. UnregisterOwner below would still drop its id,
    // but the monitor would get no cancel for it.
    for (DisplayRequestKey* key : {&m_TrendKey, &m_SecondTrendKey, &m_HostKey, &m_ProtocolKey, &m_ProtocolSentKey,
                                   &m_ProtocolReceivedKey, &m_SummaryKey, &m_ObjectSummaryKey})
        CancelRequest(*key, true);
    // Nothing of this document may be found by a reply any more.
    if (m_Host != nullptr)
        m_Host->GetRequestRegistry().UnregisterOwner(*this);
}

std::unique_ptr<HostAddress> CDisplayDoc::MakeDeviceHost(const CCfgDevice& device)
{
    return device.MakeHostAddress();
}

std::unique_ptr<Tuple> CDisplayDoc::MakeDeviceTuple(const CCfgDevice& device, TupleKey key, int side)
{
    const std::unique_ptr<HostAddress> host = MakeDeviceHost(device);
    if (host == nullptr)
        return nullptr;
    auto tuple = std::make_unique<Tuple>(key);
    // The tuple needs a copy of its own because the local host is destroyed on return.
    tuple->SetHostCopy(host.get(), side, SafeObject::DeepCopy);
    return tuple;
}

std::unique_ptr<Tuple> CDisplayDoc::InterfaceTuple(TupleKey key, int interfaceIndex)
{
    // A negative index still gives a tuple, only without an interface value. The sign is tested
    // before the cast, since -1 would turn into 4,294,967,295.
    auto tuple = std::make_unique<Tuple>(key);
    if (interfaceIndex >= 0)
        tuple->SetKeyValue(static_cast<std::uint32_t>(interfaceIndex), KEY_Interface);
    return tuple;
}

// ---- Replies ----------------------------------------------------------------------------

void CDisplayDoc::OnTrendInitialize(const MonitorTrendReply& reply, int kind)
{
    OnTrendUpdate(reply, kind);
}

void CDisplayDoc::OnTrendUpdate(const MonitorTrendReply& reply, int kind)
{
    // The elements are brought up to the number of items in the reply before the virtual
    // UpdateTrendElements fills them. A reply without an array leaves them as they are, yet the
    // active-test result and the views are still refreshed.
    if (kind != KIND_TREND)
        return;
    if (const StatisticArray* items = reply.GetArray())
        m_Trend.m_Elements.AddMissingElements(items->GetSize());
    UpdateTrendElements(reply);
    OnTrendDataUpdated();
}

void CDisplayDoc::UpdateTrendElements(const MonitorTrendReply& reply)
{
    if (const StatisticArray* items = reply.GetArray())
        m_Trend.m_Elements.UpdateTrendElements(*items);
}

void CDisplayDoc::OnConversationInitialize(const MonitorConversationReply& reply, int kind)
{
    if (kind == KIND_HOST_CONVERSATIONS && reply.GetSequence() != 0) {
        // Numbered replies start the rows kept here.
        OnConversationUpdate(reply, kind);
        return;
    }
    // Replies with sequence 0, and those of the protocol kinds, go to their own virtual, so a
    // subclass can treat a first reply differently from an update. In the base each one ends in
    // the matching update method.
    switch (kind) {
    case KIND_HOST_CONVERSATIONS:
        InitializeHostConversations(reply);
        break;
    case KIND_PROTOCOL_DISTRIBUTION:
        InitializeProtocolDistribution(reply);
        break;
    case KIND_PROTOCOLS_SENT:
        InitializeProtocolsSent(reply);
        break;
    case KIND_PROTOCOLS_RECEIVED:
        InitializeProtocolsReceived(reply);
        break;
    default:
        break;
    }
}

void CDisplayDoc::OnConversationUpdate(const MonitorConversationReply& reply, int kind)
{
    const ConversationArray* elements = reply.GetArray();
    if (kind == KIND_HOST_CONVERSATIONS && reply.GetSequence() != 0) {
        // The partners as of this reply, from the rows kept; after a lost
        // update none until the full reply asked for comes.
        m_HostRows.Take(reply);
        if (m_HostRows.TakeResyncWanted())
            RequestFullConversationReply(reply.GetIdentifier());
        // From here on the rows kept are used and not the reply's own array, which may hold just
        // the changes.
        elements = m_HostRows.GetRows();
    }
    // With no rows to show, the table and the views stay at their last state; no empty list is
    // passed on.
    if (elements == nullptr)
        return;
    switch (kind) {
    case KIND_HOST_CONVERSATIONS:
        UpdateHostConversations(*elements);
        break;
    case KIND_PROTOCOL_DISTRIBUTION:
        UpdateProtocolDistribution(*elements);
        break;
    case KIND_PROTOCOLS_SENT:
        UpdateProtocolsSent(*elements);
        break;
    case KIND_PROTOCOLS_RECEIVED:
        UpdateProtocolsReceived(*elements);
        break;
    default:
        break;
    }
}

void CDisplayDoc::OnSummaryInitialize(const MonitorSummaryReply& reply, int kind)
{
    if (kind == KIND_OBJECT_SUMMARY)
        InitializeObjectSummary(reply);
    else if (kind == KIND_DEVICE_SUMMARIES)
        InitializeDeviceSummaries(reply);
}

void CDisplayDoc::OnSummaryUpdate(const MonitorSummaryReply& reply, int kind)
{
    const SummaryArray* elements = reply.GetArray();
    if (elements == nullptr)
        return;
    if (kind == KIND_OBJECT_SUMMARY)
        UpdateObjectSummary(*elements);
    else if (kind == KIND_DEVICE_SUMMARIES)
        UpdateDeviceSummaries(*elements);
}

void CDisplayDoc::InitializeDeviceSummaries(const MonitorSummaryReply& reply)
{
    if (const SummaryArray* elements = reply.GetArray())
        UpdateDeviceSummaries(*elements);
}

void CDisplayDoc::InitializeObjectSummary(const MonitorSummaryReply& reply)
{
    if (const SummaryArray* elements = reply.GetArray())
        UpdateObjectSummary(*elements);
}

void CDisplayDoc::UpdateDeviceSummaries(const SummaryArray& elements)
{
    // The lookup ties a station to its configured device and gives null for a station that is not
    // configured. Each call walks the device map from the start.
    m_SummaryRows.UpdateDeviceSummaries(elements,
                                        [this](const HostAddress& station) { return FindConfiguredDevice(&station); });
    UpdateViews(nullptr, HINT_SUMMARY);
}

void CDisplayDoc::UpdateObjectSummary(const SummaryArray& elements)
{
    m_SummaryRows.UpdateObjectSummary(elements, IsLoggingDocument());
    UpdateViews(nullptr, HINT_SUMMARY);
}

void CDisplayDoc::InitializeHostConversations(const MonitorConversationReply& reply)
{
    if (const ConversationArray* elements = reply.GetArray())
        UpdateHostConversations(*elements);
}

void CDisplayDoc::InitializeProtocolDistribution(const MonitorConversationReply& reply)
{
    if (const ConversationArray* elements = reply.GetArray())
        UpdateProtocolDistribution(*elements);
}

void CDisplayDoc::InitializeProtocolsSent(const MonitorConversationReply& reply)
{
    if (const ConversationArray* elements = reply.GetArray())
        UpdateProtocolsSent(*elements);
}

void CDisplayDoc::InitializeProtocolsReceived(const MonitorConversationReply& reply)
{
    if (const ConversationArray* elements = reply.GetArray())
        UpdateProtocolsReceived(*elements);
}

void CDisplayDoc::UpdateHostConversations(const ConversationArray& elements)
{
    // The table is changed before the hint goes out, because views and log writers read it when
    // they get the hint. The other update methods keep the same order.
    m_Hosts.m_Rows.UpdateHostConversations(elements);
    UpdateViews(nullptr, HINT_HOSTS);
}

void CDisplayDoc::UpdateHostTotals(const ConversationArray& elements)
{
    // The reply of an interface lists each host as a station only for what
    // it sent; a host that only receives is a partner. Every host gets its
    // row with its traffic both ways.
    m_Hosts.m_Rows.UpdateStationTotals(elements);
    UpdateViews(nullptr, HINT_HOSTS);
}

void CDisplayDoc::UpdateProtocolDistribution(const ConversationArray& elements)
{
    // The layer and the flat flag are read at each reply, so a change of either shows with the
    // next one.
    m_Protocols.m_ProtocolRows.UpdateProtocolDistribution(elements, m_Protocols.m_Layer, m_FlatProtocols);
    UpdateViews(nullptr, HINT_PROTOCOLS);
}

void CDisplayDoc::UpdateProtocolsSent(const ConversationArray&) {}
void CDisplayDoc::UpdateProtocolsReceived(const ConversationArray&) {}

// ---- Virtual slots with nothing to do in the base ------------------------------------------

void CDisplayDoc::WriteLogRecord(ui::View*, long hint)
{
    // Summary and title hints write nothing. In the base the three writers are empty and the
    // logging interval is -1, so a subclass must override them before any line is written or
    // request reposted.
    switch (hint) {
    case HINT_TREND:
        WriteSummaryLine();
        break;
    case HINT_HOSTS:
        WriteConversationLines();
        break;
    case HINT_PROTOCOLS:
        WriteProtocolLines();
        break;
    case HINT_REFRESH_ALL:
        // The monitor's data were reset or restarted (a restart deletes
        // every action): the tables start again and the three requests are
        // posted anew, so the lines go on.
        if (const int interval = GetLoggingInterval(); interval >= 0)
            RepostDataLoggingRequests(interval);
        break;
    default:
        break;
    }
}
void CDisplayDoc::LoadObjectSettings(const std::string&) {}
void CDisplayDoc::CancelSecondaryTrend(bool) {}
void CDisplayDoc::AdjustTrendAction(MonitorAction*) {}
void CDisplayDoc::AddTrendSelection(MonitorAction*) {}
void CDisplayDoc::AddConversationSelection(MonitorConversation*) {}

// ---- Data-logging documents ------------------------------------------------------------------

void CDisplayDoc::PostDataLoggingRequests(int interval)
{
    // Each request copies its settings into its action, so they are set before the call. This
    // overwrites the document's own rates and time-outs. With a time-out of 0 the host rows are
    // limited by count alone and not by age.
    m_Protocols.m_Layer = 1;
    m_Protocols.m_SampleRate = interval;
    m_Protocols.m_DataTimeout = 0;
    RequestProtocolConversations(true, true);
    m_Hosts.m_SampleRate = interval;
    m_Hosts.m_DataTimeout = 0;
    RequestHostConversations(true);
    m_Trend.m_UpdateRate = interval;
    m_Trend.m_ViewType = 0;
    RequestTrend(true);
}

void CDisplayDoc::RepostDataLoggingRequests(int interval)
{
    // The cancels for the hosts and the trend leave their posted flags set, so it is the forced
    // requests in PostDataLoggingRequests that get past them. Without force both would return at
    // once.
    CancelProtocolConversations(true);
    CancelHostConversations(true);
    CancelTrend(true);
    PostDataLoggingRequests(interval);
}

MonitorDataStatistic CDisplayDoc::SumCurrentTrendTraffic() const
{
    // With no elements the result is a default statistic. Only the current values are added, not
    // the history of an element.
    MonitorDataStatistic sum;
    for (std::size_t i = 0; i < m_Trend.m_Elements.GetCount(); ++i)
        if (const TrendElement* element = m_Trend.m_Elements.GetAt(i))
            sum.Add(element->m_Current);
    return sum;
}

// ---- Other operations ----------------------------------------------------------------------

void CDisplayDoc::PrepareTrendSampling()
{
    m_Trend.m_HasActiveTest = HasActiveTest();
    // The smallest divisor with 2 x size / divisor <= 1,800 (integer
    // division); the size comes from the profile, so it is taken wide.
    const std::int64_t doubled = 2 * static_cast<std::int64_t>(m_Trend.m_SampleSize);
    // A size of 900 doubles to 1,800 and keeps divisor 1. A size of 1,801 doubles to 3,602: 3,602
    // / 1,801 + 1 gives 3, and 3,602 / 3 is 1,200, while a divisor of 2 would still give 1,801.
    const std::int64_t divisor = doubled > kMaxDoubledPoints ? doubled / (kMaxDoubledPoints + 1) + 1 : 1;
    m_Trend.m_Divisor = static_cast<int>(divisor);
    // A size of 1,801 with divisor 3 plots 600 points. The floor of 2 also catches a size of 0, 1
    // or less, which the profile may hold.
    m_Trend.m_PlottedPoints = std::max<int>(2, static_cast<int>(m_Trend.m_SampleSize / divisor));
    // Every trend request, even one that finds the trend already posted, ends a pause and the
    // isolation of a single item.
    m_Trend.m_Isolated = false;
    m_Trend.m_IsolatedName.clear();
    m_Trend.m_Paused = false;
    m_Trend.m_PointPhase = 1;
}

void CDisplayDoc::UpdateViews(ui::View* sender, long hint)
{
    // All changes of the tables pass through here, so this one test decides between log lines and
    // views. For a logging document RefreshAllViews therefore reposts the requests instead of
    // redrawing.
    if (IsLoggingDocument())
        WriteLogRecord(sender, hint);
    else
        UpdateAllViews(sender, hint);
}

void CDisplayDoc::UpdateTitle()
{
    if (m_Item != nullptr)
        SetTitle(m_Item->GetDisplayTitle());
    UpdateViews(nullptr, HINT_TITLE);
}

void CDisplayDoc::OnTrendDataUpdated()
{
    int roundTrip = 0;
    platform::OleDateTime time;
    std::string text;
    const int status = m_Item != nullptr ? m_Item->GetActiveTestResult(roundTrip, time, text)
                                         : ExplorerInfo::kTestResultNone;
    // Status 2 is a test that passed, 3 one that failed.
    if (status == 2 || status == 3) {
        const platform::OleDateTime& stored = m_Trend.m_LastTestTime;
        // The status is compared as well as the date, because a time marked null can carry the
        // same number as a valid one.
        if (time.GetDate() != stored.GetDate() || time.GetStatus() != stored.GetStatus())
            m_Trend.m_LastTestTime = time;
        m_Trend.m_LastRoundTrip = std::max(0, roundTrip);
    } else {
        // Any other status wipes an earlier result. The null status marks the time as absent, so
        // it is not taken for a date.
        m_Trend.m_LastTestTime = platform::OleDateTime();
        m_Trend.m_LastTestTime.SetStatus(platform::DateTimeStatus::null);
        m_Trend.m_LastRoundTrip = 0;
    }
    UpdateViews(nullptr, HINT_TREND);
}

// The first match in map order wins when two devices have the same address. The returned item
// belongs to the configuration, and null also stands for a missing host.
ExplorerInfo* CDisplayDoc::FindConfiguredDevice(const HostAddress* host)
{
    if (host == nullptr || m_Host == nullptr)
        return nullptr;
    for (const auto& [name, item] : m_Host->GetConfiguration().GetDeviceMap()) {
        const CCfgDevice* device = item != nullptr ? item->GetDevice() : nullptr;
        if (device == nullptr)
            continue;
        const std::string address = device->GetAddress();
        bool found = false;
        // The configured address type decides which part of the host is compared. A host without
        // that part does not match, even if another of its addresses belongs to the device.
        switch (device->GetAddressType()) {
        case CCfgDevice::kAddressMac:
            // The host's text is lower case; a configured one may not be.
            found = host->HasMac() && CWardlineSystemDoc::SameMacText(host->GetMac()->GetAddressText(), address);
            break;
        case CCfgDevice::kAddressIp:
            found = host->HasIp() && host->GetIp()->GetAddressText() == address;
            break;
        case CCfgDevice::kAddressDomain:
            // The test for an empty address is needed because two empty texts compare equal: a
            // device with no name entered would otherwise match a host whose name is empty.
            found = host->HasIp() && !address.empty() && SameTextIgnoringCase(host->GetIp()->GetName(0), address);
            break;
        case CCfgDevice::kAddressIpx:
            // Written in lower case too; a configured text may not be.
            found = host->HasIpx() && SameTextIgnoringCase(host->GetIpx()->GetAddressText(), address);
            break;
        default:
            break;
        }
        if (found)
            return item;
    }
    return nullptr;
}
