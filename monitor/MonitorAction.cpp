// MonitorAction: construction, selections, element creation and packet
// routing of the standing queries.
#include "monitor/MonitorAction.h"

#include <new>
#include <utility>

#include "capture/accounting/Conversation.h"
#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/ThreadPool.h"
#include "monitor/DumpComposition.h"

const char* MonitorAction::GetSelectionTypeName(std::int32_t type)
{
    switch (type) {
    case SELECTION_UNSET: return "SELECTION_UNSET";
    case SELECTION_MERGED: return "SELECTION_MERGED";
    case SELECTION_DISCRETE: return "SELECTION_DISCRETE";
    default: return "selection?";
    }
}

MonitorAction::MonitorAction(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope,
                             std::int32_t target, std::int32_t dataType, const TimeSpan& period,
                             std::uint32_t repetitions, const DataSetClock& clock)
    : MonitorData(identifier, attachMode, scope, target, dataType, period, repetitions, clock)
{
    // The first update falls on the first period boundary after creation.
    // MonitorData keeps the period at one second or more, so the remainder
    // never divides by zero.
    const auto periodTicks = m_Period.GetRaw();
    const auto remainder = static_cast<std::int64_t>(m_UpdateTime.GetFileTime()) % periodTicks;
    m_UpdateTime.SubtractRaw(static_cast<std::uint64_t>(remainder));
}

MonitorAction::MonitorAction(MonitorAction& parent, int selectionIndex)
    : MonitorData(parent)
    , m_ReplyThread(parent.m_ReplyThread)
    , m_SelectionType(SELECTION_MERGED)
    , m_ParentAction(&parent)
    , m_Capacity(parent.m_Capacity)
    , m_StatisticMode(parent.m_StatisticMode)
    , m_StatisticEvaluation(parent.m_StatisticEvaluation)
    , m_RateBase(parent.m_RateBase)
    , m_DisplayWindow(parent.m_DisplayWindow)
{
    // A memory exception here destroys the criteria with what they hold.
    m_Criteria.CopyExceptions(parent.m_Criteria.GetExceptions());
    if (selectionIndex >= 0) {
        if (const Tuple* selection = parent.m_Criteria.GetSelections().GetAt(static_cast<std::size_t>(selectionIndex)))
            m_Criteria.AddSelection(std::make_unique<Tuple>(*selection, SafeObject::DeepCopy));
    }
}

MonitorAction::~MonitorAction() = default;

bool MonitorAction::Matches(const Tuple& tuple) const
{
    return m_Criteria.Matches(tuple);
}

void MonitorAction::AccountPacket(const Packet& packet, TAO* conversation)
{
    if (!m_Data)
        return;
    try {
        if (!m_DynamicDataArray) {
            m_Data->AccountPacket(packet, conversation, *this);
            return;
        }
        const Tuple* tuple = conversation != nullptr ? conversation->GetTuple() : nullptr;
        if (tuple == nullptr)
            return;
        MonitorActionElement* element = m_Data->FindBySelector(*tuple);
        if (element == nullptr)
            element = CreateDynamicElement(*tuple);
        if (element != nullptr)
            element->AccountPacket(packet, conversation, *this);
    } catch (const std::bad_alloc&) {
        // The frame is lost for this action; capture goes on.
    }
}

void MonitorAction::AccountConversation(const Conversation& conversation)
{
    if (!m_Data)
        return;
    if (!m_DynamicDataArray) {
        m_Data->AccountConversation(conversation, *this);
        return;
    }
    const Tuple* tuple = conversation.GetTuple();
    if (tuple == nullptr)
        return;
    MonitorActionElement* element = m_Data->FindBySelector(*tuple);
    if (element == nullptr)
        element = CreateDynamicElement(*tuple);
    if (element != nullptr)
        element->AccountConversation(conversation, *this);
}

bool MonitorAction::AddSelection(std::unique_ptr<Tuple> tuple)
{
    if (!tuple)
        return false;
    const std::uint32_t key = GetWildcardKey(*tuple);
    m_Criteria.AddSelection(std::move(tuple));
    m_DynamicDataArray = key != 0;
    m_WildcardKey = key;
    return true;
}

bool MonitorAction::AddException(std::unique_ptr<Tuple> tuple)
{
    if (!tuple)
        return false;
    return m_Criteria.AddException(std::move(tuple));
}

MonitorElementKey MonitorAction::GetElementKey(int) const
{
    return MonitorElementKey{};
}

std::uint32_t MonitorAction::GetWildcardKey(const Tuple& tuple) const
{
    const std::uint32_t key = tuple.GetKey();
    for (std::uint32_t bit = KEY_Source; bit <= KEY_ReferenceSession; bit <<= 1) {
        if ((key & bit) == 0)
            continue;
        bool empty = false;
        if (bit == KEY_Source || bit == KEY_Destination) {
            const HostAddress* host = tuple.GetKeyHost(bit);
            empty = host == nullptr || host->GetValidVector() == 0 || host->IsNetworkAddress();
        } else if (bit == KEY_Interface) {
            empty = tuple.GetInterface() == 0xFFFF;
        } else {
            empty = tuple.GetKeyValue(bit) == 0;
        }
        if (empty)
            return bit;
    }
    return 0;
}

bool MonitorAction::AddMergedElement(std::unique_ptr<MonitorActionElement> element, int index)
{
    const TupleSet& selections = m_Criteria.GetSelections();
    if (selections.IsEmpty() || !element)
        return false;
    if (m_DynamicDataArray) {
        m_TemplateDataElement = std::move(element);
    } else {
        Tuple* selection = m_NextSelectionIndex >= 0
                               ? selections.GetAt(static_cast<std::size_t>(m_NextSelectionIndex))
                               : nullptr;
        if (selection == nullptr || !m_Data)
            return false;
        m_Data->AddElement(std::move(element), selection, index, SafeObject::PointerAssignment);
    }
    ++m_NextSelectionIndex;
    m_SelectionType = SELECTION_MERGED;
    return true;
}

bool MonitorAction::SplitSelections(std::unique_ptr<MonitorActionElement> templateElement)
{
    const std::size_t count = m_Criteria.GetSelections().GetSize();
    if (count == 0 || !templateElement)
        return false;
    if (count == 1)
        return AddMergedElement(std::move(templateElement), -1);
    // A memory exception deletes the sub-action and the element being made
    // with the template (all held here) and passes on.
    m_SubAction = std::make_unique<MonitorActionSet>(true);
    bool result = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_ptr<MonitorAction> sub = CloneForSelection(static_cast<int>(i));
        std::unique_ptr<MonitorActionElement> element = CreateElement(*templateElement);
        result = sub->AddMergedElement(std::move(element), static_cast<int>(i));
        if (!result)
            break;
        m_SubAction->Add(sub.get());
        sub.release();
    }
    m_SelectionType = SELECTION_DISCRETE;
    return result;
}

MonitorActionElement* MonitorAction::CreateDynamicElement(const Tuple& tuple)
{
    if (!m_TemplateDataElement || !m_Data)
        return nullptr;
    std::unique_ptr<MonitorActionElement> element = CreateElement(*m_TemplateDataElement);
    // The element keeps a copy keyed by the open field alone, so that it
    // finds the frames of that field's value whatever their other fields.
    Tuple keyed(tuple, SafeObject::ShallowCopy);
    keyed.SetKey(m_WildcardKey);
    MonitorActionElement* made = element.get();
    m_Data->AddElement(std::move(element), &keyed, -1, SafeObject::ShallowCopy);
    return made;
}

bool MonitorAction::IsValid() const
{
    if (m_SelectionType == SELECTION_UNSET || m_Criteria.GetSelections().IsEmpty())
        return false;
    return m_SelectionType != SELECTION_DISCRETE || m_SubAction != nullptr;
}

void MonitorAction::SetStatisticParameters(std::int32_t statisticMode, std::int32_t statisticEvaluation,
                                           double rateBase, double capacity)
{
    m_StatisticMode = statisticMode;
    m_StatisticEvaluation = statisticEvaluation;
    m_RateBase = rateBase;
    if (m_TemplateDataElement)
        m_TemplateDataElement->SetParameters(m_Period, statisticMode, statisticEvaluation, rateBase, capacity);
    if (m_Data)
        m_Data->SetParameters(m_Period, statisticMode, statisticEvaluation, rateBase, capacity);
}

void MonitorAction::SetReplyThread(std::uint32_t threadId)
{
    m_ReplyThread = g_ThreadPool.FindThread(threadId);
}

MonitorAction* MonitorAction::GetSubAction(std::size_t index) const
{
    return m_SubAction ? m_SubAction->GetAt(index) : nullptr;
}

std::size_t MonitorAction::GetSubActionCount() const
{
    return m_SubAction ? m_SubAction->GetSize() : 0;
}

std::string MonitorAction::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorAction>(flags);
}

std::string MonitorAction::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorData::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorAction>(this, flags, level, trailing);
}

std::string MonitorAction::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorData::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorAction>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorAction> s_ActionRows[] = {
    {"m_SelectionType", "SelType", 16, nullptr,
     [](const MonitorAction& a, const char*, std::uint32_t, int) {
         return std::string(MonitorAction::GetSelectionTypeName(a.GetSelectionType()));
     }},
    {"m_ReplyThread", "ReplyThr", 10, "$%p",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<const void*>(a.GetReplyThread()), format);
     }},
    {"m_SubAction", "SubAction", 10, "$%p",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<const void*>(a.GetSubActionSet()), format);
     }},
    {"m_WildcardKey", "WildKey", 10, "%d",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<std::int32_t>(a.GetWildcardKey()), format);
     }},
    {"m_Key", "Key", 10, "%d",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<std::int32_t>(a.GetKey()), format);
     }},
    {"m_Capacity", "Capacty", 8, "%g",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(a.GetCapacity(), format);
     }},
    {"m_Criteria", "Criteria", 10, nullptr,
     [](const MonitorAction& a, const char*, std::uint32_t flags, int level) {
         return a.GetCriteria().FormatDump(flags, level);
     }},
    {"m_DynamicDataArray", "dynamic?", 10, nullptr,
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(a.IsDynamic(), format);
     }},
    {"m_TemplateDataElement", "TemplDataEl", 10, "$%p",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<const void*>(a.GetTemplateDataElement()), format);
     }},
    {"m_Data", "DataPtr", 10, "$%p",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<const void*>(a.GetData()), format);
     }},
};

} // namespace

const MemberDumpTable<MonitorAction> MonitorAction::s_MemberTable{{"MonitorAction", "MonitorAction", "MonitorAction"},
                                                                  s_ActionRows};
