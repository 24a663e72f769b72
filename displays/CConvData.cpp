// CConvData and ConversationRowTable: host-table rows and their update from
// conversation replies.
#include "displays/CConvData.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "displays/AdvanceStatistic.h"
#include "monitor/ConversationArray.h"

// Takes a deep copy of the host, so the row does not depend on the reply that mentioned it. The
// copy is given this row as its owner, which is why a row must keep its address for life; the
// table holds rows by unique_ptr for that reason.
CConvData::CConvData(const HostAddress& host)
    : m_Host(std::make_unique<HostAddress>(host, SafeObject::DeepCopy))
{
    m_Host->SetOwner(this);
}

// Defaulted here, where HostAddress is a complete type, as the unique_ptr member needs for
// deleting it.
CConvData::~CConvData() = default;

ConversationRowTable::~ConversationRowTable() = default;

// Computes the index keys of a host, one for each kind of address it has. File, Unfile and Find
// all work from these keys, so a row is reachable only while the maps agree with what this returns
// for its current host.
ConversationRowTable::HostKeys ConversationRowTable::KeysOf(const HostAddress& host)
{
    HostKeys keys;
    if (host.HasMac()) {
        keys.m_HasMac = true;
        keys.m_Mac = GetMacKey(*host.GetMac());
    }
    if (host.HasIp()) {
        keys.m_HasIp = true;
        keys.m_Ip = GetIpKey(*host.GetIp());
        // An IP network address matches many hosts and cannot be looked up by one exact key, so it
        // is flagged as a wildcard.
        keys.m_Wildcard = host.GetIp()->IsNetworkAddress();
    }
    if (host.HasIpx()) {
        keys.m_HasIpx = true;
        keys.m_Ipx = GetIpxKey(*host.GetIpx());
        const std::uint8_t* node = host.GetIpx()->GetNodeBytes();
        // An IPX node of six zero bytes also counts as a wildcard. The "or" keeps a flag already
        // set by the IP address.
        keys.m_Wildcard = keys.m_Wildcard || std::all_of(node, node + 6, [](std::uint8_t b) { return b == 0; });
    }
    return keys;
}

// Enters the row in the index under each key it has, so a host with MAC and IP is found by either.
// Unkeyed rows go to a plain list that Find walks in full. The maps hold raw pointers; m_Rows owns
// the rows.
void ConversationRowTable::File(CConvData* row, const HostKeys& keys)
{
    if (!keys.IsKeyed()) {
        m_Unkeyed.push_back(row);
        return;
    }
    if (keys.m_HasMac)
        m_ByMac.emplace(keys.m_Mac, row);
    if (keys.m_HasIp)
        m_ByIp.emplace(keys.m_Ip, row);
    if (keys.m_HasIpx)
        m_ByIpx.emplace(keys.m_Ipx, row);
}

namespace {

// Several rows may share a key, so only the entry pointing to this row is removed. A missing entry
// is no error, which lets Append undo a filing that stopped halfway.
void EraseEntry(std::unordered_multimap<std::uint64_t, CConvData*>& map, std::uint64_t key, const CConvData* row)
{
    auto [first, last] = map.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second == row) {
            map.erase(it);
            return;
        }
    }
}

} // namespace

// The exact reverse of File. The keys must be those the row was filed under; keys taken after its
// host changed would leave stale pointers in the maps.
void ConversationRowTable::Unfile(CConvData* row, const HostKeys& keys)
{
    if (!keys.IsKeyed()) {
        const auto it = std::find(m_Unkeyed.begin(), m_Unkeyed.end(), row);
        if (it != m_Unkeyed.end())
            m_Unkeyed.erase(it);
        return;
    }
    if (keys.m_HasMac)
        EraseEntry(m_ByMac, keys.m_Mac, row);
    if (keys.m_HasIp)
        EraseEntry(m_ByIp, keys.m_Ip, row);
    if (keys.m_HasIpx)
        EraseEntry(m_ByIpx, keys.m_Ipx, row);
}

// Returns the matching row that was appended first, or null. The maps have no useful order, so the
// lowest m_Order decides: if rows 3 and 7 both equal the host, row 3 is returned even when 7 is
// met first.
CConvData* ConversationRowTable::Find(const HostAddress& host) const
{
    CConvData* best = nullptr;
    const auto consider = [&](CConvData* row) {
        // The cheap order test comes first and spares the address comparison. It also makes it
        // harmless to meet the same row twice, through its MAC and its IP.
        if ((best == nullptr || row->m_Order < best->m_Order) && row->GetHost()->IsEqual(host))
            best = row;
    };
    const HostKeys keys = KeysOf(host);
    if (keys.m_Wildcard) {
        // A network matches every member of it: only a walk finds them all.
        for (const auto& row : m_Rows)
            consider(row.get());
        return best;
    }
    // A row equal to the host shares an exact address with it, unless the
    // row has no address or a network address.
    const auto considerRange = [&](const KeyMap& map, std::uint64_t key) {
        auto [first, last] = map.equal_range(key);
        for (auto it = first; it != last; ++it)
            consider(it->second);
    };
    if (keys.m_HasMac)
        considerRange(m_ByMac, keys.m_Mac);
    if (keys.m_HasIp)
        considerRange(m_ByIp, keys.m_Ip);
    if (keys.m_HasIpx)
        considerRange(m_ByIpx, keys.m_Ipx);
    // No key leads to these rows, so they are compared on every lookup.
    for (CConvData* row : m_Unkeyed)
        consider(row);
    return best;
}

// Adds a row without looking for an equal one; FindOrAppend does that first. Order numbers only
// grow and are not reused after removals, so they always reflect the order of appending.
CConvData& ConversationRowTable::Append(const HostAddress& host)
{
    auto row = std::make_unique<CConvData>(host);
    row->m_Order = m_NextOrder++;
    CConvData* made = row.get();
    m_Rows.push_back(std::move(row));
    const HostKeys keys = KeysOf(*made->GetHost());
    try {
        File(made, keys);
    } catch (...) {
        // Out of memory: the row goes again, with whatever was filed of it.
        Unfile(made, keys);
        m_Rows.pop_back();
        throw;
    }
    return *made;
}

// Merges the reply's address into the row's host and moves the row in the index if its keys
// changed. The old keys must be taken before UpdateFrom, since they cannot be recovered
// afterwards.
void ConversationRowTable::RefreshHost(CConvData& row, const HostAddress& host)
{
    const HostKeys before = KeysOf(*row.GetHost());
    row.GetHost()->UpdateFrom(host);
    const HostKeys after = KeysOf(*row.GetHost());
    if (after == before)
        return;
    Unfile(&row, before);
    File(&row, after);
}

CConvData& ConversationRowTable::FindOrAppend(const HostAddress& host, bool& made)
{
    CConvData* row = Find(host);
    made = row == nullptr;
    if (row != nullptr)
        RefreshHost(*row, host);
    else
        row = &Append(host);
    // Found or new, the row is marked, so the RemoveUnseen that ends each update keeps it.
    row->m_Seen = true;
    return *row;
}

void ConversationRowTable::ClearSeen()
{
    for (const auto& row : m_Rows)
        row->m_Seen = false;
}

// Drops the rows the current reply did not mention; after an empty reply that is all of them.
// Index entries go first, while the rows still exist to compute their keys from.
void ConversationRowTable::RemoveUnseen()
{
    for (const auto& row : m_Rows) {
        if (!row->m_Seen)
            Unfile(row.get(), KeysOf(*row->GetHost()));
    }
    std::erase_if(m_Rows, [](const std::unique_ptr<CConvData>& row) { return !row->m_Seen; });
}

void ConversationRowTable::RemoveAll()
{
    m_ByMac.clear();
    m_ByIp.clear();
    m_ByIpx.clear();
    m_Unkeyed.clear();
    m_Rows.clear();
}

// One row per conversation partner, whichever element lists it; the elements' own stations get no
// rows here. Primary counts as sent and secondary as received.
void ConversationRowTable::UpdateHostConversations(const ConversationArray& elements)
{
    ClearSeen();
    for (std::size_t e = 0; e < elements.GetSize(); ++e) {
        const ConversationElement* element = elements.GetAt(e);
        const ConversationList* list = element != nullptr ? element->GetList() : nullptr;
        if (list == nullptr)
            continue;
        std::size_t position = 0;
        while (const ConversationItem* item = list->GetNext(position)) {
            const HostAddress* partner = item->GetAddress();
            if (partner == nullptr)
                continue;
            bool made = false;
            CConvData& row = FindOrAppend(*partner, made);
            const MonitorDataStatistic& primary = item->GetPrimary();
            const MonitorDataStatistic& secondary = item->GetSecondary();
            // A new row has no earlier total to compare with, so its current values start cleared
            // instead of showing the whole accumulated total as fresh traffic.
            if (made) {
                row.m_TotalSent.Copy(primary, true);
                row.m_TotalReceived.Copy(secondary, true);
                row.m_CurrentSent.Copy(primary, true);
                row.m_CurrentSent.Clear();
                row.m_CurrentReceived.Copy(secondary, true);
                row.m_CurrentReceived.Clear();
                row.m_LastSent = primary.GetLastTime();
                row.m_LastReceived = secondary.GetLastTime();
                continue;
            }
            AdvanceStatistic(row.m_TotalSent, row.m_CurrentSent, primary);
            AdvanceStatistic(row.m_TotalReceived, row.m_CurrentReceived, secondary);
            // The last time moves only when octets grew. With totals of 1000, 1500 and then 200,
            // the second reply gives a current of 500 and a new time; the third clears the current
            // and keeps the time.
            if (row.m_CurrentSent.GetOctets() > 0)
                row.m_LastSent = primary.GetLastTime();
            if (row.m_CurrentReceived.GetOctets() > 0)
                row.m_LastReceived = secondary.GetLastTime();
        }
    }
    RemoveUnseen();
}

namespace {

// current <- total - previous with the total's parameters; cleared when
// any counter would be negative.
void TakeIncrease(MonitorDataStatistic& current, const MonitorDataStatistic& total,
                  const MonitorDataStatistic& previous)
{
    current.Copy(total, true);
    current.Subtract(previous);
    // One falling counter clears them all: octets up by 200 with packets down by 3 shows no
    // increase at all.
    if (current.HasNegativeCounter())
        current.Clear();
}

// The later of the two (the first when they are equal within tolerance).
void KeepLatest(Timestamp& latest, const Timestamp& time)
{
    if (latest.Compare(time) > 0)
        latest = time;
}

// One station's traffic over a reply, each way, with its latest times.
struct StationSums {
    MonitorDataStatistic m_Sent;
    MonitorDataStatistic m_Received;
    Timestamp m_LastSent = g_NullTime;
    Timestamp m_LastReceived = g_NullTime;

    void AddSent(const MonitorDataStatistic& traffic)
    {
        m_Sent.Add(traffic);
        KeepLatest(m_LastSent, traffic.GetLastTime());
    }
    void AddReceived(const MonitorDataStatistic& traffic)
    {
        m_Received.Add(traffic);
        KeepLatest(m_LastReceived, traffic.GetLastTime());
    }
};

// The row's totals become the sums; its currents are what they grew by.
void TakeSums(CConvData& row, const StationSums& sums)
{
    // The old totals must be copied before the clearing below, or there would be nothing to
    // measure the increase from.
    const MonitorDataStatistic previousSent(row.m_TotalSent);
    const MonitorDataStatistic previousReceived(row.m_TotalReceived);
    row.m_TotalSent.Clear();
    row.m_TotalReceived.Clear();
    row.m_TotalSent.Add(sums.m_Sent);
    row.m_TotalReceived.Add(sums.m_Received);
    TakeIncrease(row.m_CurrentSent, row.m_TotalSent, previousSent);
    TakeIncrease(row.m_CurrentReceived, row.m_TotalReceived, previousReceived);
    if (row.m_CurrentSent.GetOctets() > 0)
        row.m_LastSent = sums.m_LastSent;
    if (row.m_CurrentReceived.GetOctets() > 0)
        row.m_LastReceived = sums.m_LastReceived;
}

} // namespace

// One row per element's station, with its traffic summed over all partners; partners get no rows
// of their own. Sending 100 to one and 40 to another gives a total of 140, and after a previous 90
// a current of 50.
void ConversationRowTable::UpdateHostTotals(const ConversationArray& elements)
{
    ClearSeen();
    for (std::size_t e = 0; e < elements.GetSize(); ++e) {
        const ConversationElement* element = elements.GetAt(e);
        const Tuple* tuple = element != nullptr ? element->GetSelector() : nullptr;
        const HostAddress* station = tuple != nullptr ? tuple->GetSource() : nullptr;
        if (station == nullptr)
            continue;
        bool made = false;
        CConvData& row = FindOrAppend(*station, made);
        StationSums sums;
        // A station without a list keeps its row, with empty sums as its totals.
        if (const ConversationList* list = element->GetList()) {
            std::size_t position = 0;
            while (const ConversationItem* item = list->GetNext(position)) {
                sums.AddSent(item->GetPrimary());
                sums.AddReceived(item->GetSecondary());
            }
        }
        TakeSums(row, sums);
    }
    RemoveUnseen();
}

// Works in two passes, because a later element may replace a flow reported earlier. If A reports
// 300 octets to B and 50 back, and B reports 60 to A and 280 back, then A to B counts 300 and B to
// A counts 60.
void ConversationRowTable::UpdateStationTotals(const ConversationArray& elements)
{
    ClearSeen();
    // Every host the reply mentions gets its row, as an element's station
    // or only as a partner (a station that only receives), in reply order.
    std::vector<CConvData*> order;
    // Keeps each row in the order list once. A second TakeSums in the same update would take the
    // new total as the previous one and lose the increase.
    std::set<CConvData*> listed;
    const auto rowOf = [&](const HostAddress& host) {
        bool made = false;
        // Rows are owned by pointer: appending others leaves this one in place.
        CConvData* row = &FindOrAppend(host, made);
        if (listed.insert(row).second)
            order.push_back(row);
        return row;
    };
    // Each way between two rows once: traffic from A to B is A's primary
    // towards partner B and may also be B's secondary from partner A; the
    // larger report stands.
    std::map<std::pair<CConvData*, CConvData*>, const MonitorDataStatistic*> flows;
    const auto offer = [&flows](CConvData* from, CConvData* to, const MonitorDataStatistic& traffic) {
        if (traffic.GetOctets() == 0 && traffic.GetPackets() == 0)
            return;
        // The key is directional, so A to B and B to A are separate flows. The map points into the
        // reply's own statistics, which outlive it; on equal octets the first report stays.
        const auto [entry, added] = flows.try_emplace({from, to}, &traffic);
        if (!added && traffic.GetOctets() > entry->second->GetOctets())
            entry->second = &traffic;
    };
    for (std::size_t e = 0; e < elements.GetSize(); ++e) {
        const ConversationElement* element = elements.GetAt(e);
        const Tuple* tuple = element != nullptr ? element->GetSelector() : nullptr;
        const HostAddress* station = tuple != nullptr ? tuple->GetSource() : nullptr;
        if (station == nullptr)
            continue;
        CConvData* row = rowOf(*station);
        const ConversationList* list = element->GetList();
        if (list == nullptr)
            continue;
        std::size_t position = 0;
        while (const ConversationItem* item = list->GetNext(position)) {
            const HostAddress* partner = item->GetAddress();
            if (partner == nullptr)
                continue;
            CConvData* other = rowOf(*partner);
            offer(row, other, item->GetPrimary());
            offer(other, row, item->GetSecondary());
        }
    }
    std::map<CConvData*, StationSums> sums;
    for (const auto& [ends, traffic] : flows) {
        sums[ends.first].AddSent(*traffic);
        sums[ends.second].AddReceived(*traffic);
    }
    // Indexing creates empty sums for a row without any flow, so its totals are updated too.
    for (CConvData* row : order)
        TakeSums(*row, sums[row]);
    RemoveUnseen();
}
