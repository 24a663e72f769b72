// NetworkDoc: a network interface's display document: opening by name, the
// interface selections, the protocol distribution and the interface's own
// summary.
#include "displays/NetworkDoc.h"

#include "capture/accounting/Tuple.h"
#include "config/ApplicationState.h"
#include "config/CCfgNet.h"
#include "config/ExplorerInfo.h"
#include "displays/DisplayStrings.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorStatistic.h"
#include "monitor/MonitorSummary.h"
#include "platform/ui/MessageBox.h"
#include "displays/DisplayHost.h"
#include "displays/DocumentTemplates.h"

namespace {

// The interface summary's period and its windows.
constexpr std::int64_t kSummaryPeriodMs = 300'000;
// Five minutes, one hour and eight hours, in milliseconds. RequestSummary adds them in this order
// when the document has no summary log in use.
constexpr std::int64_t kSummaryWindowsMs[] = {300'000, 3'600'000, 28'800'000};
// A logging document's one window is never shorter than five minutes.
constexpr int kMinLoggingWindowSeconds = 300;

} // namespace

NetworkDoc::NetworkDoc(DisplayHost* host) : CDisplayDoc(host)
{
    // Starting value only; each RequestProtocolConversations call overwrites it with its own
    // argument.
    m_FlatProtocols = true;
}

NetworkDoc::~NetworkDoc() = default;

// ---- Opening and closing ------------------------------------------------------------------

bool NetworkDoc::OnNewDocument()
{
    // The document owns the new record through m_NewRecord, and m_Record only borrows it. No item
    // exists yet, so CancelEdit falls back to m_NewRecord when it restores the shown record.
    m_NewRecord = std::make_unique<CCfgNet>();
    m_Record = m_NewRecord.get();
    m_Open = true;
    return true;
}

bool NetworkDoc::OnOpenDocument(const std::string& pathName)
{
    DisplayHost* host = m_Host;
    if (host == nullptr)
        return false;
    // The network map read below comes from the configuration, so it has to be loaded before the
    // lookup.
    if (!host->IsConfigurationLoaded())
        host->LoadConfigurationIfNeeded();
    const ApplicationState::NameMap& networks = host->GetConfiguration().GetNetworkMap();
    // The full path is tried as a network name first, and only its name part when that fails. A
    // configured name that matches as it stands therefore wins.
    auto found = networks.find(pathName);
    if (found == networks.end())
        found = networks.find(GetObjectNamePart(pathName));
    ExplorerInfo* item = found != networks.end() ? found->second : nullptr;
    // An entry that exists but carries no network record is treated like an unknown name. m_Open
    // stays unset on this path, so IsObjectOpen keeps answering false for a freshly made document.
    if (item == nullptr || item->GetNetwork() == nullptr) {
        ui::MessageBox(kStringDeviceNotFound, ui::MB_OK, ui::MB_ICONNONE, GetObjectNamePart(pathName));
        // The window opens empty: its summary tab says there is nothing.
        return true;
    }
    // A network not bound to an adapter has nothing to show.
    if (item->GetNetwork()->GetAdapterIndex() == -1)
        return true;
    SetExplorerItem(item);
    SetPathName(item->GetName());
    m_ObjectSummaryKey.m_Object = item;
    m_ObjectSummaryKey.m_Kind = KIND_OBJECT_SUMMARY;
    // Set before the base class opens, so that code it runs already sees the document bound to its
    // item and open.
    m_Open = true;
    return CDisplayDoc::OnOpenDocument(pathName);
}

void NetworkDoc::OnCloseDocument()
{
    // Closing can be entered again while it is under way; the second call must not repeat the
    // steps below.
    if (IsClosing())
        return;
    m_Open = false;
    // The log files are dropped before the base close, since no member may be touched after it.
    if (m_Logging)
        StopDataLogging();
    CDisplayDoc::OnCloseDocument(); // may delete this
}

bool NetworkDoc::OnSaveDocument(const std::string&)
{
    CDisplayDoc::OnCloseDocument(); // may delete this
    // A constant result, because the object may no longer exist here.
    return true;
}

void NetworkDoc::SetExplorerItem(ExplorerInfo* item)
{
    // The record is taken from the item here and not in BindItem, so that CommitEdit can bind a
    // new item while a document with its own open edit goes on showing its edit copy.
    m_Record = item != nullptr ? item->GetNetwork() : nullptr;
    BindItem(item);
}

void NetworkDoc::BindItem(ExplorerInfo* item)
{
    CDisplayDoc::SetExplorerItem(item);
    // The keys hold the item pointer themselves. Each must follow a change of item, or a later
    // request would still name the replaced one.
    for (DisplayRequestKey* key : {&m_TrendKey, &m_SecondTrendKey, &m_HostKey, &m_ProtocolKey, &m_ObjectSummaryKey})
        key->m_Object = item;
}

void NetworkDoc::LoadObjectSettings(const std::string& section)
{
    // The stored settings are loaded first; the object and kind are then set for both keys, so
    // whatever the load left in those fields does not count.
    LoadTrendKeys(section, TREND_KEYS_NETWORK);
    m_TrendKey.m_Object = m_Item;
    m_TrendKey.m_Kind = KIND_TREND;
    m_SecondTrendKey.m_Object = m_Item;
    m_SecondTrendKey.m_Kind = KIND_TREND;
    m_Trend.m_SecondElementCount = 0;
}

int NetworkDoc::GetInterfaceIndex() const
{
    return m_Record != nullptr ? m_Record->GetAdapterIndex() : -1;
}

// ---- Selections --------------------------------------------------------------------------

std::unique_ptr<Tuple> NetworkDoc::MakeInterfaceTuple(TupleKey key) const
{
    return InterfaceTuple(key, GetInterfaceIndex());
}

void NetworkDoc::AddTrendSelection(MonitorAction* action)
{
    // Keyed by the interface itself: the monitor keeps one element for all
    // of the interface's traffic. (Keyed by an empty source host it would
    // keep one element per sending station.)
    const int index = GetInterfaceIndex();
    // An unbound network has index -1, which the cast would turn into 65535, a valid-looking
    // interface number. In that case no selection is added.
    if (index >= 0)
        action->AddSelection(std::make_unique<Tuple>(static_cast<std::uint16_t>(index), KEY_Interface));
}

void NetworkDoc::AddConversationSelection(MonitorConversation* conversation)
{
    conversation->AddSelection(MakeInterfaceTuple(KEY_Source));
}

void NetworkDoc::AdjustTrendAction(MonitorAction* action)
{
    // Only statistic actions are switched to merged selection; for another kind of action the cast
    // gives nullptr and it is left unchanged.
    if (auto* statistic = dynamic_cast<MonitorStatistic*>(action))
        statistic->SelectMerged();
}

void NetworkDoc::UpdateHostConversations(const ConversationArray& elements)
{
    // The reply has one element per sending station of the interface (the
    // selection's source host is open), each frame in its sender's element:
    // every station's row takes what it sent and what it received.
    UpdateHostTotals(elements);
}

// ---- Protocol distribution -------------------------------------------------------------

DisplayTable* NetworkDoc::RequestProtocolConversations(bool force, bool flat)
{
    m_FlatProtocols = flat;
    // A request already posted keeps filling the same table, so an unforced call just hands that
    // table back.
    if (!force && m_ProtocolsPosted)
        return &m_Protocols;
    if (!IsMonitorRunning()) {
        // Cleared so that the next unforced call tries to post again instead of returning above.
        m_ProtocolsPosted = false;
        return &m_Protocols;
    }
    // The old request is cancelled while the key still identifies it; RegisterKey below then
    // supplies the id for the new one. The rows are emptied so that results of the previous layer
    // do not mix with the new ones.
    CancelRequest(m_ProtocolKey, true);
    m_Protocols.m_ProtocolRows.ResetAll();
    m_ProtocolKey.m_Object = m_Item;
    m_ProtocolKey.m_Kind = KIND_PROTOCOL_DISTRIBUTION;
    const std::uint64_t id = RegisterKey(m_ProtocolKey);
    auto conversation = std::make_unique<MonitorConversation>(
        id, m_AttachMode, m_Scope, MonitorData::TARGET_TOTAL, MonitorData::DATA_CUMULATIVE, 0,
        TimeSpan(m_Protocols.m_SampleRate, TimeUnitSeconds), 0, ActionClock());
    // The layer depends on both the table's setting and the flat flag, and becomes the key of the
    // selection: the reply is split by protocols of that one layer.
    const auto layerKey =
        static_cast<TupleKey>(ProtocolValueTable::ChooseLayer(m_Protocols.m_Layer, m_FlatProtocols).m_Key);
    conversation->AddSelection(MakeInterfaceTuple(layerKey));
    conversation->SelectDiscrete();
    // A timeout of 0 means no display window is set. Otherwise it counts minutes, while the sample
    // rate above counts seconds.
    if (m_Protocols.m_DataTimeout != 0)
        conversation->SetDisplayWindow(MonitorDataItemDisplay(TimeSpan(m_Protocols.m_DataTimeout, TimeUnitMinutes),
                                                              m_Protocols.m_DataItems, -1));
    // Holds the result of the post, so a refused request leaves the flag false and is tried again
    // on the next call.
    m_ProtocolsPosted = PostRequest(
        m_ProtocolKey, std::make_unique<MonitorConversationRequestMessage>(std::move(conversation), false, true));
    return &m_Protocols;
}

void NetworkDoc::CancelProtocolConversations(bool notifyMonitor)
{
    if (!m_ProtocolsPosted || !notifyMonitor)
        return;
    CancelRequest(m_ProtocolKey, true);
}

// ---- The interface's own summary ---------------------------------------------------------

SummaryRowList* NetworkDoc::RequestSummary(bool force, bool)
{
    if (!force && m_SummaryPosted)
        return &m_SummaryRows;
    // Cleared before the monitor check, so both a stopped monitor and a failed post leave it false
    // and the next unforced call retries.
    m_SummaryPosted = false;
    if (!IsMonitorRunning())
        return &m_SummaryRows;
    CancelRequest(m_ObjectSummaryKey, true);
    m_ObjectSummaryKey.m_Object = m_Item;
    m_ObjectSummaryKey.m_Kind = KIND_OBJECT_SUMMARY;
    auto summary = std::make_unique<MonitorSummary>(RegisterKey(m_ObjectSummaryKey), m_AttachMode, m_Scope,
                                                    TimeSpan(kSummaryPeriodMs, TimeUnitMilliseconds), 0, ActionClock());
    const int index = GetInterfaceIndex();
    // Same guard as in AddTrendSelection: an index of -1 must not reach the unsigned cast.
    if (index >= 0)
        summary->AddSelection(std::make_unique<Tuple>(static_cast<std::uint16_t>(index), KEY_Interface));
    if (m_Logging && m_SummaryLog) {
        // An interval of 60 seconds gives a 300-second window, while one of 900 seconds is kept as
        // 900.
        const int seconds = std::max(m_SummaryLog->m_Interval, kMinLoggingWindowSeconds);
        summary->AddWindow(TimeSpan(seconds, TimeUnitSeconds));
    } else {
        for (const std::int64_t window : kSummaryWindowsMs)
            summary->AddWindow(TimeSpan(window, TimeUnitMilliseconds));
    }
    summary->SelectMerged();
    m_SummaryPosted = PostRequest(m_ObjectSummaryKey,
                                  std::make_unique<MonitorSummaryRequestMessage>(std::move(summary), false, true));
    // The list holds a single row, the interface's item. It is rebuilt only after a successful
    // post, so a failed one leaves the earlier rows in place.
    if (m_SummaryPosted) {
        m_SummaryRows.RemoveAll();
        m_SummaryRows.Append(m_Item, nullptr);
    }
    return &m_SummaryRows;
}

void NetworkDoc::CancelSummary(bool notifyMonitor)
{
    // With notifyMonitor false the request, the rows and the flag all stay as they are, and a
    // later unforced RequestSummary returns the same list.
    if (!m_SummaryPosted || !notifyMonitor)
        return;
    CancelRequest(m_ObjectSummaryKey, true);
    m_SummaryRows.RemoveAll();
    m_SummaryPosted = false;
}
