// DataLogFields: what the device and network data logs have in common: the
// log files of one object in the database's log folder, and the fields and
// lines of their summary, conversation and protocol logs.
//
// User-interface thread only.
#pragma once

#include <array>
#include <string>

#include "events/CLogBaseFile.h"

class CConvData;
class LogDoc;
class ConversationRowTable;
class MonitorDataStatistic;
class ProtocolValueTable;

namespace data_log {

// A configured name as part of a file name: path separators and control
// characters become "_", so the file stays in its folder.
std::string CleanFileNamePart(const std::string& name);

// `value` with `decimals` places after a decimal point ("%.*f"), appended
// to `out`. Always a point: the C locale's numbers, whatever the user's
// locale, as the files are read by other programs.
void AppendFixed(std::string& out, double value, int decimals);

// Three comma-separated numbers: `a` and `b` whole ("%.f"), `c` with
// `lastDecimals` places, in the C locale.
std::string FormatNumbers(double a, double b, double c, int lastDecimals);

// The date and time fields of a line written now, with their commas.
std::string LineStart();

// The summary of one period: octets "%.f", packets "%.f" and the share of
// the bandwidth "%.2f": the octets against `capacity` (octets a second)
// over `interval` seconds when a capacity is given, else the statistic's
// own bandwidth use.
std::string FormatSummaryFields(const MonitorDataStatistic& sum, int interval, double capacity);

// Host MAC, IP, IPX and DNS (each cleaned for a spreadsheet), then octets,
// packets and bandwidth use of the row's current sent and received traffic.
std::string FormatConversationFields(const CConvData& row);

// One line per row that sent or received in the last period, then the file
// is closed until the next write.
void WriteConversationLines(CLogBaseFile& file, const ConversationRowTable& rows);

// One line per protocol with traffic in either direction in the last
// period (name, then the octets, packets and bandwidth use of both
// directions together), then the file is closed until the next write.
void WriteProtocolLines(CLogBaseFile& file, const ProtocolValueTable& rows);

// The three logs of one object: base names (prefix + object name), the
// header each gets while it is empty, and what each file's first failed
// write is said to (none: nothing is said).
struct LogSet {
    std::array<CLogBaseFile*, 3> files;
    std::array<const char*, 3> prefixes;
    std::array<std::string, 3> headers;
    CLogBaseFile::FailureHandler onFailure = {};
};

// A failure handler that posts system event 3289 to the event log (which
// outlives the documents whose files it is handed to), naming the file,
// the object (string `objectWord`, "Device" or "Network", and the name) and
// the reason. Posted, not added: the event log writes a file of its own,
// which is not touched from inside another file's write. Nothing is said
// without an event log.
CLogBaseFile::FailureHandler ReportFailureAsSystemEvent(LogDoc* log, unsigned objectWord,
                                                        const std::string& objectName);

// Prepares `folder` and opens the set's files in it for today, named after
// `objectName`, all with the same day: a file keeps that day for as long as
// it is written. Empty files get their headers; every file is closed until
// its first line. False when the folder or any file cannot be used.
bool OpenLogSet(const std::string& folder, const std::string& objectName, const LogSet& set);

} // namespace data_log
