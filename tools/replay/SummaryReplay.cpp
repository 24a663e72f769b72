// SummaryReplay: a station's summary through the monitor thread on a file.
#include "tools/replay/SummaryReplay.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorSummaryReply.h"
#include "tools/replay/MonitorReplay.h"
#include "tools/replay/StationSelection.h"

namespace replay {
namespace {

// Runs a summary of one station over a capture and turns its replies into CSV. RunSummaryReplay
// passes RunMonitorReplay two callbacks: one builds the request with MakeStationSummary on the
// clock it is handed, the other renders a matching reply with FormatSummaryRows. The order in
// which MakeStationSummary adds its two selections is what FormatSummaryRows reads as direction,
// so the two must change together. The period below is also the time the run goes on past the last
// frame.
constexpr std::int64_t kSummaryPeriodMs = 300'000;
constexpr std::int64_t kWindowsMs[] = {300'000, 3'600'000, 28'800'000};
// The identifier the replay's summary goes by.
constexpr std::uint64_t kSummaryIdentifier = 0x5355'4d4d; // "SUMM"

} // namespace

std::unique_ptr<MonitorSummary> MakeStationSummary(const std::string& address, std::uint64_t identifier,
                                                   const DataSetClock& clock)
{
    std::unique_ptr<Tuple> source = MakeStationSelection(address, KEY_Source);
    std::unique_ptr<Tuple> destination = MakeStationSelection(address, KEY_Destination);
    if (!source || !destination)
        return nullptr;
    auto summary = std::make_unique<MonitorSummary>(identifier, 3, 2, TimeSpan(kSummaryPeriodMs, TimeUnitMilliseconds),
                                                    0, clock);
    for (const std::int64_t window : kWindowsMs)
        summary->AddWindow(TimeSpan(window, TimeUnitMilliseconds));
    // The source goes in first: it becomes element 0, whose rows read "sent", and the destination
    // becomes element 1, "received".
    summary->AddSelection(std::move(source));
    summary->AddSelection(std::move(destination));
    summary->SelectDiscrete();
    return summary;
}

std::string FormatSummaryRows(const MonitorSummaryReply& reply)
{
    std::ostringstream rows;
    rows << kSummaryRowsHeader << '\n';
    const SummaryArray* array = reply.GetArray();
    // A reply without an array gives the heading alone.
    for (std::size_t e = 0; array != nullptr && e < array->GetSize(); ++e) {
        const SummaryElement* element = array->GetAt(e);
        std::size_t position = 0;
        while (const SummaryItem* window = element->GetList()->GetNext(position)) {
            // The raw time counts 10,000 to the millisecond: 3,000,000,000 prints as 300000.
            rows << (e % 2 == 0 ? "sent" : "received") << ',' << window->m_Time.GetRaw() / 10'000 << ',';
            // A window that is not ready still gets its last comma, as in "sent,3600000,,", so the
            // row keeps four columns.
            if (window->m_Ready)
                rows << window->m_Statistic.GetPackets() << ',' << window->m_Statistic.GetOctets();
            else
                rows << ',';
            rows << '\n';
        }
    }
    return rows.str();
}

bool RunSummaryReplay(const std::string& address, const std::string& path, std::ostream& out,
                      SummaryReplayResult& result)
{
    // The address is tried before the run, so the request callback does not wrap a null summary.
    if (!MakeStationSelection(address, KEY_Source)) {
        result.m_Error = StationRefusal(address);
        return false;
    }
    std::string lastRows;
    MonitorReplayOptions options;
    options.m_Path = path;
    options.m_MakeRequests = [&address](const DataSetClock& clock) {
        std::vector<std::unique_ptr<ThreadMessage>> requests;
        requests.push_back(std::make_unique<MonitorSummaryRequestMessage>(
            std::unique_ptr<MonitorAction>(MakeStationSummary(address, kSummaryIdentifier, clock)), false, true));
        return requests;
    };
    options.m_OnReply = [&](ThreadMessage& message) {
        const auto* carrier = dynamic_cast<const MonitorActionReplyMessage*>(&message);
        const auto* reply =
            carrier != nullptr ? dynamic_cast<const MonitorSummaryReply*>(carrier->GetReply()) : nullptr;
        if (reply == nullptr || reply->GetIdentifier() != kSummaryIdentifier)
            return;
        ++result.m_Replies;
        // Each matching reply overwrites the rows of the one before; kept as text, they do not
        // depend on the message after the callback returns.
        lastRows = FormatSummaryRows(*reply);
    };
    // On past the end of the interval of the last frame: its update closes
    // the run, so the last reply holds every frame.
    options.m_AdvanceAfterEnd = TimeSpan(kSummaryPeriodMs, TimeUnitMilliseconds);
    MonitorReplayResult replayed;
    const bool ok = RunMonitorReplay(options, replayed);
    // Copied before the outcome is tested, so a failed run also reports its frame count.
    result.m_Frames = replayed.m_Frames;
    if (!ok) {
        result.m_Error = replayed.m_Error;
        return false;
    }
    if (result.m_Replies == 0) {
        result.m_Error = path + ": the summary sent no reply";
        return false;
    }
    // Reached only after both checks, so a failure leaves `out` untouched.
    out << lastRows;
    return true;
}

} // namespace replay
