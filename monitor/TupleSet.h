// TupleSet: an ordered, owning array of tuples: the selections or the
// exceptions of a monitor action. The set is each member's owner and
// deletes its members when it is emptied or destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/accounting/Tuple.h"

class TupleSet {
public:
    TupleSet() = default;
    ~TupleSet();
    TupleSet(const TupleSet&) = delete;
    TupleSet& operator=(const TupleSet&) = delete;

    // Appends the tuple; the set becomes its owner. When memory runs out the
    // tuple is deleted and the exception passes on.
    bool Add(std::unique_ptr<Tuple> tuple);
    // Deletes the members, then appends a copy of each of the other's
    // members with hosts of its own (host copy mode 2), in order. When
    // memory runs out the set is left empty and the exception passes on.
    bool CopyFrom(const TupleSet& other);
    // True when some member matches the tuple on the fields the member
    // defines; false for an empty set.
    bool Matches(const Tuple& tuple) const;
    // Some member defines no field at all, so it matches every tuple.
    bool HasOpenMember() const;
    // The member at the index; null outside the set.
    Tuple* GetAt(std::size_t index) const { return index < m_Tuples.size() ? m_Tuples[index] : nullptr; }
    std::size_t GetSize() const { return m_Tuples.size(); }
    bool IsEmpty() const { return m_Tuples.empty(); }
    // Deletes every member and empties the array.
    void DeleteAll();

    // Dumps: the class line carries the member count, the member lines are
    // the members' own dumps, the heading is that of the tuple table.
    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;
    std::string FormatElements(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatElementRow(std::size_t index, std::uint32_t flags = 0, int level = 0) const;
    std::string FormatElementPrefix(std::size_t index) const;

private:
    std::vector<Tuple*> m_Tuples;
};
