// PROT_VALUES and ProtocolValueTable: protocol rows and their update from
// protocol conversation replies.
#include "displays/ProtocolValues.h"

#include "capture/accounting/Tuple.h"
#include "capture/decode/ProtocolTable.h"
#include "displays/AdvanceStatistic.h"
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
        return {ProtocolLayerSession, flatProtocols ? KEY_SessionProtocol : KEY_ReferenceSession};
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
    const int session = FindProtocolTableEntry(tuple.GetSession(), ProtocolLayerSession, transport, below);
    return FindProtocolTableEntry(number, choice.m_LayerCode, session, parent);
}

PROT_VALUES& ProtocolValueTable::GrowTo(std::size_t index)
{
    if (index >= m_Rows.size())
        m_Rows.resize(index + 1);
    return m_Rows[index];
}

void ProtocolValueTable::ResetAll()
{
    for (PROT_VALUES& row : m_Rows)
        row.Reset();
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
        const auto position = static_cast<std::size_t>(index);
        const auto parentPosition = static_cast<std::size_t>(parent);

        std::size_t item = 0;
        while (const ConversationItem* partner = list->GetNext(item)) {
            // Both rows are there before either is touched: growing moves them.
            if (parent != 0)
                GrowTo(parentPosition);
            PROT_VALUES& row = GrowTo(position);
            bool& flag = first ? row.m_FirstFlag : row.m_SecondFlag;
            flag = flag || parent == 0;
            row.m_Index = index;
            // The sent and received replies count the device's traffic in
            // the item's primary statistic.
            if (kind == ReplyKind::Distribution) {
                AdvanceStatistic(row.m_FirstTotal, row.m_FirstCurrent, partner->GetPrimary());
                AdvanceStatistic(row.m_SecondTotal, row.m_SecondCurrent, partner->GetSecondary());
            } else if (kind == ReplyKind::Sent) {
                AdvanceStatistic(row.m_SecondTotal, row.m_SecondCurrent, partner->GetPrimary());
            } else {
                AdvanceStatistic(row.m_FirstTotal, row.m_FirstCurrent, partner->GetPrimary());
            }
            if (parent == 0)
                continue;
            PROT_VALUES& up = m_Rows[parentPosition];
            (first ? up.m_FirstFlag : up.m_SecondFlag) = true;
            up.m_Index = parent;
            if (advanceFirst) {
                up.m_FirstTotal.Add(row.m_FirstCurrent);
                up.m_FirstCurrent.Add(row.m_FirstCurrent);
            }
            if (advanceSecond) {
                up.m_SecondTotal.Add(row.m_SecondCurrent);
                up.m_SecondCurrent.Add(row.m_SecondCurrent);
            }
        }
    }
}
