// PROT_VALUES: one row of a display's protocol table: the traffic of one
// protocol-table index in total and since the previous reply, in two
// directions, and whether the last replies listed it. ProtocolValueTable:
// the rows by protocol-table index (row n is index n), grown on demand, and
// how protocol replies update them, rolling a row's increase up into its
// parent row (the row an alias stands for, the catch-all of a protocol the
// table learnt at run time).
#pragma once

#include <cstddef>
#include <vector>

#include "monitor/MonitorDataStatistic.h"

class ConversationArray;
class Tuple;

struct PROT_VALUES {
    PROT_VALUES() = default;
    // Flags, index and the four statistics with their parameters.
    PROT_VALUES(const PROT_VALUES& other);
    PROT_VALUES& operator=(const PROT_VALUES& other);

    // Both flags and the index cleared, the four statistics' counters zero.
    void Reset();

    // Listed in the last protocol-distribution or protocols-sent reply
    // without a parent, or the parent of a row that was.
    bool m_FirstFlag = false;
    // The same for the last protocols-received reply.
    bool m_SecondFlag = false;
    // Protocol-table index of the row.
    int m_Index = 0;
    MonitorDataStatistic m_FirstTotal;
    MonitorDataStatistic m_SecondTotal;
    MonitorDataStatistic m_FirstCurrent;
    MonitorDataStatistic m_SecondCurrent;
};

class ProtocolValueTable {
public:
    // Rows of a table when its display opens.
    static constexpr std::size_t kOpenRowCount = 200;

    // The protocol-table index and layer code a reply's rows are read at,
    // for a layer selector 0 to 4 (other values: the reference session).
    // The session layer is always read at the reference session, flat or
    // not: every frame of one exchange, both ways and from whatever client
    // port, is the service's, so a client's port never makes a row of its
    // own. Flat only lists every session row at the top.
    struct LayerChoice {
        int m_LayerCode;
        // Which number of the tuple: a TupleKey bit.
        unsigned m_Key;
    };
    static LayerChoice ChooseLayer(int layer, bool flatProtocols);
    // The protocol-table index of the tuple's number at the chosen layer and
    // its parent index (0: none). The number is looked up in the number space
    // its tuple's lower layers open (above the transport, the space of its
    // reference session). -1 when the layer code names no layer.
    static int FindRowIndex(const Tuple& tuple, const LayerChoice& choice, int& parent);

    ProtocolValueTable() = default;

    std::size_t GetSize() const { return m_Rows.size(); }
    // Exactly `count` rows: new rows reset, rows beyond dropped.
    void SetSize(std::size_t count)
    {
        m_Rows.resize(count);
        m_Carried.resize(count);
    }
    // Null past the end.
    PROT_VALUES* GetAt(std::size_t index) { return index < m_Rows.size() ? &m_Rows[index] : nullptr; }
    const PROT_VALUES* GetAt(std::size_t index) const { return index < m_Rows.size() ? &m_Rows[index] : nullptr; }
    // The row of the index, the table grown (new rows reset) to hold it.
    PROT_VALUES& GrowTo(std::size_t index);
    // Every row reset; the size stays.
    void ResetAll();

    // The protocol distribution of an interface: every row's currents and
    // first flag cleared; each element's row (by its tuple at the layer)
    // advances (first total, first current) with each item's primary
    // statistic and (second total, second current) with its secondary;
    // flat tables at the session layer have no parents.
    //
    // A row may be listed by several elements (the catch-all of a layer
    // takes every number nothing names) and be the parent of other rows at
    // the same time: its total is the sum of what its own elements report
    // plus everything its children rolled up into it, whatever the order of
    // the elements in the reply.
    void UpdateProtocolDistribution(const ConversationArray& elements, int layer, bool flatProtocols);
    // The protocols a device sent: second currents and first flags cleared;
    // (second total, second current) advance with each item's primary.
    void UpdateProtocolsSent(const ConversationArray& elements, int layer, bool flatProtocols);
    // The protocols a device received: first currents and second flags
    // cleared; (first total, first current) advance with each item's primary.
    void UpdateProtocolsReceived(const ConversationArray& elements, int layer, bool flatProtocols);

private:
    enum class ReplyKind { Distribution, Sent, Received };
    void Update(const ConversationArray& elements, int layer, bool flatProtocols, ReplyKind kind);

    // What a row carries besides its PROT_VALUES: the totals its own
    // elements reported last (so that a row's increase is its own, however
    // many elements list it) and the increases its children rolled up.
    struct Carried {
        MonitorDataStatistic m_FirstOwn;
        MonitorDataStatistic m_SecondOwn;
        MonitorDataStatistic m_FirstRolled;
        MonitorDataStatistic m_SecondRolled;
    };

    std::vector<PROT_VALUES> m_Rows;
    std::vector<Carried> m_Carried; // as many as m_Rows
};
