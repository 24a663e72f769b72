// IntervalReplay: the data set on the capture's clock, and its CSV.
#include "tools/replay/IntervalReplay.h"

#include <ctime>
#include <new>

#include "capture/decode/Packet.h"

namespace replay {

std::string FormatIsoUtc(const Timestamp& time)
{
    const std::time_t seconds = time.GetCTime();
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr)
        return std::string();
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

IntervalReplay::IntervalReplay(const TimeSpan& historySpan, const TimeSpan& intervalSpan, const TimeSpan& sampleSpan)
    : m_HistorySpan(historySpan), m_IntervalSpan(intervalSpan), m_SampleSpan(sampleSpan), m_Environment(false)
{
}

IntervalReplay::~IntervalReplay() = default;

void IntervalReplay::CloseAt(const Timestamp& boundary)
{
    m_Clock.Set(boundary);
    m_DataSet->CloseSample(boundary);
    if (m_DataSet->IsIntervalOver(boundary)) {
        try {
            m_DataSet->AdvanceInterval();
        } catch (const std::bad_alloc&) {
            // Only summary copies can fail, and the replay keeps none.
        }
    }
}

bool IntervalReplay::Account(Packet& packet)
{
    const Timestamp time = Timestamp::FromFileTime(packet.GetTime());
    if (!m_DataSet) {
        m_Clock.Set(time);
        m_DataSet = std::make_unique<ActiveDataSet>(m_HistorySpan, m_IntervalSpan, m_SampleSpan, &m_Clock,
                                                    IntervalSummariesFactory(), &m_Environment);
        m_SampleSpan = m_DataSet->GetSampleSpan();
        m_NextClose = AddToTimestamp(RoundTimestampToInterval(time, m_SampleSpan, 1), m_SampleSpan);
    }
    while (m_NextClose <= time) {
        CloseAt(m_NextClose);
        m_NextClose.Add(m_SampleSpan);
        // Through a quiet stretch the samples are empty: skip to the last
        // boundary before the frame, but stop at every interval end so that
        // each interval is closed in its turn.
        if (m_NextClose <= time) {
            Timestamp skip = RoundTimestampToInterval(time, m_SampleSpan, 1);
            const Timestamp& intervalEnd = m_DataSet->GetHistory().GetIntervalEnd();
            if (intervalEnd < skip)
                skip = intervalEnd;
            if (m_NextClose < skip)
                m_NextClose = skip;
        }
    }
    m_Clock.Set(time);
    try {
        return m_DataSet->AddPacket(packet);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void IntervalReplay::Finish()
{
    if (!m_DataSet || m_Finished)
        return;
    m_Finished = true;
    m_Clock.Set(m_NextClose);
    m_DataSet->CloseSample(m_NextClose);
}

namespace {

void WriteRow(std::ostream& out, const std::string& start, const DataRoot& data)
{
    const TrafficData traffic = data.GetTotalTraffic();
    out << start << ',' << traffic.GetPackets() << ',' << traffic.GetOctets() << '\n';
}

} // namespace

void IntervalReplay::WriteCsv(std::ostream& out) const
{
    out << kIntervalsHeader << '\n';
    if (!m_DataSet) {
        out << "total,0,0\n";
        return;
    }
    const HistoryBuffer& history = m_DataSet->GetHistory();
    const TimeSpan& span = history.GetIntervalSpan();
    int index = history.GetOldestIndex();
    for (;;) {
        const IntervalData* entry = history.GetEntry(index);
        const bool current = index == history.GetCurrentIndex();
        // An entry never used keeps a null time. A closed entry is stamped
        // with its end; the current one starts one span before the end.
        if (entry != nullptr && !entry->GetTime().IsNull()) {
            const Timestamp end = current ? history.GetIntervalEnd() : entry->GetTime();
            WriteRow(out, FormatIsoUtc(SubtractFromTimestamp(end, span)), *entry);
        }
        if (current || entry == nullptr)
            break;
        history.NextIndex(index);
    }
    WriteRow(out, "total", m_DataSet->GetTotal());
}

} // namespace replay
