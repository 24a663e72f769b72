// PROT_VALUES and ProtocolValueTable: protocol rows and their update from
// protocol conversation replies.
#include "displays/ProtocolValues.h"

#include <algorithm>
#include <map>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "capture/decode/ProtocolTable.h"
#include "monitor/ConversationArray.h"

PROT_VALUES::PROT_VALUES(const PROT_VALUES& other)
    : m_FirstFlag(other.m_FirstFlag)
    , m_SecondFlag(other.m_SecondFlag)
    , m_Index(other.m_Index)
    , m_FirstTotal(other.m_FirstTotal)
    , m_SecondTotal(other.m_SecondTotal)
    , m_FirstCurrent(other.m_FirstCurrent)
    , m_SecondCurrent(other.m_SecondCurrent)
{
}

PROT_VALUES& PROT_VALUES::operator=(const PROT_VALUES& other)
{
    if (this != &other) {
        m_FirstFlag = other.m_FirstFlag;
        m_SecondFlag = other.m_SecondFlag;
        m_Index = other.m_Index;
        m_FirstTotal.Copy(other.m_FirstTotal, true);
        m_SecondTotal.Copy(other.m_SecondTotal, true);
        m_FirstCurrent.Copy(other.m_FirstCurrent, true);
        m_SecondCurrent.Copy(other.m_SecondCurrent, true);
    }
    return *this;
}

void PROT_VALUES::Reset()
{
    m_FirstFlag = false;
    m_SecondFlag = false;
    m_Index = 0;
    m_FirstTotal.Clear();
    m_SecondTotal.Clear();
    m_FirstCurrent.Clear();
    m_SecondCurrent.Clear();
}

ProtocolValueTable::LayerChoice ProtocolValueTable::ChooseLayer(int layer, bool flatProtocols)
{
    switch (layer) {
    case 0:
        return {ProtocolLayerPresentation, KEY_PresentationProtocol};
    case 1:
        // Flat or not: a flat table differs only in having no parents.
        static_cast<void>(flatProtocols);
        return {ProtocolLayerSession, KEY_ReferenceSession};
    case 2:
        return {ProtocolLayerTransport, KEY_TransportProtocol};
    case 3:
        return {ProtocolLayerNetwork, KEY_NetworkProtocol};
    case 4:
        return {ProtocolLayerDataLink, KEY_DataLinkProtocol};
    default:
        return {ProtocolLayerSession, KEY_ReferenceSession};
    }
}

int ProtocolValueTable::FindRowIndex(const Tuple& tuple, const LayerChoice& choice, int& parent)
{
    // Walk up from the data link: each layer's row opens the number space of
    // the layer above it.
    parent = 0;
    const int number = tuple.GetKeyValue(choice.m_Key);
    int below = 0;
    const int dataLink = FindProtocolTableEntry(tuple.GetDataLink(), ProtocolLayerDataLink, kProtocolRowNone, below);
    if (choice.m_LayerCode == ProtocolLayerDataLink)
        return FindProtocolTableEntry(number, ProtocolLayerDataLink, kProtocolRowNone, parent);
    if (choice.m_LayerCode == ProtocolLayerNetwork)
        return FindProtocolTableEntry(number, ProtocolLayerNetwork, dataLink, parent);
    const int network = FindProtocolTableEntry(tuple.GetNetwork(), ProtocolLayerNetwork, dataLink, below);
    if (choice.m_LayerCode == ProtocolLayerTransport)
        return FindProtocolTableEntry(number, ProtocolLayerTransport, network, parent);
    const int transport = FindProtocolTableEntry(tuple.GetTransport(), ProtocolLayerTransport, network, below);
    if (choice.m_LayerCode == ProtocolLayerSession)
        return FindProtocolTableEntry(number, ProtocolLayerSession, transport, parent);
    // A DNS answer's session number is its client's port; its reference
    // session is DNS, as for the query.
    const int session = FindProtocolTableEntry(tuple.GetRefSession(), ProtocolLayerSession, transport, below);
    return FindProtocolTableEntry(number, choice.m_LayerCode, session, parent);
}

PROT_VALUES& ProtocolValueTable::GrowTo(std::size_t index)
{
    if (index >= m_Rows.size())
        SetSize(index + 1);
    return m_Rows[index];
}

void ProtocolValueTable::ResetAll()
{
    for (PROT_VALUES& row : m_Rows)
        row.Reset();
    for (Carried& carried : m_Carried) {
        carried.m_FirstOwn.Clear();
        carried.m_SecondOwn.Clear();
        carried.m_FirstRolled.Clear();
        carried.m_SecondRolled.Clear();
    }
}

void ProtocolValueTable::UpdateProtocolDistribution(const ConversationArray& elements, int layer, bool flatProtocols)
{
    Update(elements, layer, flatProtocols, ReplyKind::Distribution);
}

void ProtocolValueTable::UpdateProtocolsSent(const ConversationArray& elements, int layer, bool flatProtocols)
{
    Update(elements, layer, flatProtocols, ReplyKind::Sent);
}

void ProtocolValueTable::UpdateProtocolsReceived(const ConversationArray& elements, int layer, bool flatProtocols)
{
    Update(elements, layer, flatProtocols, ReplyKind::Received);
}

namespace {

// The increase of a row's own elements since their last report: `own` takes
// the latest report; nothing when the report fell (its elements started
// again).
void OwnIncrease(MonitorDataStatistic& own, const MonitorDataStatistic& latest, MonitorDataStatistic& increase)
{
    increase.Copy(latest, true);
    increase.Subtract(own);
    own.Copy(latest, true);
    if (increase.HasNegativeCounter())
        increase.Clear();
}

} // namespace

void ProtocolValueTable::Update(const ConversationArray& elements, int layer, bool flatProtocols, ReplyKind kind)
{
    // Which flag a listed row raises and which (total, current) pairs move.
    const bool first = kind != ReplyKind::Received;
    const bool advanceFirst = kind != ReplyKind::Sent;
    const bool advanceSecond = kind != ReplyKind::Received;

    for (PROT_VALUES& row : m_Rows) {
        if (advanceFirst)
            row.m_FirstCurrent.Clear();
        if (advanceSecond)
            row.m_SecondCurrent.Clear();
        (first ? row.m_FirstFlag : row.m_SecondFlag) = false;
    }

    // What the reply says of each row, summed over the elements that list
    // it, by row index, so that the outcome does not depend on their order.
    struct Listed {
        int m_Parent = 0;
        MonitorDataStatistic m_First;
        MonitorDataStatistic m_Second;
    };
    std::map<int, Listed> listed;
    const LayerChoice choice = ChooseLayer(layer, flatProtocols);
    for (std::size_t e = 0; e < elements.GetSize(); ++e) {
        const ConversationElement* element = elements.GetAt(e);
        const Tuple* tuple = element != nullptr ? element->GetSelector() : nullptr;
        const ConversationList* list = element != nullptr ? element->GetList() : nullptr;
        if (tuple == nullptr || list == nullptr)
            continue;
        int parent = 0;
        const int index = FindRowIndex(*tuple, choice, parent);
        if (index < 0)
            continue;
        if ((flatProtocols && layer == 1) || parent == index || parent < 0)
            parent = 0;
        std::size_t item = 0;
        while (const ConversationItem* partner = list->GetNext(item)) {
            auto [entry, added] = listed.try_emplace(index);
            Listed& sums = entry->second;
            sums.m_Parent = parent;
            // The sent and received replies count the device's traffic in
            // the item's primary statistic.
            if (kind == ReplyKind::Distribution) {
                sums.m_First.Add(partner->GetPrimary());
                sums.m_Second.Add(partner->GetSecondary());
            } else if (kind == ReplyKind::Sent) {
                sums.m_Second.Add(partner->GetPrimary());
            } else {
                sums.m_First.Add(partner->GetPrimary());
            }
        }
    }

    // Each listed row advances by its own increase; a row with a parent
    // rolls that increase up into it.
    std::vector<int> touched;
    for (const auto& [index, sums] : listed) {
        const auto position = static_cast<std::size_t>(index);
        GrowTo(std::max(position, static_cast<std::size_t>(sums.m_Parent)));
        PROT_VALUES& row = m_Rows[position];
        bool& flag = first ? row.m_FirstFlag : row.m_SecondFlag;
        flag = flag || sums.m_Parent == 0;
        row.m_Index = index;
        touched.push_back(index);
        Carried& carried = m_Carried[position];
        MonitorDataStatistic firstIncrease;
        MonitorDataStatistic secondIncrease;
        if (advanceFirst) {
            OwnIncrease(carried.m_FirstOwn, sums.m_First, firstIncrease);
            row.m_FirstCurrent.Add(firstIncrease);
        }
        if (advanceSecond) {
            OwnIncrease(carried.m_SecondOwn, sums.m_Second, secondIncrease);
            row.m_SecondCurrent.Add(secondIncrease);
        }
        if (sums.m_Parent == 0)
            continue;
        const auto parentPosition = static_cast<std::size_t>(sums.m_Parent);
        PROT_VALUES& up = m_Rows[parentPosition];
        Carried& upCarried = m_Carried[parentPosition];
        (first ? up.m_FirstFlag : up.m_SecondFlag) = true;
        up.m_Index = sums.m_Parent;
        touched.push_back(sums.m_Parent);
        if (advanceFirst) {
            upCarried.m_FirstRolled.Add(firstIncrease);
            up.m_FirstCurrent.Add(firstIncrease);
        }
        if (advanceSecond) {
            upCarried.m_SecondRolled.Add(secondIncrease);
            up.m_SecondCurrent.Add(secondIncrease);
        }
    }

    // A touched row's total: what its own elements reported last and what
    // its children rolled up.
    for (const int index : touched) {
        const auto position = static_cast<std::size_t>(index);
        PROT_VALUES& row = m_Rows[position];
        const Carried& carried = m_Carried[position];
        if (advanceFirst) {
            row.m_FirstTotal.Copy(carried.m_FirstOwn, true);
            row.m_FirstTotal.Add(carried.m_FirstRolled);
        }
        if (advanceSecond) {
            row.m_SecondTotal.Copy(carried.m_SecondOwn, true);
            row.m_SecondTotal.Add(carried.m_SecondRolled);
        }
    }
}
