// ReportDoc: an item's section of text, and the report's delivery to a
// file and by mail.
#include "displays/ReportDoc.h"

#include <charconv>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture/decode/ProtocolTable.h"
#include "capture/hosts/HostAddress.h"
#include "config/CCfgDevice.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/DataLogFields.h"
#include "displays/DisplayStrings.h"
#include "displays/DisplayHost.h"
#include "displays/ReportHost.h"
#include "events/CTextPrint.h"
#include "foundation/CleanNetworkName.h"
#include "resources/StringTable.h"

namespace {

// String table ids. The first gives the format of an active test's time; the second is the line
// that closes each section, and a report without items.
constexpr unsigned kStringTimeFormat = 267;
constexpr unsigned kStringFooter = 275;

// printf's "%.9g" in the C locale, whatever locale the process runs in.
std::string FormatG9(double value)
{
    // Nine significant digits take at most 16 characters, as in -1.23456789e-100, so the buffer
    // can't run out and the result's error code needs no look.
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    // to_chars writes no terminating zero; its end pointer alone tells where the text stops.
    return std::string(buffer, result.ptr);
}

// "%9.9g": the same, right-aligned in nine characters.
std::string FormatG9Wide(double value)
{
    std::string text = FormatG9(value);
    // Pads on the left only and cuts nothing: "1500" gets five blanks, while 1234567890 becomes
    // "1.23456789e+09", 14 characters, and stays whole.
    if (text.size() < 9)
        text.insert(0, 9 - text.size(), ' ');
    return text;
}

// "%.2f%%".
std::string FormatPercent(double value)
{
    // Fixed notation writes out every digit before the point. The largest double has 309 of them,
    // so with sign, point and two decimals 313 characters are needed.
    char buffer[400];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr) + "%";
}

// A type without a case reads as "Undefined", so a new address type needs its line here to be
// named in the reports.
const char* AddressTypeText(int type)
{
    switch (type) {
    case CCfgDevice::kAddressMac: return "MAC";
    case CCfgDevice::kAddressIp: return "IP";
    case CCfgDevice::kAddressDomain: return "Domain";
    case CCfgDevice::kAddressIpx: return "IPX";
    case CCfgDevice::kAddressNetBeui: return "NetBEUI";
    default: return "Undefined";
    }
}

const char* StatusText(int displayState)
{
    switch (displayState) {
    case ExplorerInfo::kStatusHasEvents: return "??";
    case ExplorerInfo::kStatusOk: return "OK";
    case ExplorerInfo::kStatusWarning: return "Warning";
    case ExplorerInfo::kStatusFault: return "Fault";
    default: return "Undefined";
    }
}

// The codes are those of ExplorerInfo::GetActiveTestResult. WriteIdentity also relies on 2 and 3
// being the results that have a time to show.
const char* ActiveTestText(int result)
{
    switch (result) {
    case 0: return "Invalid";
    case 1: return "Not scheduled";
    case 2: return "OK";
    case 3: return "Failed";
    case 4: return "No result";
    default: return "????";
    }
}

// One label and its value make a line only while the print is set to two columns, as WriteSection
// does before WriteIdentity.
void AddRow(CTextPrint& print, const std::string& label, const std::string& value)
{
    print.AddColumn(label);
    print.AddColumn(value);
}

} // namespace

// ---- Sections ----------------------------------------------------------------------------------

std::string ReportDoc::ReportFileName(const std::string& reportName, const platform::OleDateTime& local)
{
    return data_log::CleanFileNamePart(reportName) + local.Format(" %d%B%Y %H%M") + ".txt";
}

// Reads the summary, host and protocol tables the current item's replies have filled, so it must
// run before CancelItemRequests empties them, and while m_Run is set. After a timeout the tables
// hold only what arrived.
void ReportDoc::WriteSection(ExplorerInfo& item)
{
    const CCfgReport& report = *m_Run->report;
    CTextPrint print;
    // A manual run, or one whose report prints, prints each section as one
    // job; the text is kept either way.
    print.OpenOutput(!m_Run->manual && !report.IsPrintToPrinter());
    print.SetColumns(2);
    print.PrintTitle(TitleText());
    WriteIdentity(print, item);
    // Without a summary reply there is no row, and WriteIntervalTable reads row 0 unchecked. The
    // host and protocol tables need no such test: empty, they print just their headers.
    if (!m_SummaryRows.IsEmpty())
        WriteIntervalTable(print, item.GetDevice() != nullptr);
    print.BlankLines(2);
    WriteHostTable(print);
    WriteProtocolTable(print);
    // The protocol table leaves three columns set; the footer is one line of its own.
    print.SetColumns(1);
    print.AddColumn(LoadResourceString(kStringFooter));
    print.BlankLines(2);
    // Sections are appended in the order the items are reported. The sum of them is what
    // DeliverReport stores and mails.
    m_ReportText += print.GetText();
    print.CloseOutput();
}

std::string ReportDoc::TitleText() const
{
    // The clock is read at each call, so the sections of a long run can carry different times.
    return m_Run->report->GetName() + " -" + Now().GetOleDate().Format("  %B %d %Y, %H:%M ");
}

void ReportDoc::WriteTitleAndFooter()
{
    CTextPrint print;
    // True is the value with which WriteSection keeps the text without printing, so a report
    // without items makes no print job, not even in a manual run.
    print.OpenOutput(true);
    print.SetColumns(1);
    print.PrintTitle(TitleText());
    print.AddColumn(LoadResourceString(kStringFooter));
    print.BlankLines(2);
    m_ReportText += print.GetText();
}

// An item that is neither device nor network gets no identity lines, but still its status and
// event counts.
void ReportDoc::WriteIdentity(CTextPrint& print, ExplorerInfo& item)
{
    if (const CCfgDevice* device = item.GetDevice()) {
        AddRow(print, "Device Name:", device->GetName());
        AddRow(print, "Description:", device->GetDescription());
        AddRow(print, "Class Name:", device->GetDeviceClass());
        AddRow(print, "Address:", device->GetAddress());
        AddRow(print, "Type:", AddressTypeText(device->GetAddressType()));
    } else if (const CCfgNet* network = item.GetNetwork()) {
        AddRow(print, "Network Interface:", network->GetName());
        AddRow(print, "Description:", network->GetDescription());
        AddRow(print, "Address:", network->GetAdapterAddress());
        AddRow(print, "Type:", "MAC");
    }
    AddRow(print, "Status:", StatusText(item.GetDisplayState()));
    print.BlankLines(1);
    AddRow(print, "# Events:", std::to_string(item.GetEventCount()));
    AddRow(print, "# Active:", std::to_string(item.GetActiveEventCount()));
    if (item.GetDevice() != nullptr) {
        int roundTrip = 0;
        platform::OleDateTime time;
        std::string text;
        // Fills its three arguments by reference; of these the section prints only the time.
        const int result = item.GetActiveTestResult(roundTrip, time, text);
        AddRow(print, "Active Test Response:", ActiveTestText(result));
        // Only an OK (2) or failed (3) test shows its time. For the other results the value stays
        // blank and the label remains, so each device's section has the same lines.
        AddRow(print, "Time:", result == 2 || result == 3 ? time.Format(LoadResourceString(kStringTimeFormat)) : "");
    }
}

// The caller makes sure that there is a row. A device gets separate lines for in, out and total; a
// network gets one line per measure. The print is left at four columns, so whatever follows sets
// its own number.
void ReportDoc::WriteIntervalTable(CTextPrint& print, bool device)
{
    const SummaryRow& row = *m_SummaryRows.GetAt(0);
    print.BlankLines(1);
    print.SetColumns(4);
    // The headings follow the slot order of SummaryRowList::GetSlot: 5 minutes is slot 0, 1 hour
    // slot 1, 8 hours slot 2.
    for (const char* header : {"Interval", "5 Min.", "1 Hour", "8 Hour"})
        print.AddColumn(header);
    print.BlankLines(1);
    std::string bandwidth = LoadResourceString(kStringBandwidth);
    if (!bandwidth.empty() && bandwidth.front() == ' ')
        bandwidth.erase(0, 1);
    // Writes a label and then one value per slot, which fills the four columns exactly. `value` is
    // called once for each slot.
    const auto line = [&](const std::string& label, auto value, bool number) {
        print.AddColumn(label);
        for (const SummaryIntervalValues& slot : row.m_Slots) {
            const std::string text = value(slot);
            if (number)
                print.AddNumberColumn(text);
            else
                print.AddColumn(text);
        }
    };
    const auto octets = [](const MonitorDataStatistic& s) { return static_cast<double>(s.GetOctets()); };
    const auto packets = [](const MonitorDataStatistic& s) { return static_cast<double>(s.GetPackets()); };
    // The slot already holds a percentage, not a fraction: a use of 0.125 is stored as 12.5 and
    // prints as "12.50%".
    const auto percent = [](const SummaryIntervalValues& slot) { return FormatPercent(slot.m_BandwidthPercent); };
    if (device) {
        // The unary plus turns both lambdas into plain function pointers of one type. Without it
        // the two tuples would differ in type and could not stand in one list.
        for (const auto& [in, out, measure] :
             {std::tuple{"Bytes In:", "Bytes Out:", +octets}, std::tuple{"Packets In:", "Packets Out:", +packets}}) {
            line(in, [&](const SummaryIntervalValues& slot) { return FormatG9(measure(slot.m_Received)); }, false);
            line(out, [&](const SummaryIntervalValues& slot) { return FormatG9(measure(slot.m_Sent)); }, false);
            line("Total",
                 [&](const SummaryIntervalValues& slot) { return FormatG9(measure(slot.m_Received) + measure(slot.m_Sent)); },
                 false);
            print.BlankLines(1);
        }
        line(bandwidth, percent, false);
    } else {
        // SummaryRowList::UpdateObjectSummary puts a network's whole count in m_Received and
        // leaves m_Sent alone, so the sum of the two is the total.
        line("Bytes",
             [&](const SummaryIntervalValues& slot) { return FormatG9(octets(slot.m_Received) + octets(slot.m_Sent)); },
             true);
        line("Packets",
             [&](const SummaryIntervalValues& slot) { return FormatG9(packets(slot.m_Received) + packets(slot.m_Sent)); },
             true);
        line(bandwidth, percent, true);
    }
}

void ReportDoc::WriteHostTable(CTextPrint& print)
{
    print.SetColumns(3);
    for (const char* header : {"Host", "Bytes", "Packets"})
        print.AddColumn(header);
    static constexpr int kOrder[3] = {HostAddress::OrderIp, HostAddress::OrderIpx, HostAddress::OrderMac};
    for (std::size_t i = 0; i < m_Hosts.m_Rows.GetCount(); ++i) {
        const CConvData* row = m_Hosts.m_Rows.GetAt(i);
        if (row == nullptr)
            continue;
        const HostAddress* host = row->GetHost();
        // Names learned from the network reach the text cleaned.
        print.AddColumn(host != nullptr ? CleanNetworkName(host->GetPreferredName(kOrder, true)) : std::string());
        // Adds into a copy, so the row's own totals stay as the replies left them. 800 octets sent
        // and 200 received print as 1000, right-aligned in nine characters.
        MonitorDataStatistic sum = row->m_TotalSent;
        sum.Add(row->m_TotalReceived);
        print.AddNumberColumn(FormatG9Wide(static_cast<double>(sum.GetOctets())));
        print.AddNumberColumn(FormatG9Wide(static_cast<double>(sum.GetPackets())));
    }
    print.BlankLines(2);
}

void ReportDoc::WriteProtocolTable(CTextPrint& print)
{
    print.SetColumns(3);
    for (const char* header : {"Protocol", "Bytes", "Packets"})
        print.AddColumn(header);
    const ProtocolValueTable& rows = m_Protocols.m_ProtocolRows;
    // The position in the table is the number GetProtocolTableName turns into a name, so unused
    // positions are skipped and the index is never renumbered.
    for (std::size_t index = 0; index < rows.GetSize(); ++index) {
        const PROT_VALUES* row = rows.GetAt(index);
        // A protocol the device only received is listed as well.
        if (row == nullptr || (!row->m_FirstFlag && !row->m_SecondFlag))
            continue;
        std::string name;
        GetProtocolTableName(static_cast<int>(index), name);
        MonitorDataStatistic sum = row->m_FirstTotal;
        sum.Add(row->m_SecondTotal);
        print.AddColumn(name);
        print.AddNumberColumn(FormatG9Wide(static_cast<double>(sum.GetOctets())));
        print.AddNumberColumn(FormatG9Wide(static_cast<double>(sum.GetPackets())));
    }
    print.BlankLines(2);
}

// ---- Delivery ------------------------------------------------------------------------------------

void ReportDoc::DeliverReport()
{
    // The two deliveries are independent: a file that can't be written raises an event and
    // returns, and the mail still goes out.
    if (m_Run->report->IsPrintToFile())
        WriteReportFile();
    if (m_Run->report->IsSendEmail())
        MailReport();
}

void ReportDoc::WriteReportFile()
{
    if (m_Host == nullptr)
        return;
    ReportHost* reports = ReportsHost();
    // Takes the error as an argument because not every failure leaves one in errno. Without a
    // report host the failure goes unreported.
    const auto failed = [&](const std::string& path, int error) {
        if (reports != nullptr)
            reports->RaiseSystemEvent(ReportHost::kStringReportNotWritten, path + ": " + std::strerror(error));
    };
    const std::filesystem::path folder =
        std::filesystem::path(m_Host->GetSystemDoc().GetDatabasePath()) / kReportFolder;
    struct stat status {};
    // stat follows links, so a link to a directory serves as the folder. Only a missing folder is
    // made, and mkdir makes one level: the database's folder must exist already.
    if (::stat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT || ::mkdir(folder.c_str(), 0777) != 0) {
            failed(folder.string(), errno);
            return;
        }
    } else if (!S_ISDIR(status.st_mode)) {
        // stat succeeded here and set no error, so the reason is given by hand.
        failed(folder.string(), ENOTDIR);
        return;
    }
    // The name is cleaned of separators, so the file is one of the folder's
    // own; a link put in its place is not followed.
    const std::filesystem::path file = folder / ReportFileName(m_Run->report->GetName(), Now().GetOleDate());
    // An existing file of that name, as from a run in the same minute, is emptied and written
    // anew. Mode 0666 is narrowed by the process's umask, and O_CLOEXEC keeps the descriptor out
    // of programs started meanwhile.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        failed(file.string(), errno);
        return;
    }
    const char* data = m_ReportText.data();
    std::size_t left = m_ReportText.size();
    int error = 0;
    // write may take less than it was given: 4096 of 10000 bytes leaves 5904 for the next round.
    // An empty text skips the loop and leaves an empty file.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // Some file systems report a failed write only on close. An earlier write error is kept, being
    // the first cause.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        failed(file.string(), error);
}

void ReportDoc::MailReport()
{
    // The result needs no check, since SendReportMail raises the event for a failure itself.
    if (ReportHost* reports = ReportsHost())
        reports->SendReportMail(m_Run->report->GetEmailAddress(), m_Run->report->GetName(), m_ReportText);
}
