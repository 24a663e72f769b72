// korvane-cfgdump FILE: prints the system settings, the networks, the
// devices, the classes, the reports, the log groups (each followed by its
// levels) and the events of a configuration as "name=value" lines, one block
// per record.
// korvane-cfgdump --create FILE: makes a new configuration database.
// korvane-cfgdump --tree FILE: loads the configuration as the program does
// and prints the explorer tree it shows: the Network, Device and Log roots
// with the networks, the classes and their devices (devices without a class
// under Device) and the log groups. What the load reports (a class defined
// twice, an unknown class) goes to standard error.
// Texts are printed on one line each: backslashes, line breaks and other
// control characters are escaped ("\\", "\n", "\xHH").
// Passwords are shown only as "(set)" or "(none)". A file that cannot be
// opened gives the store's error text on standard error and exit status 1.
// A configuration archive is converted to a database first (kept as
// FILE.bak); when networks of it had to be left out, standard error says
// which (the exit status stays 0: the database is printed as converted).
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "config/CConfig.h"
#include "config/CWardlineSystemDoc.h"
#include "config/MemoryApplicationState.h"
#include "config/MemoryExplorerTree.h"

namespace {

// A text of a record on one line: a backslash is written "\\", a line
// break "\n", a carriage return "\r" and any other control character
// "\xHH", so that no stored text can end its line early and pass itself
// off as further lines or blocks.
std::string Value(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters. As unsigned values they do not, so UTF-8 text such as "Büro" comes
        // out unchanged.
        const auto byte = static_cast<unsigned char>(c);
        // Doubling the backslash keeps the escapes unambiguous: a stored backslash followed by the
        // letter n prints as "\\n", a stored line break as "\n".
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            // The escape takes four characters and the terminator, for example "\x1B" for byte 27.
            // A tab does not come here and is printed as it is.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Numbers are written as they are.
template <class Number>
    requires std::is_arithmetic_v<Number>
Number Value(Number number)
{
    // Lets the print functions wrap text and number fields alike in Value, and overload resolution
    // picks the right one. A bool passed here would print as 1 or 0; Flag writes the words.
    return number;
}

std::string Flag(bool value)
{
    return value ? "true" : "false";
}

// Writes a date both as calendar time and as the stored number of days since 1899-12-30, so that a
// rounded or odd value can still be recognised. For example, 0.34375 gives "1899-12-30 08:15:00
// (0.343750)".
std::string Date(const platform::OleDateTime& date)
{
    // The two states without a calendar form are dealt with first, so Format is not reached with
    // them. An invalid date still shows its number.
    switch (date.GetStatus()) {
    case platform::DateTimeStatus::null:
        return "null";
    case platform::DateTimeStatus::invalid:
        return "invalid (" + std::to_string(date.GetDate()) + ")";
    default:
        break;
    }
    char days[64];
    // Six decimals of a day are steps of about 0.09 seconds, finer than the whole seconds Format
    // is asked for.
    std::snprintf(days, sizeof days, "%.6f", date.GetDate());
    return date.Format("%Y-%m-%d %H:%M:%S") + " (" + days + ")";
}

// Tells only whether something is stored. Not even the protected form is printed, so a password
// field has to go through here and not through Value.
std::string Secret(const std::string& protectedForm)
{
    return protectedForm.empty() ? "(none)" : "(set)";
}

// This block comes first and has no blank line before it; the blocks of the other print functions
// begin with one. The names before the equals signs are what the tests and other readers of the
// output search for, so changing one changes the format.
void PrintSettings(const CCfgWardline& s)
{
    std::cout << "[CFGWARDLINE]\n"
              << "DBVersion=" << Value(s.GetDBVersion()) << "\n"
              << "PasswordProtected=" << Flag(s.IsPasswordProtected()) << "\n"
              << "ConfigPassword=" << Secret(s.GetConfigPassword()) << "\n"
              << "CreateLocalDevices=" << Flag(s.IsCreateLocalDevices()) << "\n"
              << "DataMonitorDisabled=" << Flag(s.IsDataMonitorDisabled()) << "\n"
              << "ResetTotalsTime=" << Date(s.GetResetTotalsTimeStored()) << "\n"
              << "AssignNewDevices=" << Flag(s.IsAssignNewDevices()) << "\n"
              << "NewDeviceClass=" << Value(s.GetNewDeviceClass()) << "\n"
              << "RoutingErrorEvents=" << Flag(s.IsRoutingErrorEvents()) << "\n"
              << "UseDefaultLogGroupLevel=" << Flag(s.IsUseDefaultLogGroupLevel()) << "\n"
              << "EventClearMinutes=" << Value(s.GetEventClearMinutes()) << "\n"
              << "SaveEventStatus=" << Flag(s.IsSaveEventStatus()) << "\n"
              << "EventStatusEntries=" << Value(s.GetEventStatusEntries()) << "\n"
              << "EventMonitorDisabled=" << Flag(s.IsEventMonitorDisabled()) << "\n"
              << "DefaultLogGroup=" << Value(s.GetDefaultLogGroup()) << "\n"
              << "DefaultLogLevel=" << Value(s.GetDefaultLogLevel()) << "\n"
              << "ActiveTestingDisabled=" << Flag(s.IsActiveTestingDisabled()) << "\n"
              << "MessagingUserName=" << Value(s.GetMessagingUserName()) << "\n"
              << "MessagingPassword=" << Secret(s.GetMessagingPasswordProtected()) << "\n"
              << "UseDefaultMessagingLogon=" << Flag(s.IsUseDefaultMessagingLogon()) << "\n"
              << "CsvLoggingEnabled=" << Flag(s.IsCsvLoggingEnabled()) << "\n"
              << "CsvLoggingFrequency=" << Value(s.GetCsvLoggingFrequency()) << "\n"
              << "Column23Flag=" << Flag(s.IsColumn23Flag()) << "\n"
              << "Column24Flag=" << Flag(s.IsColumn24Flag()) << "\n"
              << "Column25Flag=" << Flag(s.IsColumn25Flag()) << "\n"
              << "PacketCaptureEnabled=" << Flag(s.IsPacketCaptureEnabled()) << "\n"
              << "CaptureFileFormat=" << Value(s.GetCaptureFileFormat()) << "\n"
              << "FixedLengthCaptureFile=" << Flag(s.IsFixedLengthCaptureFile()) << "\n"
              << "CaptureFileSize=" << Value(s.GetCaptureFileSize()) << "\n"
              << "MaxPacketSize=" << Value(s.GetMaxPacketSize()) << "\n"
              << "SmtpServer=" << Value(s.GetSmtpServer()) << "\n"
              << "SmtpPort=" << Value(s.GetSmtpPort()) << "\n"
              << "SmtpSender=" << Value(s.GetSmtpSender()) << "\n"
              << "SmtpTlsMode=" << Value(s.GetSmtpTlsMode()) << "\n";
}

// Report words are printed in hex because they are read as 32-bit patterns, the date through Date
// and the texts through Value.
void PrintNetwork(const CCfgNet& n)
{
    std::cout << "\n[CFGNETWORK]\n"
              << "Name=" << Value(n.GetName()) << "\n"
              << "Description=" << Value(n.GetDescription()) << "\n"
              << "AdapterAddress=" << Value(n.GetAdapterAddress()) << "\n"
              << "Column4Flag=" << Flag(n.IsColumn4Flag()) << "\n"
              << "Column5Date=" << Date(n.GetColumn5Date()) << "\n"
              << "Column6Flag=" << Flag(n.IsColumn6Flag()) << "\n"
              << "Column7Text=" << Value(n.GetColumn7Text()) << "\n";
    // The loop takes its bound from the record class, so the numbered lines follow
    // kReportWordCount when it changes.
    for (int word = 0; word < CCfgNet::kReportWordCount; ++word) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", n.GetReportWord(word));
        std::cout << "ReportWord" << word << "=" << text << "\n";
    }
    std::cout << "Column12Flag=" << Flag(n.IsColumn12Flag()) << "\n"
              << "CaptureEnabled=" << Flag(n.IsCaptureEnabled()) << "\n";
}

// Pads to eight hex digits, so 5 becomes "0x00000005" and words line up and compare as text. The
// ten characters and the terminator fit the buffer.
std::string Word(std::uint32_t word)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", word);
    return text;
}

// Device names and descriptions come from stored text, so they pass through Value; a line break in
// a name would otherwise start a line that looks like a field.
void PrintDevice(const CCfgDevice& d)
{
    std::cout << "\n[CFGDEVICE]\n"
              << "Name=" << Value(d.GetName()) << "\n"
              << "Description=" << Value(d.GetDescription()) << "\n"
              << "ClassName=" << Value(d.GetDeviceClass()) << "\n"
              << "Column4Flag=" << Flag(d.IsColumn4Flag()) << "\n"
              << "DialUpDestination=" << Flag(d.IsDialUpDestination()) << "\n"
              << "AddressType=" << Value(d.GetAddressType()) << "\n"
              << "Address=" << Value(d.GetAddress()) << "\n"
              << "IconName=" << Value(d.GetIconName()) << "\n"
              << "ActiveTestEnabled=" << Flag(d.IsActiveTestEnabled()) << "\n"
              << "ActiveTestInterval=" << Date(d.GetActiveTestInterval()) << "\n";
    // The words are taken as unsigned, so a column stored as -2147483648 shows as 0x80000000.
    for (int word = 0; word < CCfgDevice::kReportWordCount; ++word)
        std::cout << "ReportWord" << word << "=" << Word(d.GetReportWord(word)) << "\n";
    std::cout << "CsvLogging=" << Flag(d.IsCsvLoggingEnabled()) << "\n"
              << "MaxBandwidth=" << Value(d.GetMaxBandwidth()) << "\n"
              << "IpConversationReporting=" << Flag(d.IsIpConversationReporting()) << "\n";
}

void PrintClass(const CCfgClass& k)
{
    std::cout << "\n[CFGCLASS]\n"
              << "Name=" << Value(k.GetName()) << "\n"
              << "Description=" << Value(k.GetDescription()) << "\n"
              << "IconName=" << Value(k.GetIconName()) << "\n"
              << "AccessTestEnabled=" << Flag(k.IsAccessTestEnabled()) << "\n"
              << "AccessTestSchedule=" << Date(k.GetAccessTestSchedule()) << "\n";
}

// The lines from ID to Content are expected by the tests as one unbroken text, so their order and
// spelling belong to the output format.
void PrintReport(CCfgReport& r)
{
    std::cout << "\n[CFGREPORT]\n"
              << "ID=" << Value(r.GetId()) << "\n"
              << "Name=" << Value(r.GetName()) << "\n"
              << "DayIndex=" << Value(r.GetDayIndex()) << "\n"
              << "ScheduleTime=" << Date(r.GetScheduleTime()) << "\n"
              << "FrequencyUnit=" << Value(r.GetFrequencyUnit()) << "\n"
              << "Frequency=" << Value(r.GetFrequency()) << "\n"
              << "PrintToPrinter=" << Flag(r.IsPrintToPrinter()) << "\n"
              << "PrintToFile=" << Flag(r.IsPrintToFile()) << "\n"
              << "SendEmail=" << Flag(r.IsSendEmail()) << "\n"
              << "EmailAddress=" << Value(r.GetEmailAddress()) << "\n"
              << "Content=" << Value(r.GetContent()) << "\n";
}

void PrintLogGroup(const CCfgLogGroup& g)
{
    std::cout << "\n[CFGLOGGROUP]\n"
              << "Name=" << Value(g.GetName()) << "\n"
              << "Description=" << Value(g.GetDescription()) << "\n";
}

// A level names its group in its own block, so it can still be understood when it is printed after
// the groups because its group is not stored.
void PrintLogGroupLevel(const CCfgLogGroupLevel& l)
{
    std::cout << "\n[CFGLOGGROUP_LEVEL]\n"
              << "GroupName=" << Value(l.GetGroupName()) << "\n"
              << "LevelName=" << Value(l.GetLevelName()) << "\n"
              << "Description=" << Value(l.GetDescription()) << "\n"
              << "ReportViaEmail=" << Flag(l.IsReportViaEmail()) << "\n"
              << "EmailAddress=" << Value(l.GetEmailAddress()) << "\n"
              << "EmailText=" << Value(l.GetEmailText()) << "\n"
              << "ReportViaDialog=" << Flag(l.IsReportViaDialog()) << "\n"
              << "DialogMessage=" << Value(l.GetDialogMessage()) << "\n"
              << "DialogType=" << Value(l.GetDialogType()) << "\n"
              << "ReportViaMultimedia=" << Flag(l.IsReportViaMultimedia()) << "\n"
              << "MultimediaClip=" << Value(l.GetMultimediaClip()) << "\n"
              << "ReportViaProgram=" << Flag(l.IsReportViaProgram()) << "\n"
              << "ProgramName=" << Value(l.GetProgramName()) << "\n"
              << "ProgramParameters=" << Value(l.GetProgramParameters()) << "\n"
              << "AcknowledgeRequired=" << Flag(l.IsAcknowledgeRequired()) << "\n"
              << "AutoAcknowledgeMinutes=" << Value(l.GetAutoAcknowledgeMinutes()) << "\n"
              << "TimedOptionEnabled=" << Flag(l.IsTimedOptionEnabled()) << "\n"
              << "TimedOptionMinutes=" << Value(l.GetTimedOptionMinutes()) << "\n"
              << "ResetEnabled=" << Flag(l.IsResetEnabled()) << "\n"
              << "ResetMinutes=" << Value(l.GetResetMinutes()) << "\n";
}

// Each group with its levels in stored order; then the levels that name no
// stored group, so that nothing in the tables goes unseen.
void PrintLogGroups(const std::vector<std::unique_ptr<CCfgLogGroup>>& groups,
                    const std::vector<std::unique_ptr<CCfgLogGroupLevel>>& levels)
{
    // Collects the names of the groups printed, so that the second pass can tell which levels have
    // not been shown.
    std::set<std::string> names;
    for (const auto& group : groups) {
        PrintLogGroup(*group);
        names.insert(group->GetName());
        // Walking the whole list for each group keeps the levels in stored order even when those
        // of different groups are mixed. With levels stored as Ops, Lab, Ops, the first and third
        // follow Ops and the second follows Lab.
        for (const auto& level : levels) {
            if (level->GetGroupName() == group->GetName())
                PrintLogGroupLevel(*level);
        }
    }
    // When no group could be loaded, the set is empty and each level is printed here.
    for (const auto& level : levels) {
        if (names.count(level->GetGroupName()) == 0)
            PrintLogGroupLevel(*level);
    }
}

// Prints the fields shared by class, device and network events. The table name and the owner come
// in separately, since they are what differs between the three kinds.
void PrintEvent(const char* table, const std::string& owner, const CCfgEvent& e)
{
    std::cout << "\n[" << table << "]\n"
              << "Owner=" << Value(owner) << "\n"
              << "Kind=" << Value(e.GetKind()) << "\n"
              << "PrimaryGroup=" << Value(e.GetPrimaryGroup()) << "\n"
              << "PrimaryLevel=" << Value(e.GetPrimaryLevel()) << "\n"
              << "SecondaryGroup=" << Value(e.GetSecondaryGroup()) << "\n"
              << "SecondaryLevel=" << Value(e.GetSecondaryLevel()) << "\n"
              << "SampleTime=" << Date(e.GetSampleTime()) << "\n"
              << "Measure=" << Value(e.GetMeasure()) << "\n"
              << "Frequency=" << Date(e.GetFrequency()) << "\n"
              << "Threshold=" << Value(e.GetThreshold()) << "\n"
              << "Count=" << Value(e.GetCount()) << "\n"
              << "FilterOption=" << Value(e.GetFilterOption()) << "\n"
              << "Direction=" << Value(e.GetDirection()) << "\n"
              << "StatusUpdate=" << Value(e.GetStatusUpdate()) << "\n"
              << "SpareValue15=" << Value(e.GetSpareValue15()) << "\n"
              << "CompareTime=" << Date(e.GetCompareTime()) << "\n"
              << "UtilizationBasis=" << Value(e.GetUtilizationBasis()) << "\n"
              << "SpareValue18=" << Value(e.GetSpareValue18()) << "\n"
              << "BaselineMode=" << Value(e.GetBaselineMode()) << "\n"
              << "BaselineTime=" << Date(e.GetBaselineTime()) << "\n"
              << "Message=" << Value(e.GetMessageText()) << "\n"
              << "ResetWhenNormal=" << Flag(e.IsResetWhenNormal()) << "\n";
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", e.GetFilterMask(word));
        std::cout << "FilterWord" << word << "=" << text << "\n";
    }
}

// Loads one event table and prints its records; false when the load failed
// (the records read before are printed).
template <class Event>
bool PrintEvents(CConfig& config, bool (CConfig::*load)(std::vector<std::unique_ptr<Event>>&), const char* table)
{
    std::vector<std::unique_ptr<Event>> events;
    // The load function comes in as a pointer to a CConfig member, so one template serves the
    // three tables and the compiler derives Event from the argument. The result is kept until the
    // records read so far are printed.
    const bool loaded = (config.*load)(events);
    for (const auto& event : events)
        PrintEvent(table, event->GetOwnerName(), *event);
    return loaded;
}

// Returns the status as well as printing the text, so main can end with it directly. It is 2,
// where a file that fails gives 1.
int Usage()
{
    std::cerr << "usage: korvane-cfgdump FILE\n       korvane-cfgdump --create FILE\n"
                 "       korvane-cfgdump --tree FILE\n";
    return 2;
}

// The user interface as the tool stands in for it: messages go to standard
// error, windows, bars and event registration do nothing.
class ToolMessages : public MessageBoxes {
public:
    // Messages can quote names from the configuration, so they are escaped like records and stay
    // on one line each. The prefix is the one main uses for its own errors.
    void ShowMessage(const std::string& text) override { std::cerr << "korvane-cfgdump: " << Value(text) << "\n"; }
};

// Loading for display opens no windows, so the requests are accepted and dropped.
class NoViews : public ViewAdministration {
public:
    void OpenDeviceConfiguration(ExplorerInfo&) override {}
    void OpenNetworkConfiguration(ExplorerInfo&) override {}
    void OpenLogGroupConfiguration(ExplorerInfo&) override {}
    void CloseLogWindows(ExplorerInfo&) override {}
};

class NoShortcuts : public ShortcutBars {
public:
    void RemoveItemsOf(const ExplorerInfo&) override {}
    void ReplaceItemInfo(const ExplorerInfo&, ExplorerInfo&) override {}
};

// Events read along with the configuration are not registered anywhere, so --tree starts no
// monitoring.
class NoEventRegistration : public EventRegistration {
public:
    void RegisterEvent(EventInfo&) override {}
    void UnregisterEvent(EventInfo&) override {}
};

class NoLogTabs : public LogTabs {
public:
    void ResetLogTabs() override {}
};

// The tree as MemoryExplorerTree::Text writes it (two blanks of indent per
// level), each item's text escaped as a record's texts are.
void PrintTreeNodes(const MemoryExplorerTree& tree, ExplorerTreeItem parent, std::size_t depth)
{
    // Called first with kNoTreeItem, which gives the roots at depth 0. Each level adds two blanks,
    // so a device under a class, at depth 2, is indented by four. A node without children ends the
    // recursion.
    for (const MemoryExplorerTree::Node* node : tree.Children(parent)) {
        std::cout << std::string(depth * 2, ' ') << Value(node->text) << "\n";
        PrintTreeNodes(tree, node->id, depth + 1);
    }
}

// Loads the file through the system document and not through CConfig directly, so the tree is
// built by the document's own rules. The document fills the tree by way of the services and
// nothing is printed until the load has succeeded.
int PrintTree(const std::string& file)
{
    // These objects are declared before the document and so destroyed after it; the pointers in
    // services must stay valid for as long as the document may use them.
    MemoryApplicationState application;
    MemoryExplorerTree tree;
    ToolMessages messages;
    NoViews views;
    NoShortcuts shortcuts;
    NoEventRegistration events;
    NoLogTabs logTabs;
    SystemDocServices services;
    services.application = &application;
    services.explorer = &tree;
    services.messages = &messages;
    services.views = &views;
    services.shortcuts = &shortcuts;
    services.events = &events;
    services.logTabs = &logTabs;

    const std::filesystem::path path(file);
    // The document takes folder and file name separately, and a path such as "configs/" has no
    // name to give. It is answered here, with the path as the user typed it.
    if (!path.has_filename()) {
        std::cerr << "korvane-cfgdump: " << file << ": names a folder, not a configuration database file\n";
        return 1;
    }
    CWardlineSystemDoc document(services);
    // For a bare name such as "site.kvt" the folder part is an empty string; for "data/site.kvt"
    // it is "data".
    document.SetDatabasePath(path.parent_path().string());
    document.SetDatabaseName(path.filename().string());
    // Nothing is added here on failure, because the load's messages reach standard error through
    // ToolMessages.
    if (!document.LoadConfiguration())
        return 1;
    PrintTreeNodes(tree, kNoTreeItem, 0);
    return 0;
}

} // namespace

// Sorts out the three forms of the call, then prints the record kinds one after the other. For
// each kind the records delivered are printed first and the result is checked after, so a bad row
// costs what follows it but not what came before.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--create") {
        std::string error;
        // An existing file is refused and left as it is, so --create cannot be used to reset a
        // configuration.
        if (!CConfig::CreateDatabaseFile(args[1], error)) {
            std::cerr << "korvane-cfgdump: " << args[1] << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == "--tree" && !args[1].empty())
        return PrintTree(args[1]);
    // An argument that begins with a dash is taken for an option, so a file with such a name has
    // to be given as "./-name". "--tree" with an empty path also ends here, as it leaves two
    // arguments.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return Usage();

    CConfig config;
    const bool opened = config.Open(std::filesystem::path(args[0]));
    // The notice is looked at before the result because it can accompany a successful open: an
    // archive converted without one of its networks is reported here and then printed with status
    // 0.
    if (const std::string notice = config.GetNoticeText(); !notice.empty())
        std::cerr << "korvane-cfgdump: " << args[0] << ": " << Value(notice) << "\n";
    if (!opened) {
        std::cerr << "korvane-cfgdump: " << args[0] << ": " << config.GetErrorText() << "\n";
        return 1;
    }
    auto settings = config.LoadSystemSettings();
    // A file can open and still have no settings row, in which case the pointer is null and
    // nothing is printed.
    if (!settings) {
        std::cerr << "korvane-cfgdump: " << args[0] << ": " << config.GetErrorText() << "\n";
        return 1;
    }
    PrintSettings(*settings);
    std::vector<std::unique_ptr<CCfgNet>> networks;
    // Kept in a variable so that the networks read before a bad row are printed before the error
    // is reported.
    const bool loaded = config.LoadNetworks(networks);
    for (const auto& network : networks)
        PrintNetwork(*network);
    if (!loaded) {
        std::cerr << "korvane-cfgdump: " << args[0] << ": " << config.GetErrorText() << "\n";
        return 1;
    }
    std::vector<std::unique_ptr<CCfgDevice>> devices;
    // Reached only when the networks loaded completely; after a failure main returns, so later
    // kinds are missing from the output.
    const bool devicesLoaded = config.LoadDevices(devices);
    for (const auto& device : devices)
        PrintDevice(*device);
    if (!devicesLoaded) {
        std::cerr << "korvane-cfgdump: " << args[0] << ": " << config.GetErrorText() << "\n";
        return 1;
    }
    std::vector<std::unique_ptr<CCfgClass>> classes;
    const bool classesLoaded = config.LoadClasses(classes);
    for (const auto& deviceClass : classes)
        PrintClass(*deviceClass);
    if (!classesLoaded) {
        std::cerr << "korvane-cfgdump: " << args[0] << ": " << config.GetErrorText() << "\n";
        return 1;
    }
    std::vector<std::unique_ptr<CCfgReport>> reports;
    const bool reportsLoaded = config.LoadReports(reports);
    for (const auto& report : reports)
        PrintReport(*report);
    if (!reportsLoaded) {
        std::cerr << "korvane-cfgdump: " << args[0] << ": " << config.GetErrorText() << "\n";
        return 1;
    }
    std::vector<std::unique_ptr<CCfgLogGroup>> groups;
    std::vector<std::unique_ptr<CCfgLogGroupLevel>> levels;
    const bool groupsLoaded = config.LoadLogGroups(groups);
    // When the groups fail, the levels are not loaded, so no further load comes between the
    // failure and GetErrorText. The groups read so far are still printed, with an empty list of
    // levels.
    const bool levelsLoaded = groupsLoaded && config.LoadLogGroupLevels(levels);
    PrintLogGroups(groups, levels);
    if (!levelsLoaded) {
        std::cerr << "korvane-cfgdump: " << args[0] << ": " << config.GetErrorText() << "\n";
        return 1;
    }
    // The || stops at the first table that fails, so the error text below belongs to that table
    // and later tables are not printed. The order class, device, network is part of the output
    // format.
    if (!PrintEvents(config, &CConfig::LoadClassEvents, "CFGCLASSEVENT") ||
        !PrintEvents(config, &CConfig::LoadDeviceEvents, "CFGDEVICEEVENT") ||
        !PrintEvents(config, &CConfig::LoadNetworkEvents, "CFGNETWORKEVENT")) {
        std::cerr << "korvane-cfgdump: " << args[0] << ": " << config.GetErrorText() << "\n";
        return 1;
    }
    return 0;
}
