// DataLogFields: the log files, fields and lines shared by the device and
// network data logs.
#include "displays/DataLogFields.h"

#include <charconv>
#include <system_error>

#include "capture/decode/ProtocolTable.h"
#include "capture/hosts/HostAddress.h"
#include "displays/CConvData.h"
#include "displays/ProtocolValues.h"
#include "events/CLogBaseFile.h"
#include "events/LogDoc.h"
#include "foundation/CleanNetworkName.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "monitor/MonitorDataStatistic.h"
#include "platform/DateTime.h"
#include "resources/StringTable.h"

namespace data_log {

// Formats and writes the summary, conversation and protocol logs as comma-separated text.
// OpenLogSet must succeed first: it names the files, opens them for one shared day and writes
// missing headers. Each line then starts with the text of LineStart, followed by numbers that pass
// through FormatNumbers and AppendFixed and names that pass through CleanLogField. The two table
// writers log rows with current traffic and close the file after the last line.
std::string CleanFileNamePart(const std::string& name)
{
    std::string out = name;
    // The cast keeps bytes of 0x80 and above, such as those of UTF-8 letters, from counting as
    // negative and so as control characters. "a/b" becomes "a_b".
    for (char& c : out)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return out;
}

void AppendFixed(std::string& out, double value, int decimals)
{
    // Room for the largest double written out whole with its decimals.
    char buffer[400];
    // to_chars is printf's "%.*f" in the C locale, whatever locale the
    // process runs in: other programs read these files.
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the end comes from result.ptr. If the text does not
    // fit the buffer, nothing is appended.
    if (result.ec == std::errc())
        out.append(buffer, result.ptr);
}

std::string FormatNumbers(double a, double b, double c, int lastDecimals)
{
    // 1500, 12 and 3.456 with two last decimals give "1500,12,3.46". The commas are added whatever
    // AppendFixed does, so later fields keep their columns.
    std::string text;
    AppendFixed(text, a, 0);
    text += ',';
    AppendFixed(text, b, 0);
    text += ',';
    AppendFixed(text, c, lastDecimals);
    return text;
}

std::string LineStart()
{
    return FormatLogDateTime(platform::OleDateTime::GetCurrentTime());
}

std::string FormatSummaryFields(const MonitorDataStatistic& sum, int interval, double capacity)
{
    const double octets = static_cast<double>(sum.GetOctets());
    const double octetsPerPeriod = capacity * interval;
    // With a capacity of 1000 and an interval of 60 the period holds 60000 octets, so 15000 octets
    // give 25.00. A zero capacity or interval takes the other branch, which also avoids a division
    // by zero. The result is not capped at 100.
    const double percent = octetsPerPeriod > 0.0 ? octets / octetsPerPeriod * 100.0 : sum.GetBandwidthUse() * 100.0;
    return FormatNumbers(octets, static_cast<double>(sum.GetPackets()), percent, 2);
}

std::string FormatConversationFields(const CConvData& row)
{
    // Address parts the host lacks stay empty, but their commas are still written, so each row has
    // four address fields and six numbers.
    std::string mac;
    std::string ip;
    std::string ipx;
    std::string dns;
    if (const HostAddress* host = row.GetHost()) {
        if (host->HasMac() && host->GetMac() != nullptr)
            mac = CleanNetworkName(host->GetMac()->GetName(0));
        if (host->HasIp() && host->GetIp() != nullptr) {
            ip = host->GetIp()->GetAddressText();
            dns = CleanNetworkName(host->GetIp()->GetName(0));
        }
        if (host->HasIpx() && host->GetIpx() != nullptr)
            ipx = CleanNetworkName(host->GetIpx()->GetName(0));
    }
    const auto numbers = [](const MonitorDataStatistic& statistic) {
        return FormatNumbers(static_cast<double>(statistic.GetOctets()), static_cast<double>(statistic.GetPackets()),
                             statistic.GetBandwidthUse() * 100.0, 0);
    };
    return CleanLogField(mac) + "," + CleanLogField(ip) + "," + CleanLogField(ipx) + "," + CleanLogField(dns) + "," +
           numbers(row.m_CurrentSent) + "," + numbers(row.m_CurrentReceived);
}

void WriteConversationLines(CLogBaseFile& file, const ConversationRowTable& rows)
{
    // Taken once, so the lines of one pass carry the same time.
    const std::string now = LineStart();
    for (std::size_t i = 0; i < rows.GetCount(); ++i) {
        const CConvData* row = rows.GetAt(i);
        // A station that only sent or only received is logged as well.
        if (row == nullptr || (row->m_CurrentSent.GetOctets() == 0 && row->m_CurrentReceived.GetOctets() == 0))
            continue;
        file.WriteLine(now + FormatConversationFields(*row));
    }
    file.CloseAfterWrite();
}

void WriteProtocolLines(CLogBaseFile& file, const ProtocolValueTable& rows)
{
    const std::string now = LineStart();
    for (std::size_t index = 0; index < rows.GetSize(); ++index) {
        const PROT_VALUES* row = rows.GetAt(index);
        // Traffic in one direction only is logged as well.
        if (row == nullptr || (row->m_FirstCurrent.GetOctets() == 0 && row->m_SecondCurrent.GetOctets() == 0))
            continue;
        // Added up in a copy, so the table's own sent and received values stay as they are.
        MonitorDataStatistic sum = row->m_SecondCurrent;
        sum.Add(row->m_FirstCurrent);
        std::string name;
        // The row's position in the table is also the number its name is looked up by.
        GetProtocolTableName(static_cast<int>(index), name);
        file.WriteLine(now + CleanLogField(name) + "," +
                       FormatNumbers(static_cast<double>(sum.GetOctets()), static_cast<double>(sum.GetPackets()),
                                     sum.GetBandwidthUse() * 100.0, 2));
    }
    file.CloseAfterWrite();
}

CLogBaseFile::FailureHandler ReportFailureAsSystemEvent(LogDoc* log, unsigned objectWord,
                                                        const std::string& objectName)
{
    if (log == nullptr)
        return {};
    // The object text is built now and stored in the handler, which needs no document later. The
    // log is held as a plain pointer and must outlive the handler.
    return [log, object = LoadResourceString(objectWord) + " " + objectName](const std::string& path,
                                                                             const std::string& reason) {
        log->PostSystemEvent(LogDoc::kStringLogLineNotWritten, LogDoc::LogLineNotWrittenText(path, object, reason));
    };
}

bool OpenLogSet(const std::string& folder, const std::string& objectName, const LogSet& set)
{
    if (!PrepareLogFolder(folder))
        return false;
    const std::string name = CleanFileNamePart(objectName);
    // One day for the three files, taken once: a set started just before
    // midnight is not split over two days.
    const platform::OleDateTime today = platform::OleDateTime::GetCurrentTime();
    for (std::size_t i = 0; i < set.files.size(); ++i) {
        // A failure here leaves files opened earlier in the loop open; the caller disposes of
        // them.
        if (set.files[i] == nullptr)
            return false;
        set.files[i]->SetFailureHandler(set.onFailure);
        if (!set.files[i]->OpenDaily(folder + "/" + set.prefixes[i] + name, today))
            return false;
    }
    // Headers wait until all the files are open, so a set that fails to open gets no new headers.
    for (std::size_t i = 0; i < set.files.size(); ++i) {
        set.files[i]->WriteHeaderIfEmpty(set.headers[i]);
        set.files[i]->CloseAfterWrite();
    }
    return true;
}

} // namespace data_log
