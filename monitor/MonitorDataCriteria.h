// MonitorDataCriteria: which traffic a monitor action wants: a tuple is
// wanted when at least one selection matches it and no exception does.
// Each selection or exception defines the fields it compares and leaves
// the others open.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/accounting/Tuple.h"
#include "foundation/MemberDump.h"
#include "monitor/TupleSet.h"


class MonitorDataCriteria : public MemberDump<MonitorDataCriteria> {
public:
    MonitorDataCriteria() = default;
    // Copies of both sets (hosts copied); with reverse, every selection of
    // the copy has its source and destination hosts exchanged (its key
    // stays). When memory runs out both sets are left empty and the
    // exception passes on.
    MonitorDataCriteria(const MonitorDataCriteria& other, bool reverse);
    MonitorDataCriteria(const MonitorDataCriteria&) = delete;
    MonitorDataCriteria& operator=(const MonitorDataCriteria&) = delete;

    // Some selection matches and no exception does.
    bool Matches(const Tuple& tuple) const;
    // Matches takes every tuple: an open selection and no exception.
    bool MatchesEveryTuple() const { return m_Exceptions.IsEmpty() && m_Selections.HasOpenMember(); }
    // The criteria take ownership of the tuple.
    bool AddSelection(std::unique_ptr<Tuple> tuple) { return m_Selections.Add(std::move(tuple)); }
    bool AddException(std::unique_ptr<Tuple> tuple) { return m_Exceptions.Add(std::move(tuple)); }
    bool CopySelections(const TupleSet& set) { return m_Selections.CopyFrom(set); }
    bool CopyExceptions(const TupleSet& set) { return m_Exceptions.CopyFrom(set); }
    // Both sets; when memory runs out both are left empty and the exception
    // passes on.
    void CopyFrom(const MonitorDataCriteria& other);
    void Clear();

    const TupleSet& GetSelections() const { return m_Selections; }
    const TupleSet& GetExceptions() const { return m_Exceptions; }

    static const MemberDumpTable<MonitorDataCriteria> s_MemberTable;

private:
    TupleSet m_Selections;
    TupleSet m_Exceptions;
};
