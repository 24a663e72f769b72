// ConversationArray: the rows of a conversation action, one
// ConversationElement per watched station (or per key value of a protocol
// distribution), and the deep copy of them that a reply carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "monitor/ConversationElement.h"
#include "monitor/MonitorActionArray.h"

class ConversationArray : public MonitorActionArray {
public:
    ConversationArray() = default;
    // One ConversationElement copy (with the copy mode) per source element,
    // in order. When memory runs out the copies made so far go and the
    // exception passes on.
    ConversationArray(const ConversationArray& source, std::int32_t copyMode);
    ConversationArray(const ConversationArray&) = delete;
    ConversationArray& operator=(const ConversationArray&) = delete;
    ~ConversationArray() override = default;

    // MonitorActionArray::AddElement.
    bool AddElement(std::unique_ptr<ConversationElement> element, Tuple* selector, int index, std::int32_t copyMode);
    // Appends a copy of the element (copy mode for its list); used by the
    // replies. When memory runs out the exception passes on.
    void AppendCopy(const ConversationElement& element, std::int32_t copyMode);
    // Appends a copy of the element with its list's changes only.
    void AppendChanges(const ConversationElement& element, std::int32_t copyMode);
    // Applies a changes copy of these rows, row by row. False when it has
    // another number of rows or a row is another's (the rows are then out of
    // date).
    bool ApplyChanges(ConversationArray& changes);
    // The other array's rows move here; the other is left empty.
    void TakeElements(ConversationArray& other) { TakeElementsOf(other); }
    ConversationElement* GetAt(std::size_t position) const
    {
        return static_cast<ConversationElement*>(MonitorActionArray::GetAt(position));
    }

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    // The element's partner count.
    std::string FormatElementRow(std::size_t position, std::uint32_t flags = 0, int level = 0) const override;
};
