// ConversationLines: host rows into merged lines with their sums.
#include "displays/ConversationLines.h"

#include <algorithm>

#include "capture/hosts/HostAddress.h"
#include "displays/CConvData.h"
#include "displays/HostCommands.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "monitor/MonitorDataStatistic.h"

namespace {

// The value of a statistic in the table's counter: bytes or packets.
double LineCounterValue(const MonitorDataStatistic& statistic, int trafficType)
{
    return trafficType != 0 ? statistic.GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0.0)
                            : statistic.GetPackets(MonitorDataStatistic::EVALUATE_RAW, 0.0);
}

} // namespace

// Both separators are written even when an address is absent, so a text keeps its place: MAC M
// with only IPX X gives "M||X", which cannot equal "M|X|" for an IP host.
std::string ConversationLines::KeyOf(const HostAddress& host)
{
    std::string key = MacTextOfHost(host);
    key += '|';
    if (host.HasIp() && host.GetIp() != nullptr)
        key += host.GetIp()->GetAddressText();
    key += '|';
    if (host.HasIpx() && host.GetIpx() != nullptr)
        key += host.GetIpx()->GetAddressText();
    return key;
}

std::string ConversationLines::MergeNameOf(const HostAddress& host, int nameType)
{
    if (nameType == NAME_MAC)
        return MacTextOfHost(host);
    if (nameType == NAME_DOMAIN_SUMMARY)
        return ResolvedNameOfHost(host);
    return std::string();
}

std::string ConversationLines::DomainPart(const std::string& name)
{
    const std::size_t last = name.rfind('.');
    // A dot at position 0 must stop here: last - 1 would wrap to the largest size, and the second
    // search would find the same dot again.
    if (last == std::string::npos || last == 0)
        return std::string();
    const std::size_t second = name.rfind('.', last - 1);
    if (second == std::string::npos)
        return std::string();
    return name.substr(second + 1);
}

void ConversationLines::Plot(double currentIn, double currentOut, double totalIn, double totalOut, int trafficView,
                             double& current, double& total)
{
    if (trafficView == VIEW_OUT_ONLY) {
        current = currentOut;
        total = totalOut;
    } else if (trafficView == VIEW_IN_ONLY) {
        current = currentIn;
        total = totalIn;
    } else {
        // Any value other than the two one-way views plots both directions.
        current = currentIn + currentOut;
        total = totalIn + totalOut;
    }
}

int ConversationLines::IndexOf(const ConvLine* line) const
{
    for (std::size_t index = 0; index < m_Lines.size(); ++index)
        if (m_Lines[index].get() == line)
            return static_cast<int>(index);
    return -1;
}

void ConversationLines::Clear()
{
    // The lines are freed here while the lookup maps still hold raw pointers to them; Merge
    // empties those maps before it looks anything up.
    m_Lines.clear();
    m_Chartless = false;
}

// Works in stages: key the rows, decide whether the old lines can stay, zero their sums, add each
// row to a line found by key, then by merge name, or newly made, and finally derive the plotted
// values.
ConversationLines::Pass ConversationLines::Merge(const ConversationRowTable& rows, const Options& options)
{
    Pass pass;
    const std::size_t rowCount = rows.GetCount();
    const int trafficType = options.m_TrafficType;
    // A changed name type does not by itself cause a rebuild: kept lines hold the merge name they
    // were made with until Clear.
    const int nameType = options.m_NameType;
    // 100 rows still have charts; 101 do not.
    pass.m_Chartless = rowCount > static_cast<std::size_t>(kMaxChartRows);
    const bool listOnly = options.m_ListsOnlyWhenLarge && pass.m_Chartless;

    // The rows' keys, once; a line whose partner is in no row (it left the
    // reply) or fewer rows than lines: the lines are made anew.
    m_Keys.resize(rowCount);
    m_RowByKey.clear();
    for (std::size_t position = 0; position < rowCount; ++position) {
        const CConvData* row = rows.GetAt(position);
        m_Keys[position] = row->GetHost() != nullptr ? KeyOf(*row->GetHost()) : std::string();
        m_RowByKey.emplace(m_Keys[position], position);
    }
    // Back from chartless to charted: the lines made without items go.
    bool rebuild = rowCount < m_Lines.size() || listOnly || (m_Chartless && !pass.m_Chartless);
    // A line is looked up by the key of the row that made it. When that partner leaves a shared
    // line, everything is rebuilt even if other hosts of the line remain.
    for (std::size_t i = 0; !rebuild && i < m_Lines.size(); ++i)
        rebuild = m_RowByKey.find(m_Lines[i]->m_Key) == m_RowByKey.end();
    if (rebuild) {
        Clear();
        pass.m_Rebuilt = true;
    } else if (pass.m_Chartless && !m_Chartless) {
        pass.m_ChartItemsDropped = true;
        for (const std::unique_ptr<ConvLine>& line : m_Lines)
            line->m_ChartItem = -1;
    }
    // Stored only now, because the tests above compare with the last pass's value and Clear resets
    // it.
    m_Chartless = pass.m_Chartless;
    // Taken before lines are added: 0 after a rebuild, otherwise the number of lines kept.
    pass.m_FirstNew = m_Lines.size();

    // The sums cover rows without a host too, although those get no line below.
    m_CurrentSum = 0;
    m_TotalSum = 0;
    for (std::size_t position = 0; position < rowCount; ++position) {
        const CConvData* row = rows.GetAt(position);
        m_CurrentSum +=
            LineCounterValue(row->m_CurrentReceived, trafficType) + LineCounterValue(row->m_CurrentSent, trafficType);
        m_TotalSum +=
            LineCounterValue(row->m_TotalReceived, trafficType) + LineCounterValue(row->m_TotalSent, trafficType);
    }

    m_LineByKey.clear();
    // MAC names: the first line of each MAC text.
    m_LineByMac.clear();
    for (const std::unique_ptr<ConvLine>& line : m_Lines) {
        // Rows carry complete values, so the sums restart from zero; otherwise each pass would add
        // the same traffic again.
        line->m_CurrentIn = line->m_CurrentOut = line->m_TotalIn = line->m_TotalOut = 0;
        line->m_LastIn = line->m_LastOut = Timestamp();
        line->m_Row = nullptr;
        line->m_Matched = false;
        m_LineByKey.emplace(line->m_Key, line.get());
        if (nameType == NAME_MAC && !line->m_MergeName.empty())
            m_LineByMac.emplace(line->m_MergeName, line.get());
    }

    for (std::size_t position = 0; position < rowCount; ++position) {
        const CConvData* row = rows.GetAt(position);
        const HostAddress* host = row->GetHost();
        if (host == nullptr)
            continue;
        const std::string& key = m_Keys[position];
        ConvLine* line = nullptr;
        // The exact key goes first. A host that joined another's line is not entered under its own
        // key, so it reaches the merge search again on every pass.
        if (auto found = m_LineByKey.find(key); found != m_LineByKey.end())
            line = found->second;
        std::string mergeName = MergeNameOf(*host, nameType);
        // Hosts without a MAC text must not meet under the empty name, hence the check.
        if (line == nullptr && nameType == NAME_MAC && !mergeName.empty()) {
            // Hosts behind one router share its MAC: one line for all.
            if (auto found = m_LineByMac.find(mergeName); found != m_LineByMac.end())
                line = found->second;
        } else if (line == nullptr && nameType == NAME_DOMAIN_SUMMARY) {
            const std::string domain = DomainPart(mergeName);
            if (!domain.empty())
                for (const std::unique_ptr<ConvLine>& candidate : m_Lines) {
                    const std::string& other = candidate->m_MergeName;
                    if (other.size() > domain.size() &&
                        other.compare(other.size() - domain.size(), domain.size(), domain) == 0) {
                        line = candidate.get();
                        // Set only when another host joins; a line with one host keeps 0 and shows
                        // its whole name.
                        line->m_NameSuffixLength = static_cast<int>(domain.size());
                        break;
                    }
                }
        }
        if (line == nullptr) {
            auto made = std::make_unique<ConvLine>();
            made->m_Key = key;
            made->m_MergeName = std::move(mergeName);
            // Read before the line is appended, so it equals the line's index.
            made->m_Colour = static_cast<int>(m_Lines.size());
            line = made.get();
            // Entered at once so that later rows of this pass can join. The pointer stays valid
            // when the vector grows, since only the unique_ptr moves.
            m_LineByKey.emplace(key, line);
            if (nameType == NAME_MAC && !line->m_MergeName.empty())
                m_LineByMac.emplace(line->m_MergeName, line);
            m_Lines.push_back(std::move(made));
        }
        line->m_CurrentIn += LineCounterValue(row->m_CurrentReceived, trafficType);
        line->m_CurrentOut += LineCounterValue(row->m_CurrentSent, trafficType);
        line->m_TotalIn += LineCounterValue(row->m_TotalReceived, trafficType);
        line->m_TotalOut += LineCounterValue(row->m_TotalSent, trafficType);
        // A shared line shows the latest time among its rows.
        line->m_LastIn = std::max(line->m_LastIn, row->m_LastReceived);
        line->m_LastOut = std::max(line->m_LastOut, row->m_LastSent);
        if (line->m_Row == nullptr)
            line->m_Row = row;
        line->m_Matched = true;
    }

    for (const std::unique_ptr<ConvLine>& line : m_Lines)
        if (line->m_Matched)
            Plot(line->m_CurrentIn, line->m_CurrentOut, line->m_TotalIn, line->m_TotalOut, options.m_TrafficView,
                 line->m_PlottedCurrent, line->m_PlottedTotal);
    return pass;
}
