// TAOPool and TuplePool: member list, ten indexes, the exact-field hash of
// the tuple pool, its self-check and its dump.
#include "capture/accounting/TuplePool.h"
#include "foundation/StringPrintf.h"
#include "foundation/ReserveForOneMore.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "capture/hosts/InterfaceInfo.h"
#include "capture/decode/Packet.h"
#include "foundation/RunFlags.h"

namespace {

const char* const kIndexNames[TAOPool::IndexCount] = {
    "m_SourceIndex",           "m_DestinationIndex",        "m_InterfaceIndex",
    "m_DataLinkProtocolIndex", "m_NetworkProtocolIndex",    "m_TransportProtocolIndex",
    "m_SessionProtocolIndex",  "m_PresentationProtocolIndex", "m_ApplicationProtocolIndex",
    "m_ReferenceSessionIndex",
};

// Upper-case and mixed-case names of the indexes in the self-check texts.
const char* const kCheckUpper[TAOPool::IndexCount] = {
    "SOURCE", "DESTINATION", "INTERFACE", "DATALINK", "NETWORK", "TRANSPORT", "SESSION", "PRESENTATION",
    "APPLICATION", "REF_SESSION",
};
const char* const kCheckMixed[TAOPool::IndexCount] = {
    "Source",          "Destination",        "Interface",           "DataLinkProtocol", "NetworkProtocol",
    "TransportProtocol", "SessionProtocol", "PresentationProtocol", "ApplicationProtocol", "ReferenceSession",
};

std::uint16_t LayerNumber(const GenericPacket* layer)
{
    return layer != nullptr ? layer->GetProtocol() : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TAOPool

TAOPool::~TAOPool()
{
    // Indexes hold raw pointers into the members: empty them first.
    TAOPool::RemoveAll();
}

const char* TAOPool::GetIndexName(int k)
{
    return k >= 0 && k < IndexCount ? kIndexNames[k] : "";
}

template <class Self, class F>
void TAOPool::ForEachIndexOf(Self& self, F& f)
{
    f(self.m_SourceIndex, 0);
    f(self.m_DestinationIndex, 1);
    f(self.m_InterfaceIndex, 2);
    f(self.m_DataLinkProtocolIndex, 3);
    f(self.m_NetworkProtocolIndex, 4);
    f(self.m_TransportProtocolIndex, 5);
    f(self.m_SessionProtocolIndex, 6);
    f(self.m_PresentationProtocolIndex, 7);
    f(self.m_ApplicationProtocolIndex, 8);
    f(self.m_ReferenceSessionIndex, 9);
}

bool TAOPool::Add(std::unique_ptr<TAO> member)
{
    if (member == nullptr)
        return false;
    TAO* raw = member.get();
    ReserveForOneMore(m_Members); // may throw: nothing entered yet
    int entered = 0;
    try {
        ForEachIndex([&](auto& index, int) {
            index.Add(raw, true);
            ++entered;
        });
    } catch (const std::bad_alloc&) {
        // Take out what was entered; an index that refused the member (a
        // null host) has nothing to remove and answers false.
        ForEachIndex([&](auto& index, int k) {
            if (k < entered)
                index.Remove(raw);
        });
        throw;
    }
    raw->SetOwner(this);
    m_Members.push_back(std::move(member)); // capacity reserved: no throw
    return true;
}

bool TAOPool::Remove(TAO* member)
{
    const int position = IndexOf(member);
    if (position < 0)
        return false;
    ForEachIndex([&](auto& index, int) { index.Remove(member); });
    m_Members.erase(m_Members.begin() + position);
    return true;
}

TAO* TAOPool::FindOrAdd(const TAO& model, bool* created)
{
    if (created != nullptr)
        *created = false;
    const Tuple* tuple = model.GetTuple();
    if (tuple == nullptr)
        return nullptr;
    if (TAO* found = Find(*tuple))
        return found;
    try {
        std::unique_ptr<TAO> member = CreateMember(model);
        TAO* raw = member.get();
        if (!Add(std::move(member)))
            return nullptr;
        if (created != nullptr)
            *created = true;
        return raw;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void TAOPool::RemoveAll()
{
    ForEachIndex([](auto& index, int) { index.RemoveAll(); });
    m_Members.clear();
}

TAO* TAOPool::Find(const Tuple& tuple) const
{
    const TupleIndexElement* element = m_SessionProtocolIndex.FindElementFor(tuple);
    if (element == nullptr)
        return nullptr;
    const TAOList* list = element->FindListFor(tuple);
    return list != nullptr ? list->Find(tuple, KEY_ALL) : nullptr;
}

TAO* TAOPool::FindEquivalent(const Tuple& tuple, bool compareSession) const
{
    for (const auto& member : m_Members) {
        if (member->Equals(tuple, compareSession))
            return member.get();
    }
    return nullptr;
}

int TAOPool::IndexOf(const TAO* member) const
{
    if (member == nullptr)
        return -1;
    for (std::size_t i = 0; i < m_Members.size(); ++i) {
        if (m_Members[i].get() == member)
            return static_cast<int>(i);
    }
    return -1;
}

std::string TAOPool::FormatIndexes() const
{
    std::string text;
    ForEachIndex([&](const auto& index, int k) { text += index.Format(kIndexNames[k]); });
    return text;
}

// ---------------------------------------------------------------------------
// TuplePool

TuplePool::~TuplePool()
{
    TuplePool::RemoveAll();
}

std::unique_ptr<Tuple> TuplePool::NewTuple(const TupleFields& fields)
{
    return std::make_unique<Tuple>(fields);
}

Tuple* TuplePool::FindExact(const TupleFields& fields) const
{
    const ExactEntry* found = m_Exact.Find(fields);
    return found != nullptr ? found->m_Tuple : nullptr;
}

Tuple* TuplePool::FindOrAddTuple(const Packet& packet, HostAddress* source, HostAddress* destination,
                                 const InterfaceInfo* interfaceInfo, ReferenceProtocolMap& references,
                                 ConversationLink** link)
{
    TupleFields fields;
    fields.m_Source = source;
    fields.m_Destination = destination;
    fields.m_Interface = interfaceInfo != nullptr ? interfaceInfo->GetNumber() : InterfaceInfo::kNoInterface;
    fields.m_DataLink = LayerNumber(packet.GetDataLink());
    fields.m_Network = LayerNumber(packet.GetNetwork());
    fields.m_Transport = LayerNumber(packet.GetTransport());
    fields.m_Session = LayerNumber(packet.GetSession());
    fields.m_Presentation = LayerNumber(packet.GetPresentation());
    fields.m_Application = LayerNumber(packet.GetApplication());
    fields.m_RefSession = references.GetReferenceSession(packet);
    return FindOrAddTuple(fields, link);
}

Tuple* TuplePool::FindOrAddTuple(const TupleFields& fields, ConversationLink** link)
{
    // The host table keeps one shared host per station, so the exact fields
    // of a frame name its tuple. Matching hosts by address instead (as a
    // linear search with HostAddress::IsEqual would) lets a tuple whose host
    // has no address absorb the frames of every other station.
    if (link != nullptr)
        *link = nullptr;
    if (ExactEntry* found = m_Exact.Find(fields)) {
        if (link != nullptr)
            *link = &found->m_Link;
        return found->m_Tuple;
    }

    std::unique_ptr<Tuple> tuple = NewTuple(fields);
    Tuple* raw = tuple.get();
    Add(std::move(tuple)); // on a memory exception: nothing left, passes on

    if (m_Live && m_Hook != nullptr) {
        try {
            m_Hook->OfferNewTuple(*raw);
        } catch (const std::bad_alloc&) {
            // The tuple stays; the pools not yet reached never see it.
        }
    }
    return raw;
}

void TuplePool::IndexExact(Tuple* tuple)
{
    // The first tuple of a combination keeps the entry.
    m_Exact.TryEmplace(tuple->GetFields(), ExactEntry{tuple, {}});
}

void TuplePool::UnindexExact(Tuple* tuple)
{
    const TupleFields fields = tuple->GetFields();
    const ExactEntry* found = m_Exact.Find(fields);
    if (found != nullptr && found->m_Tuple == tuple) {
        m_Exact.Erase(fields);
        // A later tuple of the same fields (added without the duplicate
        // test) takes the entry over; the slot just freed takes it without
        // growing.
        for (const auto& member : m_Members) {
            auto* other = static_cast<Tuple*>(member.get());
            if (other != tuple && other->GetFields() == fields) {
                m_Exact.TryEmplace(fields, ExactEntry{other, {}});
                break;
            }
        }
        return;
    }
    // The tuple's fields changed while it was pooled: find it by value (an
    // entry handed over may have given it a second one).
    for (;;) {
        bool listed = false;
        TupleFields key;
        m_Exact.ForEach([&](const TupleFields& entryKey, const ExactEntry& entry) {
            if (!listed && entry.m_Tuple == tuple) {
                key = entryKey;
                listed = true;
            }
        });
        if (!listed)
            return;
        m_Exact.Erase(key);
    }
}

bool TuplePool::Add(std::unique_ptr<TAO> member)
{
    auto* tuple = dynamic_cast<Tuple*>(member.get());
    if (tuple == nullptr)
        return false;
    // Room in the hash first: when it cannot grow nothing was entered yet.
    m_Exact.ReserveForOneMore();
    if (!TAOPool::Add(std::move(member)))
        return false;
    IndexExact(tuple); // rehash reserved above
    return true;
}

bool TuplePool::Remove(TAO* member)
{
    if (IndexOf(member) < 0)
        return false;
    UnindexExact(static_cast<Tuple*>(member));
    return TAOPool::Remove(member);
}

void TuplePool::RemoveAll()
{
    m_Exact.Clear();
    TAOPool::RemoveAll();
}

std::unique_ptr<TAO> TuplePool::CreateMember(const TAO& model)
{
    const Tuple* tuple = model.GetTuple();
    if (tuple == nullptr)
        return nullptr;
    return std::make_unique<Tuple>(*tuple, SafeObject::PointerAssignment);
}

// ---------------------------------------------------------------------------
// Self-check

std::string TuplePool::FormatIntegrityError(int code, int first, int second)
{
    std::string text;
    if (code == 1) {
        text = StringPrintf("_BAD_ELEMENT %d", first);
    } else if (code >= 2 && code < 2 + IndexCount) {
        const int k = code - 2;
        text = StringPrintf("_BAD_SIZE_%s %d %s items but %d matrix elements", kCheckUpper[k], first, kCheckMixed[k],
                      second);
    } else if (code >= 12 && code < 12 + IndexCount) {
        text = StringPrintf("_ELEMENT_%s_MISSING %d", kCheckUpper[code - 12], first);
    } else if (code >= 22 && code < 22 + IndexCount) {
        text = StringPrintf("_ELEMENT_%s_SET index %d item %d", kCheckUpper[code - 22], first, second);
    } else if (code >= 32 && code < 32 + IndexCount) {
        text = StringPrintf("_BAD_%s_ELEMENT %d", kCheckUpper[code - 32], first);
    } else if (code >= 42 && code < 42 + IndexCount) {
        text = StringPrintf("_BAD_%s_LIST_ELEMENT index %d item %d", kCheckUpper[code - 42], first, second);
    } else {
        text = StringPrintf("_BAD_CODE %d", code);
    }
    return text + "\n\n";
}

bool TuplePool::Fail(int code, int first, int second)
{
    m_IntegrityCode = code;
    m_IntegrityText = FormatIntegrityError(code, first, second);
    return false;
}

bool TuplePool::CheckIntegrity(bool force)
{
    if (!force && !g_RunFlags.m_IntegrityCheck[3].load(std::memory_order_relaxed))
        return true;
    m_IntegrityCode = 0;
    m_IntegrityText.clear();

    for (std::size_t i = 0; i < m_Members.size(); ++i) {
        auto* tuple = dynamic_cast<Tuple*>(m_Members[i].get());
        if (tuple == nullptr)
            return Fail(1, static_cast<int>(i), 0);
        tuple->ResetIndexMarkers();
    }

    const int members = GetCount();
    bool ok = true;
    ForEachIndex([&](const auto& index, int k) {
        if (!ok)
            return;
        const std::size_t marker = static_cast<std::size_t>(k) + 1;
        int count = 0;
        int elementNumber = 0;
        for (const auto& [key, element] : index.GetElementsInOrder()) {
            (void)key;
            for (const auto& [listKey, list] : element->GetListsInOrder()) {
                (void)listKey;
                int position = 0;
                for (TAO* entry : list->GetMembers()) {
                    auto* tuple = dynamic_cast<Tuple*>(entry);
                    if (tuple == nullptr) {
                        ok = Fail(42 + k, elementNumber, position);
                        return;
                    }
                    if (tuple->m_IndexMarkers[marker] != -1) {
                        ok = Fail(22 + k, elementNumber, position);
                        return;
                    }
                    tuple->m_IndexMarkers[marker] = elementNumber;
                    ++count;
                    ++position;
                }
            }
            ++elementNumber;
        }
        if (count != members) {
            ok = Fail(2 + k, count, members);
            return;
        }
        for (std::size_t i = 0; i < m_Members.size(); ++i) {
            if (static_cast<Tuple*>(m_Members[i].get())->m_IndexMarkers[marker] == -1) {
                ok = Fail(12 + k, static_cast<int>(i), 0);
                return;
            }
        }
    });
    return ok;
}

std::string TuplePool::Format(bool useNames) const
{
    std::string text = StringPrintf("TuplePool (size %d)\n\n", GetCount());
    text += "index\tsrc\tdst\tif\tdata\tnetw\ttran\tsess\tpres\tappl\trefs\taddress\t\tvalue\n";
    for (std::size_t i = 0; i < m_Members.size(); ++i) {
        const TAO* member = m_Members[i].get();
        const auto* tuple = dynamic_cast<const Tuple*>(member);
        if (tuple == nullptr) {
            text += StringPrintf("%d\t\tINVALID\t\t\t\t\t\t\t\t\t%p\n", static_cast<int>(i), static_cast<const void*>(member));
            continue;
        }
        text += StringPrintf("%d\t\t", static_cast<int>(i));
        for (std::size_t m = 1; m < Tuple::IndexMarkerCount; ++m)
            text += StringPrintf(m == 1 ? "%d" : "\t%d", tuple->m_IndexMarkers[m]);
        text += StringPrintf("\t%p\t\t", static_cast<const void*>(tuple));
        text += tuple->Format(useNames);
        text += "\n";
    }
    text += "\n";
    text += FormatIndexes();
    return text;
}
