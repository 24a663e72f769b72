// MonitorConversation: the standing query that tells whom a station talks to
// and how much in each direction. Each row (ConversationElement) is one
// watched station with the list of its partners; at the end of every period
// a deep copy of all rows goes to the requester. With a key that is not a
// host (a protocol field left open) the same action gives a protocol
// distribution: one row per value of that field, each with one item without
// partner.
//
// Bidirectional actions also take the traffic in which the station is the
// other end (partner -> station): they match a tuple through their criteria
// or, failing that, through the criteria with source and destination
// exchanged.
//
// Built on the requesting thread, installed in the conversation pool by
// message, then used on the monitor thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monitor/ConversationArray.h"
#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionMessage.h"

class MonitorActionReply;

class MonitorConversation final : public MonitorAction {
public:
    // Bit 0 of flags: bidirectional.
    static constexpr std::uint32_t kBidirectional = 1;
    // Bit 1: the updates carry only what changed since the reply before
    // (numbered replies; see MonitorConversationReply). The first reply, and
    // the next after a lost one or a request for all rows, are full.
    static constexpr std::uint32_t kDeltaReplies = 2;

    // The MonitorAction with these values; bidirectional from bit 0 of the
    // flags; an empty array.
    MonitorConversation(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope, std::int32_t target,
                        std::int32_t dataType, std::uint32_t flags, const TimeSpan& period, std::uint32_t repetitions,
                        const DataSetClock& clock = GetSteadyWallClock());
    // Removes the reverse criteria with the action.
    ~MonitorConversation() override;

    // Leaves the conversation pool (which detaches it from every tuple) and
    // deletes the object.
    void Uninstall() override;

    // The criteria match, or, for a bidirectional action, the reverse
    // criteria do (made on first use). When memory runs out for them the
    // exception passes on.
    bool Matches(const Tuple& tuple) const override;
    // The first selection fixes the station key (its key bits); then the
    // criteria take the tuple.
    bool AddSelection(std::unique_ptr<Tuple> tuple) override;
    bool AddException(std::unique_ptr<Tuple> tuple) override;
    // The preload of MonitorAction, then the display window, so that a
    // preloaded action is trimmed before its first reply.
    void LoadCumulative(ActiveDataSet& dataSet, const Traffic& source) override;
    // A conversation update with a copy of the rows (the sub-actions' rows
    // for a discrete action); sent every period, whether or not anything
    // changed. Running out of memory loses this update only.
    void SendUpdate() override;
    // The same as the initial reply; running out of memory passes on.
    void SendInitialize() override;
    // A non-forced reset: a periodic action starts the next period without
    // partners; a cumulative one keeps them.
    void FinishPeriod() override;
    // A merged sub-action for the selection at the index.
    std::unique_ptr<MonitorAction> CloneForSelection(int selectionIndex) override;
    // A copy of the template (its list with copy mode 1).
    std::unique_ptr<MonitorActionElement> CreateElement(const MonitorActionElement& templateElement) const override;

    // One row for all selections (one per key value when dynamic). False
    // without a selection.
    bool SelectMerged();
    // One sub-action per selection (one selection: merged). False without a
    // selection.
    bool SelectDiscrete();

    bool IsBidirectional() const { return m_Bidirectional; }
    bool SendsDeltas() const { return m_DeltaReplies; }
    // The next reply carries all rows (the receiver lost track of them).
    void RequestFullReply() { m_FullReplyDue = true; }
    // Null until needed.
    const MonitorDataCriteria* GetReverseCriteria() const { return m_ReverseCriteria.get(); }
    ConversationArray* GetArray() const { return static_cast<ConversationArray*>(m_Data.get()); }

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<MonitorConversation> s_MemberTable;

private:
    // A sub-action of the parent for its selection at the index: the
    // parent's direction and station key; its reverse criteria are made at
    // once when it is bidirectional.
    MonitorConversation(MonitorConversation& parent, int selectionIndex);
    // The reply of this period: the rows of a merged action, or the first
    // row of every sub-action.
    std::unique_ptr<MonitorActionReply> MakeReply(std::int32_t mode);
    // The rows a reply is made of, in place of what `rows` held: those of a
    // merged action, or the first row of every sub-action.
    void ReplyRows(std::vector<const ConversationElement*>& rows) const;

    bool m_Bidirectional = false;
    bool m_DeltaReplies = false;
    // Change replies: the number of the last reply made, whether the next
    // must be full, and the list numbers of the rows the last one had (a
    // change reply is only made of the same rows).
    std::uint32_t m_ReplySequence = 0;
    bool m_FullReplyDue = true;
    std::vector<std::uint64_t> m_SentLists;
    // The rows of the reply being made (kept for their room).
    std::vector<const ConversationElement*> m_ReplyRows;
    // m_Criteria with source and destination exchanged in every selection;
    // made on first use, dropped when the criteria change.
    mutable std::unique_ptr<MonitorDataCriteria> m_ReverseCriteria;
};

// What a WM_Conversation_Modify carries when the receiver of change replies
// lost track of the rows: the action's next reply is full.
class ConversationFullReplyRequest final : public MonitorActionModification {
public:
    void ApplyTo(MonitorAction& action) const override;
};
