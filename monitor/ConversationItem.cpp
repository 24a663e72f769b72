// ConversationItem: partner ownership, statistics and member dump.
#include "monitor/ConversationItem.h"

#include <memory>

#include "capture/hosts/HostAddress.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"

// Pairs a partner's address with two traffic statistics, passes resets and settings on to both,
// and decides what a copy of the item does with the address. The copy mode chooses between no
// address, a shared read-only host, a host of the copy's own, and the source's pointer.
// GetSharedAddress keeps the shared host and replaces it once the partner reads differently, so
// deep copies of an unchanged partner use one host.
ConversationItem::ConversationItem(HostAddress* partner) : m_Address(partner)
{
}

ConversationItem::ConversationItem(const ConversationItem& source, std::int32_t copyMode)
    : MemberDump<ConversationItem>()
    , m_Primary(source.m_Primary)
    , m_Secondary(source.m_Secondary)
    , m_Serial(source.m_Serial)
{
    // The copy then carries only the statistics and the serial.
    if (source.m_Address == nullptr || copyMode == SafeObject::NullCopy)
        return;
    if (copyMode == SafeObject::DeepCopy) {
        // The shared pointer kept in this item holds the host alive; m_Address merely points into
        // it.
        m_SharedAddress = source.GetSharedAddress();
        // Never written through: the copy is read only.
        m_Address = const_cast<HostAddress*>(m_SharedAddress.get());
        return;
    }
    if (copyMode == SafeObject::ShallowCopy) {
        // The unique_ptr guards the new host until its owner is set. From then on this item has to
        // release it, which the destructor does.
        auto copy = std::make_unique<HostAddress>(*source.m_Address, copyMode);
        copy->SetOwner(this);
        m_Address = copy.release();
        return;
    }
    // In the remaining modes the pointer is borrowed, and nothing here keeps the host alive, so it
    // must outlive this copy.
    m_Address = source.m_Address;
}

ConversationItem::~ConversationItem()
{
    // The address may be owned, shared or borrowed, so the release names this item as the owner. A
    // plain delete would also free a host that belongs to m_SharedAddress or to the source.
    SafeObject::ReleaseMember(m_Address, this);
}

bool ConversationItem::OwnsAddress() const
{
    // The null test comes first: it guards the call through m_Address, and it keeps a null address
    // from matching an empty m_SharedAddress.
    return m_Address != nullptr && (m_Address->IsOwnedBy(this) || m_Address == m_SharedAddress.get());
}

namespace {

bool SameNames(const NameEntry& a, const NameEntry& b)
{
    if (&a == &b)
        return true;
    // Equal sizes make the index below valid for both lists. Names are compared by position, so
    // the same names in another order count as different.
    if (a.GetStatus() != b.GetStatus() || a.GetNames().GetSize() != b.GetNames().GetSize())
        return false;
    for (int i = 0; i < a.GetNames().GetSize(); ++i)
        if (a.GetNames().GetAt(i) != b.GetNames().GetAt(i))
            return false;
    return true;
}

// Whether the copy still reads as the host: the same addresses, states and
// names.
bool ReadsAs(const HostAddress& copy, const HostAddress& host)
{
    // Holds for an item that is itself a deep copy, whose m_Address is the shared host. Copying it
    // again therefore reuses that host without comparing anything.
    if (&copy == &host)
        return true;
    if (!copy.IsIdentical(host) || copy.GetMacState() != host.GetMacState() ||
        copy.GetIpState() != host.GetIpState() || copy.GetIpxState() != host.GetIpxState() ||
        copy.GetPreviousMacState() != host.GetPreviousMacState() ||
        copy.GetPreviousIpState() != host.GetPreviousIpState() ||
        copy.GetPreviousIpxState() != host.GetPreviousIpxState())
        return false;
    // Names are compared only for the address kinds the host has. Reading the copy's entries
    // relies on IsIdentical having passed above.
    return (!host.HasMac() || SameNames(*copy.GetMac(), *host.GetMac())) &&
           (!host.HasIp() || SameNames(*copy.GetIp(), *host.GetIp())) &&
           (!host.HasIpx() || SameNames(*copy.GetIpx(), *host.GetIpx()));
}

} // namespace

std::shared_ptr<const HostAddress> ConversationItem::GetSharedAddress() const
{
    if (m_Address == nullptr)
        return nullptr;
    // Built on the first request and again when the partner's addresses, states or names differ.
    // Items copied earlier hold their own shared pointer, so they keep the old host unchanged.
    if (!m_SharedAddress || !ReadsAs(*m_SharedAddress, *m_Address))
        m_SharedAddress = std::make_shared<const HostAddress>(*m_Address, SafeObject::DeepCopy);
    return m_SharedAddress;
}

void ConversationItem::PrepareUpdate()
{
}

void ConversationItem::Clear()
{
    // The address and the serial stay, so the item still stands for the same partner after a
    // reset.
    m_Primary.Clear();
    m_Secondary.Clear();
}

void ConversationItem::SetCapacity(double capacity)
{
    m_Primary.SetCapacity(capacity);
    m_Secondary.SetCapacity(capacity);
}

void ConversationItem::SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation,
                                     double rateBase, double capacity)
{
    m_Primary.SetParameters(interval, mode, evaluation, rateBase, capacity);
    m_Secondary.SetParameters(interval, mode, evaluation, rateBase, capacity);
}

namespace {

const MemberDumpRow<ConversationItem> s_ItemRows[] = {
    {"m_Address", "HstAddr", 8, "$%p",
     [](const ConversationItem& item, const char* format, std::uint32_t, int) {
         // The cast gives the pointer the type that %p expects. The dump shows where the host
         // lies, not its contents, whereas the statistics below nest their own dumps.
         return FormatValue(static_cast<const void*>(item.GetAddress()), format);
     }},
    {"m_Primary", "Primary", 40, nullptr,
     [](const ConversationItem& item, const char*, std::uint32_t flags, int level) {
         return item.GetPrimary().FormatDump(flags, level);
     }},
    {"m_Secondary", "Secondary", 40, nullptr,
     [](const ConversationItem& item, const char*, std::uint32_t flags, int level) {
         return item.GetSecondary().FormatDump(flags, level);
     }},
};

} // namespace

const MemberDumpTable<ConversationItem> ConversationItem::s_MemberTable{
    {"ConversationItem", "ConversationItem", "ConversationItem"}, s_ItemRows};
