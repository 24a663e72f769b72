// ConversationItem: partner ownership, statistics and member dump.
#include "monitor/ConversationItem.h"

#include <memory>

#include "capture/hosts/HostAddress.h"

ConversationItem::ConversationItem(HostAddress* partner) : m_Address(partner)
{
}

ConversationItem::ConversationItem(const ConversationItem& source, std::int32_t copyMode)
    : MemberDump<ConversationItem>()
    , m_Primary(source.m_Primary)
    , m_Secondary(source.m_Secondary)
    , m_Serial(source.m_Serial)
{
    if (source.m_Address == nullptr || copyMode == SafeObject::NullCopy)
        return;
    if (copyMode == SafeObject::ShallowCopy || copyMode == SafeObject::DeepCopy) {
        auto copy = std::make_unique<HostAddress>(*source.m_Address, copyMode);
        copy->SetOwner(this);
        m_Address = copy.release();
        return;
    }
    m_Address = source.m_Address;
}

ConversationItem::~ConversationItem()
{
    SafeObject::ReleaseMember(m_Address, this);
}

bool ConversationItem::OwnsAddress() const
{
    return m_Address != nullptr && m_Address->IsOwnedBy(this);
}

void ConversationItem::PrepareUpdate()
{
}

void ConversationItem::Clear()
{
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
