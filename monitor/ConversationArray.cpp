// ConversationArray: copies of the rows of a conversation action.
#include "monitor/ConversationArray.h"

#include "foundation/ReserveForOneMore.h"
#include "foundation/StringPrintf.h"

// Copies conversation rows, whole or as changes only, and merges a changes copy into rows that
// were copied earlier. Rows are matched by position: AppendCopy and AppendChanges push in call
// order and ApplyChanges walks both arrays in step, so changes have to be appended in the order of
// the full rows.
ConversationArray::ConversationArray(const ConversationArray& source, std::int32_t copyMode)
{
    // A memory exception destroys the base, and with it the copies made.
    m_Elements.reserve(source.GetSize());
    for (std::size_t i = 0; i < source.GetSize(); ++i)
        AppendCopy(*source.GetAt(i), copyMode);
}

bool ConversationArray::AddElement(std::unique_ptr<ConversationElement> element, Tuple* selector, int index,
                                   std::int32_t copyMode)
{
    return MonitorActionArray::AddElement(std::move(element), selector, index, copyMode);
}

void ConversationArray::AppendCopy(const ConversationElement& element, std::int32_t copyMode)
{
    // The unique_ptr holds the copy until the vector has room, so a failed reservation frees it
    // and adds no row.
    auto copy = std::make_unique<ConversationElement>(element, copyMode);
    ReserveForOneMore(m_Elements);
    m_Elements.push_back(std::move(copy));
}

void ConversationArray::AppendChanges(const ConversationElement& element, std::int32_t copyMode)
{
    auto copy = std::make_unique<ConversationElement>(element, copyMode, ConversationList::ChangesOnly{});
    ReserveForOneMore(m_Elements);
    m_Elements.push_back(std::move(copy));
}

bool ConversationArray::ApplyChanges(ConversationArray& changes)
{
    // Compared before any row is touched, so a different row count leaves this array unchanged.
    if (changes.GetSize() != GetSize())
        return false;
    // Stops at the first row that refuses, with the earlier ones already updated: if the third of
    // four refuses, the first two keep their changes. After false the array can therefore mix old
    // and new rows.
    for (std::size_t i = 0; i < GetSize(); ++i)
        if (!GetAt(i)->ApplyChanges(*changes.GetAt(i)))
            return false;
    return true;
}

std::string ConversationArray::FormatClassName(std::uint32_t, int) const
{
    return "ConversationArray";
}

std::string ConversationArray::FormatElementRow(std::size_t position, std::uint32_t, int) const
{
    const ConversationElement* element = GetAt(position);
    if (element == nullptr || element->GetList() == nullptr)
        return std::string();
    return StringPrintf("%zu partners", element->GetList()->GetCount());
}
