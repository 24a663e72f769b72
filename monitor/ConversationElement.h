// ConversationElement: one row of a conversation action: one watched
// station (its selector) with the list of its partners, which the element
// owns. Before each update the element prunes partners that stayed silent
// longer than the action's display window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "monitor/ConversationList.h"
#include "monitor/MonitorActionElement.h"

class ConversationElement : public MonitorActionElement {
public:
    // An empty list; the selector is g_InvalidTuple (shared), as for a
    // template element.
    ConversationElement();
    // The selector copied with its hosts (copy mode 2), the last-update time,
    // and the list copied with the copy mode. When memory runs out the
    // exception passes on.
    ConversationElement(const ConversationElement& source, std::int32_t copyMode);
    // The last-update time and a copy of the list's changes only
    // (ConversationList); no selector (the invalid tuple's place holder):
    // the changes are applied to a full copy, which has it.
    ConversationElement(const ConversationElement& source, std::int32_t copyMode, ConversationList::ChangesOnly);
    ~ConversationElement() override = default;

    ConversationList* GetList() const { return m_List.get(); }
    // Applies a changes copy of the same row (ConversationList::ApplyChanges)
    // and takes its last-update time. False when it is of another row.
    bool ApplyChanges(ConversationElement& changes);

    // The list's index.
    void SetIndex(int position) override;
    // The list accounts the conversation; the row's last-update time becomes
    // the list's last traffic time.
    void AccountConversation(const Conversation& conversation, const MonitorAction& action) override;
    void PrepareUpdate() override;
    void Clear() override;
    void SetCapacity(double octets) override;
    void SetParameters(const TimeSpan& interval, std::int32_t statisticMode, std::int32_t statisticEvaluation,
                       double rateBase, double capacity) override;
    // The list accounts the frame; the last-update time as above.
    void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action) override;
    void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action) override;
    // Partner pruning; the number of partners removed. Nothing without a
    // positive span and without a count. At most the partner count less the
    // window's first-element number are removed, oldest partners first: with
    // a span, a partner whose last traffic in both directions is at least the
    // span old (a direction without traffic is infinitely old); without a
    // span, any partner.
    int ApplyDisplayWindow(const MonitorDataItemDisplay& window, const Timestamp& now) override;
    // The number of partners.
    int GetRowCount() const override;

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<ConversationElement> s_MemberTable;

private:
    // The action of a conversation element's row is a conversation (null
    // for any other kind, which then counts nothing).
    static const MonitorConversation* AsConversation(const MonitorAction& action);

    std::unique_ptr<ConversationList> m_List;
};
