// SummaryElement: one row of a summary action: the selector and the row's
// windows (a SummaryList, owned). Monitor thread only; replies carry deep
// copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "monitor/MonitorActionElement.h"
#include "monitor/SummaryList.h"

class SummaryElement final : public MonitorActionElement {
public:
    // No window; g_InvalidTuple as the (shared) selector.
    SummaryElement();
    // Takes the windows; g_InvalidTuple as the selector.
    explicit SummaryElement(std::unique_ptr<SummaryList> windows);
    // The selector by the copy mode, the last-update time and a copy of the
    // windows. When memory runs out the exception passes on.
    SummaryElement(const SummaryElement& other, std::int32_t copyMode);
    ~SummaryElement() override = default;

    SummaryList* GetList() const { return m_List.get(); }

    // Window by window, in step with the other's windows until either list
    // ends: each window's statistic adds the other's.
    void AddWindows(const SummaryElement& other);
    // The same, each window's statistic becoming a copy of the other's with
    // its parameters.
    void CopyWindows(const SummaryElement& other);

    void SetIndex(int position) override;
    void AccountConversation(const Conversation& conversation, const MonitorAction& action) override;
    // Every window counts one more interval.
    void PrepareUpdate() override;
    void Clear() override;
    // Each window's capacity: its period x the capacity of one action period.
    void SetCapacity(double octets) override;
    void SetParameters(const TimeSpan& interval, std::int32_t statisticMode, std::int32_t statisticEvaluation,
                       double rateBase, double capacity) override;
    // Every window counts the frame; the row's last-update time follows the
    // conversation's last time.
    void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action) override;
    void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action) override;
    // The number of windows.
    int GetRowCount() const override;

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<SummaryElement> s_MemberTable;

private:
    std::unique_ptr<SummaryList> m_List;
};
