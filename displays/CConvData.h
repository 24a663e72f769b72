// CConvData: one row of a display's host table: a partner of the watched
// station (or, in a network's table, a station), with the traffic both ways
// in total and since the previous reply, and when traffic was last seen each
// way. ConversationRowTable: the rows of one host table, and how conversation
// replies update them. Partners are found through an index of their
// addresses, so a reply costs time in proportion to its partners, not to
// partners times rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/Timestamp.h"
#include "monitor/MonitorDataStatistic.h"

class ConversationArray;
class HostAddress;

class CConvData {
public:
    // The row's own deep copy of the host; its owner is the row.
    explicit CConvData(const HostAddress& host);
    CConvData(const CConvData&) = delete;
    CConvData& operator=(const CConvData&) = delete;
    // Deletes the host copy.
    ~CConvData();

    HostAddress* GetHost() const { return m_Host.get(); }

    // Station -> partner, as the reply gave it.
    MonitorDataStatistic m_TotalSent;
    // Partner -> station.
    MonitorDataStatistic m_TotalReceived;
    // Increase of the totals since the previous reply (never negative).
    MonitorDataStatistic m_CurrentSent;
    MonitorDataStatistic m_CurrentReceived;
    // Last time traffic from / to the partner was seen.
    Timestamp m_LastReceived;
    Timestamp m_LastSent;
    // Kept by the conversation view.
    int m_NameSuffixLength = 0;
    // The row was in the last reply.
    bool m_Seen = false;

private:
    friend class ConversationRowTable;

    std::unique_ptr<HostAddress> m_Host;
    // Rises with every row the table makes: earlier rows have lower numbers.
    std::uint64_t m_Order = 0;
};

class ConversationRowTable {
public:
    ConversationRowTable() = default;
    ConversationRowTable(const ConversationRowTable&) = delete;
    ConversationRowTable& operator=(const ConversationRowTable&) = delete;
    ~ConversationRowTable();

    std::size_t GetCount() const { return m_Rows.size(); }
    bool IsEmpty() const { return m_Rows.empty(); }
    // Null past the end.
    CConvData* GetAt(std::size_t position) const
    {
        return position < m_Rows.size() ? m_Rows[position].get() : nullptr;
    }
    // The first row (in table order) whose host HostAddress::IsEqual the
    // host; null when none is.
    CConvData* Find(const HostAddress& host) const;

    // One row per partner of the reply's stations: a known partner's host
    // takes what the reply knows more of it and both directions advance; a
    // new partner gets a row with the reply's totals and zero currents.
    // Rows of partners the reply does not list go.
    void UpdateHostConversations(const ConversationArray& elements);
    // One row per station (the source host of each element's tuple) with the
    // sums of its partners' traffic each way; stations the reply does not
    // list go.
    void UpdateHostTotals(const ConversationArray& elements);
    // One row per station of a reply that lists each frame once, in the
    // element of one of its two ends (an interface split by sending
    // station): a station's row sums what it sent and received as an
    // element's station and as a partner in other elements, so a station
    // that only receives has its row too. Rows of stations the reply no
    // longer lists go.
    void UpdateStationTotals(const ConversationArray& elements);
    // Deletes every row.
    void RemoveAll();

private:
    // The addresses a row is filed under.
    struct HostKeys {
        bool m_HasMac = false;
        bool m_HasIp = false;
        bool m_HasIpx = false;
        // A network address (or IPX node 0): matches the members of its
        // network, so it cannot be found by its exact address.
        bool m_Wildcard = false;
        std::uint64_t m_Mac = 0;
        std::uint64_t m_Ip = 0;
        std::uint64_t m_Ipx = 0;

        friend bool operator==(const HostKeys&, const HostKeys&) = default;
        // Filed in the address maps (else among the rows searched always).
        bool IsKeyed() const { return !m_Wildcard && (m_HasMac || m_HasIp || m_HasIpx); }
    };
    using KeyMap = std::unordered_multimap<std::uint64_t, CConvData*>;

    static HostKeys KeysOf(const HostAddress& host);
    CConvData& Append(const HostAddress& host);
    void File(CConvData* row, const HostKeys& keys);
    void Unfile(CConvData* row, const HostKeys& keys);
    // HostAddress::UpdateFrom of the row's host, filed again when its
    // addresses changed.
    void RefreshHost(CConvData& row, const HostAddress& host);
    // The row of the host, made when there is none, marked seen.
    CConvData& FindOrAppend(const HostAddress& host, bool& made);
    void ClearSeen();
    void RemoveUnseen();

    std::vector<std::unique_ptr<CConvData>> m_Rows;
    KeyMap m_ByMac;
    KeyMap m_ByIp;
    KeyMap m_ByIpx;
    // Rows without an address or with a network address.
    std::vector<CConvData*> m_Unkeyed;
    std::uint64_t m_NextOrder = 0;
};
