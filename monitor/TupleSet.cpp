// TupleSet: ownership, copies and matching of selection tuples.
#include "monitor/TupleSet.h"

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/ReserveForOneMore.h"
#include "monitor/DumpComposition.h"

// Holds selection tuples through raw pointers that the set itself must release, and tests other
// tuples against them. Add takes ownership, CopyFrom rebuilds the set from deep copies, and
// DeleteAll is the single place where members are released, used by the destructor and by a failed
// copy as well. Matching walks the members in order and stops at the first hit.
TupleSet::~TupleSet()
{
    DeleteAll();
}

bool TupleSet::Add(std::unique_ptr<Tuple> tuple)
{
    if (!tuple)
        return true;
    // Room is made while the unique_ptr still owns the tuple, so a failed allocation deletes it.
    // After that, push_back need not allocate and the released pointer cannot be lost.
    ReserveForOneMore(m_Tuples);
    // A constant tuple is stored without this set being entered as its owner.
    if (!tuple->IsConstant())
        tuple->SetOwner(this);
    m_Tuples.push_back(tuple.release());
    return true;
}

bool TupleSet::CopyFrom(const TupleSet& other)
{
    // Copying a set onto itself must stop here, because DeleteAll would destroy the source before
    // it is read.
    if (&other == this)
        return true;
    DeleteAll();
    try {
        m_Tuples.reserve(other.m_Tuples.size());
        for (const Tuple* member : other.m_Tuples)
            Add(std::make_unique<Tuple>(*member, SafeObject::DeepCopy));
    } catch (...) {
        // The copies made so far are raw pointers, so they are released here before the exception
        // goes on.
        DeleteAll();
        throw;
    }
    return true;
}

bool TupleSet::Matches(const Tuple& tuple) const
{
    for (const Tuple* member : m_Tuples) {
        // The member's own keys decide what is compared, so extra fields defined in the tested
        // tuple do not prevent a match.
        if (Tuple::Matches(*member, tuple, member->GetDefinedKeys()))
            return true;
    }
    return false;
}

bool TupleSet::HasOpenMember() const
{
    // A member without hosts (or with the null host, which never learns an
    // address): one whose host has no address yet may learn one and narrow.
    const auto noHost = [](const HostAddress* host) { return host == nullptr || host == &g_NullHostAddress; };
    for (const Tuple* member : m_Tuples) {
        // All three conditions are needed: a member with a source host but no keys is not open.
        if (noHost(member->GetSource()) && noHost(member->GetDestination()) && member->GetDefinedKeys() == 0)
            return true;
    }
    return false;
}

void TupleSet::DeleteAll()
{
    for (Tuple*& member : m_Tuples)
        SafeObject::ReleaseMember(member, this);
    // Dropping the pointers makes a second call harmless, such as the destructor's after an
    // explicit DeleteAll.
    m_Tuples.clear();
}

std::string TupleSet::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level) + dump_composition::CountSuffix(GetSize()),
                                           FormatDumpWithAddress(flags, level), flags);
}

std::string TupleSet::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string TupleSet::FormatClassName(std::uint32_t, int) const
{
    return "TupleSet";
}

std::string TupleSet::FormatMembers(std::uint32_t flags, int level, bool) const
{
    return FormatElements(flags, level);
}

std::string TupleSet::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    if (m_Tuples.empty())
        return std::string();
    // The heading comes from the first member, so an empty set has none.
    return m_Tuples.front()->FormatMemberHeader(flags, level, trailing);
}

std::string TupleSet::FormatElements(std::uint32_t flags, int level) const
{
    std::string text;
    for (std::size_t i = 0; i < m_Tuples.size(); ++i) {
        text += FormatElementPrefix(i);
        text += m_Tuples[i]->FormatDump(flags, level);
    }
    return text;
}

std::string TupleSet::FormatElementRow(std::size_t index, std::uint32_t flags, int level) const
{
    const Tuple* member = GetAt(index);
    if (member == nullptr)
        return std::string();
    // The caller's style bits are replaced by the bare style; its other flags pass through.
    return member->FormatMembers((flags & ~DumpStyleMask) | DumpStyleBare, level);
}

std::string TupleSet::FormatElementPrefix(std::size_t) const
{
    return std::string();
}
