// The configuration store on SQLite: opening and making databases, the
// system settings row and the network rows, each write in one transaction.
#include "config/CConfig.h"
#include "config/CConfigGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include "config/CCfgArchiveConversion.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "resources/ConfigSchema.h"
#include "resources/StringTable.h"

using config_store::DateFromColumn;
using config_store::DateToColumn;
using platform::db::Database;
using platform::db::DatabaseError;
using platform::db::Statement;
using platform::db::Transaction;

namespace {

// Statements: table and column names are fixed here; every value is a
// bound parameter.
constexpr const char* kWardlineColumns =
    "DBVersion, ConfigProtected, ConfigPassword, CreateLocalDevices, DataMonitorDisabled, ResetTotalsTime, "
    "AssignNewDevices, NewDeviceClass, RoutingErrorEvents, UseDefaultLogGroupLevel, EventClearMinutes, "
    "SaveEventStatus, EventStatusEntries, EventMonitorDisabled, DefaultLogGroup, DefaultLogLevel, "
    "ActiveTestingDisabled, MessagingUserName, MessagingPassword, UseDefaultMessagingLogon, CsvLoggingEnabled, "
    "CsvLoggingFrequency, SpareFlag23, SpareFlag24, SpareFlag25, PacketCaptureEnabled, CaptureFileFormat, "
    "FixedLengthCaptureFile, CaptureFileSize, MaxPacketSize, SmtpServer, SmtpPort, SmtpSender, SmtpTlsMode";
// Must equal the number of names in kWardlineColumns. Placeholders goes by this number while
// Assignments counts the names themselves, so a column added to the list alone makes the INSERT
// fail. BindWardline and LoadSystemSettings follow the same order by position and have to change
// with it.
constexpr int kWardlineColumnCount = 34;

// The settings columns that schema version 2 added, as a version-1 file
// gains them (the defaults of a new database).
constexpr const char* kMailColumnsAdded[][2] = {
    {"SmtpServer", "TEXT NOT NULL DEFAULT ''"},
    {"SmtpPort", "INTEGER NOT NULL DEFAULT 587"},
    {"SmtpSender", "TEXT NOT NULL DEFAULT ''"},
    {"SmtpTlsMode", "INTEGER NOT NULL DEFAULT 1"},
};

// Brings an older configuration database up to the current schema in one
// transaction: either every step is made or none.
void MigrateSchema(Database& database)
{
    // A database that never had its version set reads as 0, which SQLite gives by default.
    std::int64_t version = 0;
    {
        // The inner block ends this statement before the transaction below begins.
        Statement read = database.Prepare("PRAGMA user_version");
        if (read.Step())
            version = read.ReadInt64(0);
    }
    // A file with a newer schema version also passes here unchanged; only older ones are altered.
    if (version >= kConfigSchemaVersion)
        return;
    Transaction transaction(database);
    for (const auto& column : kMailColumnsAdded) {
        Statement has = database.Prepare("SELECT count(*) FROM pragma_table_info('CFGWARDLINE') WHERE name = ?1");
        has.BindText(1, column[0]);
        if (has.Step() && has.ReadInt64(0) == 0)
            database.Execute(std::string("ALTER TABLE CFGWARDLINE ADD COLUMN ") + column[0] + " " + column[1]);
    }
    // SQLite keeps user_version in the database file and rolls it back with the transaction, so
    // the number never claims columns that were not added. It is stamped with the current version
    // whatever the old one was, so a further schema version needs its own steps above this line.
    database.Execute("PRAGMA user_version = " + std::to_string(kConfigSchemaVersion));
    transaction.Commit();
}

// This order is shared by BindNetwork, ReadNetwork and both statements of SaveNetwork. The count
// below covers nine single columns and the four report words, so CCfgNet::kReportWordCount has to
// be 4.
constexpr const char* kNetworkColumns =
    "NETWORKNAME, Description, AdapterAddress, Column4Flag, Column5Date, Column6Flag, Column7Text, ReportWord0, "
    "ReportWord1, ReportWord2, ReportWord3, Column12Flag, CaptureEnabled";
constexpr int kNetworkColumnCount = 13;

// Numbered parameters for a VALUES list: count 3 and first 2 give "?2, ?3, ?4". A count of 0 gives
// an empty text.
std::string Placeholders(int count, int first)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ", ?" : "?") + std::to_string(first + i);
    return text;
}

// Makes the SET list of an UPDATE from the same column list the INSERT uses, so both number a
// column alike: "DBVersion, ConfigProtected" with first 1 becomes "DBVersion = ?1, ConfigProtected
// = ?2".
std::string Assignments(const char* columns, int first)
{
    // "A, B" -> "A = ?first, B = ?first+1"
    std::string text;
    std::string list = columns;
    std::size_t at = 0;
    int index = first;
    while (at < list.size()) {
        std::size_t comma = list.find(',', at);
        // The last name has no comma after it. The end of the list stands in for one, and the step
        // past it then ends the loop.
        if (comma == std::string::npos)
            comma = list.size();
        std::string name = list.substr(at, comma - at);
        // Drops the blank that follows each comma in the column lists.
        name.erase(0, name.find_first_not_of(' '));
        if (!text.empty())
            text += ", ";
        text += name + " = ?" + std::to_string(index++);
        at = comma + 1;
    }
    return text;
}

// The comparison is exact in case: "site.kvt" matches on its last four characters, "site.KVT" does
// not. The length test comes first because the start position would wrap around for a name shorter
// than the extension.
bool HasDatabaseExtension(const std::string& name)
{
    const std::string extension = CConfig::kDatabaseExtension;
    return name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

// What the file at a path is, looked at without waiting: opening a FIFO for
// reading would otherwise block until a writer comes.
enum class FileKind { cannotOpen, database, other, notRegular };

FileKind ExamineFile(const std::filesystem::path& file, std::string& notRegular)
{
    // Fifteen characters and the closing zero byte make the 16 bytes that a SQLite 3 file begins
    // with, so the comparison below includes the zero.
    static constexpr char kHeader[] = "SQLite format 3";
    // O_NONBLOCK is what lets a FIFO without a writer open at once, and O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal of the process.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return FileKind::cannotOpen; // SQLite's open says why
    struct stat info{};
    // The descriptor is examined rather than the path, so the answer is about the very file that
    // was opened. The text is built before the close, which could change errno.
    if (::fstat(fd, &info) != 0) {
        notRegular = std::string("cannot be examined (") + std::strerror(errno) + ")";
        ::close(fd);
        return FileKind::notRegular;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        const char* what = S_ISDIR(info.st_mode)    ? "a folder"
                           : S_ISFIFO(info.st_mode) ? "a named pipe (FIFO)"
                           : S_ISSOCK(info.st_mode) ? "a socket"
                                                    : "a device or other special file";
        notRegular = std::string("is ") + what + ", not a configuration database file";
        return FileKind::notRegular;
    }
    // A read may give fewer bytes than asked for or be interrupted by a signal, so the loop goes
    // on until 16 bytes are there, the file ends or an error comes.
    std::array<char, sizeof kHeader> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Such a file passes this test but is still refused later: Open finds no settings table in it
    // and gives string 558.
    if (got == 0)
        return FileKind::database; // an empty file: SQLite reads it as an empty database
    // A file of 1 to 15 bytes is too short for the header and counts as other.
    return got == bytes.size() && std::memcmp(bytes.data(), kHeader, bytes.size()) == 0 ? FileKind::database
                                                                                          : FileKind::other;
}

// Fills parameters 1 to 34 in the order of kWardlineColumns. The calls go by position alone, so
// two swapped lines of the same type would store values in the wrong columns without an error.
void BindWardline(Statement& statement, const CCfgWardline& s)
{
    int i = 1;
    // The version comes from the constant and not from the record, so a save always writes the
    // version this code works with.
    statement.BindText(i++, CCfgWardline::kDatabaseVersion);
    statement.BindBool(i++, s.IsPasswordProtected());
    statement.BindText(i++, s.GetConfigPassword());
    statement.BindBool(i++, s.IsCreateLocalDevices());
    statement.BindBool(i++, s.IsDataMonitorDisabled());
    statement.BindOptionalDouble(i++, DateToColumn(s.GetResetTotalsTimeStored()));
    statement.BindBool(i++, s.IsAssignNewDevices());
    statement.BindText(i++, s.GetNewDeviceClass());
    statement.BindBool(i++, s.IsRoutingErrorEvents());
    statement.BindBool(i++, s.IsUseDefaultLogGroupLevel());
    statement.BindInt32(i++, s.GetEventClearMinutes());
    statement.BindBool(i++, s.IsSaveEventStatus());
    statement.BindInt32(i++, s.GetEventStatusEntries());
    statement.BindBool(i++, s.IsEventMonitorDisabled());
    statement.BindText(i++, s.GetDefaultLogGroup());
    statement.BindText(i++, s.GetDefaultLogLevel());
    statement.BindBool(i++, s.IsActiveTestingDisabled());
    statement.BindText(i++, s.GetMessagingUserName());
    statement.BindText(i++, s.GetMessagingPasswordProtected());
    statement.BindBool(i++, s.IsUseDefaultMessagingLogon());
    statement.BindBool(i++, s.IsCsvLoggingEnabled());
    statement.BindInt32(i++, s.GetCsvLoggingFrequency());
    statement.BindBool(i++, s.IsColumn23Flag());
    statement.BindBool(i++, s.IsColumn24Flag());
    statement.BindBool(i++, s.IsColumn25Flag());
    statement.BindBool(i++, s.IsPacketCaptureEnabled());
    statement.BindInt32(i++, s.GetCaptureFileFormat());
    statement.BindBool(i++, s.IsFixedLengthCaptureFile());
    statement.BindInt32(i++, s.GetCaptureFileSize());
    statement.BindInt32(i++, s.GetMaxPacketSize());
    statement.BindText(i++, s.GetSmtpServer());
    statement.BindInt32(i++, s.GetSmtpPort());
    statement.BindText(i++, s.GetSmtpSender());
    statement.BindInt32(i++, s.GetSmtpTlsMode());
}

// Fills parameters 1 to 13 and leaves 14 free, which SaveNetwork uses for the row ID in its
// UPDATE.
void BindNetwork(Statement& statement, const CCfgNet& n)
{
    int i = 1;
    statement.BindText(i++, n.GetName());
    statement.BindText(i++, n.GetDescription());
    statement.BindText(i++, n.GetAdapterAddress());
    statement.BindBool(i++, n.IsColumn4Flag());
    statement.BindOptionalDouble(i++, DateToColumn(n.GetColumn5Date()));
    statement.BindBool(i++, n.IsColumn6Flag());
    statement.BindText(i++, n.GetColumn7Text());
    // The report words take parameters 8 to 11. A word with its top bit set is bound as a negative
    // number, 0x80000000 as -2147483648, and ReadNetwork takes it back with ReadUint32.
    for (int word = 0; word < CCfgNet::kReportWordCount; ++word)
        statement.BindInt32(i++, static_cast<std::int32_t>(n.GetReportWord(word)));
    statement.BindBool(i++, n.IsColumn12Flag());
    statement.BindBool(i++, n.IsCaptureEnabled());
}

// Columns from `first` on, in kNetworkColumns order.
void ReadNetwork(const Statement& row, int first, CCfgNet& n)
{
    // Result columns count from 0 while parameters count from 1, so a select that starts with
    // these columns passes 0.
    int c = first;
    n.SetName(row.ReadText(c++));
    n.SetDescription(row.ReadText(c++));
    n.SetAdapterAddress(row.ReadText(c++));
    n.SetColumn4Flag(row.ReadBool(c++));
    n.SetColumn5Date(DateFromColumn(row.ReadOptionalDouble(c++)));
    n.SetColumn6Flag(row.ReadBool(c++));
    n.SetColumn7Text(row.ReadText(c++));
    for (int word = 0; word < CCfgNet::kReportWordCount; ++word)
        n.SetReportWord(row.ReadUint32(c++), word);
    n.SetColumn12Flag(row.ReadBool(c++));
    n.SetCaptureEnabled(row.ReadBool(c++));
    // The record now stands for a stored row.
    n.SetNew(false);
}

} // namespace

// Constructor and destructor are defined here because the header only declares Database and
// Transaction, and unique_ptr needs the complete types to delete them.
CConfig::CConfig() = default;

CConfig::~CConfig()
{
    Close();
}

bool CConfig::Open(const std::string& name, const std::string& path)
{
    // This return comes before anything is closed, so a database that is already open stays open.
    if (name.empty())
        return false;
    std::filesystem::path file(name);
    if (file.is_relative() && !path.empty())
        file = std::filesystem::path(path) / file;
    if (!Open(file))
        return false;
    // The overload has just set both from the joined path; they are put back to what the caller
    // gave. With name "sub/a.kvt" and path "/data" it left "a.kvt" and "/data/sub", and the
    // getters now give "sub/a.kvt" and "/data".
    m_Name = name;
    m_Path = path;
    return true;
}

bool CConfig::Open(const std::filesystem::path& file)
{
    // The old database is closed before the new one is looked at, so after a failure the store is
    // closed, while GetName and GetPath still give the last one opened.
    Close();
    if (file.empty())
        return false;
    m_NoticeText.clear();
    std::string notRegular;
    // A file that cannot be opened is not refused here: it goes on to the SQLite open below, whose
    // message becomes the error text.
    const FileKind kind = ExamineFile(file, notRegular);
    if (kind == FileKind::notRegular) {
        m_ErrorText = notRegular;
        return false;
    }
    if (kind == FileKind::other) {
        // A ".kvt" of an earlier version may be a configuration archive: it is
        // carried into a database at the same path (the archive kept as
        // NAME.kvt.bak), or refused with the reason it cannot be read.
        if (!HasDatabaseExtension(file.filename().string())) {
            m_ErrorText = LoadResourceString(558);
            return false;
        }
        if (!CCfgArchiveConversion::Convert(file, m_ErrorText, nullptr, &m_NoticeText))
            return false;
    }
    try {
        // The database stays in this local pointer until the table check and the migration have
        // passed. An early return or an exception closes it, and IsOpen stays false.
        auto database = std::make_unique<Database>(file, Database::OpenMode::ReadWrite);
        database->SetBusyTimeout(m_BusyTimeout);
        // A configuration database carries the settings table; any other
        // SQLite file (another program's) is not one.
        Statement check = database->Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
        check.BindText(1, kTableWardline);
        if (!check.Step() || check.ReadInt64(0) != 1) {
            m_ErrorText = LoadResourceString(558);
            return false;
        }
        // A separate handler, so that the text says the upgrade failed; the outer one would give
        // only SQLite's message.
        try {
            MigrateSchema(*database);
        } catch (const DatabaseError& error) {
            m_ErrorText = std::string("The configuration database is of an earlier version and could not be "
                                      "brought up to date: ") +
                          error.what();
            return false;
        }
        m_Database = std::move(database);
    } catch (const DatabaseError& error) {
        m_ErrorText = error.what();
        return false;
    }
    m_Path = file.parent_path().string();
    m_Name = file.filename().string();
    return true;
}

void CConfig::Close()
{
    // The transaction works on the database and has to go first. A group that was not committed is
    // dropped with it.
    m_Transaction.reset();
    m_Database.reset();
}

bool CConfig::IsReadOnly() const
{
    return m_Database && m_Database->IsReadOnly();
}

std::string CConfig::GetNoticeText()
{
    // A moved-from string has no defined content, so the clear is what makes the next call return
    // an empty text.
    std::string text = std::move(m_NoticeText);
    m_NoticeText.clear();
    return text;
}

std::string CConfig::GetErrorText()
{
    std::string text = std::move(m_ErrorText);
    m_ErrorText.clear();
    return text;
}

void CConfig::SetBusyTimeout(int milliseconds)
{
    // Kept for later calls of Open as well; a database that is open now takes it at once.
    m_BusyTimeout = milliseconds;
    if (m_Database)
        m_Database->SetBusyTimeout(milliseconds);
}

bool CConfig::CreateDatabase(const std::string& path, const std::string& name)
{
    // "site" becomes "site.kvt", and since the ending is compared exactly, "site.KVT" becomes
    // "site.KVT.kvt".
    std::string fileName = HasDatabaseExtension(name) ? name : name + kDatabaseExtension;
    std::filesystem::path file(fileName);
    if (file.is_relative() && !path.empty())
        file = std::filesystem::path(path) / file;
    return CreateDatabaseFile(file, m_ErrorText);
}

bool CConfig::CreateDatabaseFile(const std::filesystem::path& file, std::string& errorText)
{
    std::error_code ignored;
    // The link itself is examined, not its target, so a symbolic link that leads nowhere also
    // counts as existing. A status that cannot be read is not not_found either and is refused too.
    if (std::filesystem::symlink_status(file, ignored).type() != std::filesystem::file_type::not_found) {
        errorText = LoadResourceString(334);
        return false;
    }
    // Built under a temporary name in the same folder, then linked into
    // place: no one sees a half-made database, and a file that appeared
    // meanwhile is not overwritten.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::random_device random;
    // For "site.kvt" this gives a name such as ".site.kvt.12345.new"; the random number keeps two
    // runs apart. A hard link cannot cross file systems, which is why the folder must be the
    // target's own.
    const std::filesystem::path temp =
        folder / ("." + file.filename().string() + "." + std::to_string(random()) + ".new");
    try {
        {
            // The statement, the transaction and the database end with this block, in that order,
            // so the file is complete and closed before it gets its final name. On an exception
            // they are likewise gone before the handler removes the file.
            Database database(temp, Database::OpenMode::ReadWriteCreate);
            Transaction transaction(database);
            database.Execute(ConfigDatabaseSchema());
            // Row ID 1 is the one LoadSystemSettings reads; without it a new database would open
            // but give no settings.
            Statement insert =
                database.Prepare(std::string("INSERT INTO CFGWARDLINE (ID, ") + kWardlineColumns + ") VALUES (1, " +
                                 Placeholders(kWardlineColumnCount, 1) + ")");
            // A newly constructed record supplies the defaults.
            BindWardline(insert, CCfgWardline());
            insert.Run();
            transaction.Commit();
        }
        // Unlike a rename, link fails with EEXIST when the target exists. This closes the gap
        // between the check at the top and this point, and such a failure gives the same string
        // 334.
        if (::link(temp.c_str(), file.c_str()) != 0) {
            // Saved at once, because removing the temporary file may change errno.
            const int error = errno;
            std::filesystem::remove(temp, ignored);
            errorText = error == EEXIST ? LoadResourceString(334)
                                        : LoadResourceString(332) + " - " + std::to_string(error) + " " +
                                              std::strerror(error);
            return false;
        }
        // Only the second name goes; the data stays under the final one.
        std::filesystem::remove(temp, ignored);
        return true;
    } catch (const DatabaseError& error) {
        std::filesystem::remove(temp, ignored);
        errorText = LoadResourceString(332) + " " + error.what();
        return false;
    }
}

// Saves made while the group is open still construct their own Transaction on the same Database,
// so that class has to allow one inside another.
bool CConfig::BeginTransaction()
{
    if (m_Transaction) {
        m_ErrorText = "A transaction is already open";
        return false;
    }
    return Guard([this](Database& database) { m_Transaction = std::make_unique<Transaction>(database); });
}

bool CConfig::CommitTransaction()
{
    // Also keeps the lambda below from using a null pointer.
    if (!m_Transaction) {
        m_ErrorText = "No transaction is open";
        return false;
    }
    const bool committed = Guard([this](Database&) { m_Transaction->Commit(); });
    // A failed commit rolls back when the transaction object goes.
    m_Transaction.reset();
    return committed;
}

void CConfig::RollbackTransaction()
{
    // Does nothing when no transaction is open.
    m_Transaction.reset();
}

std::unique_ptr<CCfgWardline> CConfig::LoadSystemSettings()
{
    auto settings = std::make_unique<CCfgWardline>();
    // Tells a missing row from a failed read: the lambda returns normally without a row, so Guard
    // reports success and the text has to be set after it.
    bool found = false;
    const bool read = Guard([&](Database& database) {
        Statement select = database.Prepare(std::string("SELECT ID, ") + kWardlineColumns +
                                            " FROM CFGWARDLINE WHERE ID = ?1");
        select.BindInt64(1, 1);
        if (!select.Step())
            return;
        found = true;
        // The reads below go by position, so the first column after ID is checked by name before
        // any value is taken.
        if (select.ColumnName(1) != "DBVersion")
            throw DatabaseError(LoadResourceString(558), 0);
        CCfgWardline& s = *settings;
        // Column 0 is the ID.
        int c = 1;
        s.SetDBVersion(select.ReadText(c++));
        std::string versionError;
        // Checked before the other values are read, so a row of another version is refused for its
        // version and not for some later value. Throwing inside the lambda is how a refusal
        // reaches Guard, which turns it into false and the error text.
        if (!s.CheckDBVersion(versionError))
            throw DatabaseError(versionError, 0);
        s.SetPasswordProtected(select.ReadBool(c++));
        // A password that cannot be stored in the record ends the load, so the caller never gets
        // settings that silently lack it. The messaging password is treated the same way.
        if (!s.SetConfigPasswordStored(select.ReadText(c++)))
            throw DatabaseError("Cannot protect the configuration password", 0);
        s.SetCreateLocalDevices(select.ReadBool(c++));
        s.SetDataMonitorDisabled(select.ReadBool(c++));
        s.SetResetTotalsTime(DateFromColumn(select.ReadOptionalDouble(c++)));
        s.SetAssignNewDevices(select.ReadBool(c++));
        s.SetNewDeviceClass(select.ReadText(c++));
        s.SetRoutingErrorEvents(select.ReadBool(c++));
        s.SetUseDefaultLogGroupLevel(select.ReadBool(c++));
        s.SetEventClearMinutes(select.ReadInt32(c++));
        s.SetSaveEventStatus(select.ReadBool(c++));
        s.SetEventStatusEntries(select.ReadInt32(c++));
        s.SetEventMonitorDisabled(select.ReadBool(c++));
        s.SetDefaultLogGroup(select.ReadText(c++));
        s.SetDefaultLogLevel(select.ReadText(c++));
        s.SetActiveTestingDisabled(select.ReadBool(c++));
        s.SetMessagingUserName(select.ReadText(c++));
        if (!s.SetMessagingPasswordStored(select.ReadText(c++)))
            throw DatabaseError("Cannot protect the messaging password: no secret key", 0);
        s.SetUseDefaultMessagingLogon(select.ReadBool(c++));
        s.SetCsvLoggingEnabled(select.ReadBool(c++));
        s.SetCsvLoggingFrequency(select.ReadInt32(c++));
        s.SetColumn23Flag(select.ReadBool(c++));
        s.SetColumn24Flag(select.ReadBool(c++));
        s.SetColumn25Flag(select.ReadBool(c++));
        s.SetPacketCaptureEnabled(select.ReadBool(c++));
        s.SetCaptureFileFormat(select.ReadInt32(c++));
        s.SetFixedLengthCaptureFile(select.ReadBool(c++));
        s.SetCaptureFileSize(select.ReadInt32(c++));
        s.SetMaxPacketSize(select.ReadInt32(c++));
        s.SetSmtpServer(select.ReadText(c++));
        // Checked before the record sees it: 1 and 65535 pass, 0 and 65536 end the load.
        const std::int32_t port = select.ReadInt32(c++);
        if (port < 1 || port > 65535)
            throw DatabaseError("The mail server port " + std::to_string(port) +
                                    " in CFGWARDLINE is out of range (1 to 65535)",
                                0);
        s.SetSmtpPort(port);
        s.SetSmtpSender(select.ReadText(c++));
        const std::int32_t tlsMode = select.ReadInt32(c++);
        if (tlsMode < CCfgWardline::kSmtpTlsNone || tlsMode > CCfgWardline::kSmtpTlsImplicit)
            throw DatabaseError("The mail security mode " + std::to_string(tlsMode) +
                                    " in CFGWARDLINE is out of range (0 none, 1 STARTTLS, 2 TLS)",
                                0);
        s.SetSmtpTlsMode(tlsMode);
        s.SetNew(false);
    });
    // Guard has set the error text already, and the partly filled record is discarded.
    if (!read)
        return nullptr;
    if (!found) {
        m_ErrorText = LoadResourceString(460) +
                      " The database holds no system settings: row ID 1 of table CFGWARDLINE is missing.";
        return nullptr;
    }
    return settings;
}

bool CConfig::SaveSystemSettings(const CCfgWardline& settings)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        // Parameters ?1 to ?34 appear twice, in VALUES and in the SET list, and because they are
        // numbered one round of binding serves both. The row is added when ID 1 is missing and
        // overwritten when it is there.
        Statement upsert = database.Prepare(std::string("INSERT INTO CFGWARDLINE (ID, ") + kWardlineColumns +
                                            ") VALUES (1, " + Placeholders(kWardlineColumnCount, 1) +
                                            ") ON CONFLICT (ID) DO UPDATE SET " + Assignments(kWardlineColumns, 1));
        BindWardline(upsert, settings);
        upsert.Run();
        transaction.Commit();
    });
}

bool CConfig::LoadNetworks(std::vector<std::unique_ptr<CCfgNet>>& networks)
{
    return Guard([&](Database& database) {
        Statement select =
            database.Prepare(std::string("SELECT ") + kNetworkColumns + " FROM CFGNETWORK ORDER BY ID");
        // The list is not emptied first, so loading into the same list twice gives every network
        // twice. A record joins it only after its whole row was read, so a row that fails leaves
        // no partial entry.
        while (select.Step()) {
            auto network = std::make_unique<CCfgNet>();
            ReadNetwork(select, 0, *network);
            networks.push_back(std::move(network));
        }
    });
}

bool CConfig::SaveNetwork(const CCfgNet& network)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        // Only the record's present name is looked up. A network renamed since it was stored is
        // not found and gets a new row, while the row under its old name stays. The look-up is
        // inside the transaction, so the row found is still the row written.
        Statement find = database.Prepare("SELECT ID FROM CFGNETWORK WHERE NETWORKNAME = ?1 ORDER BY ID LIMIT 1");
        find.BindText(1, network.GetName());
        if (find.Step()) {
            const std::int64_t id = find.ReadInt64(0);
            // The row is addressed by ID and not by name, so a further row of the same name keeps
            // its values. The columns take ?1 to ?13 and the ID takes ?14.
            Statement update = database.Prepare(std::string("UPDATE CFGNETWORK SET ") +
                                                Assignments(kNetworkColumns, 1) + " WHERE ID = ?" +
                                                std::to_string(kNetworkColumnCount + 1));
            BindNetwork(update, network);
            update.BindInt64(kNetworkColumnCount + 1, id);
            update.Run();
        } else {
            // ID is not in the column list, so the database assigns it.
            Statement insert = database.Prepare(std::string("INSERT INTO CFGNETWORK (") + kNetworkColumns +
                                                ") VALUES (" + Placeholders(kNetworkColumnCount, 1) + ")");
            BindNetwork(insert, network);
            insert.Run();
        }
        transaction.Commit();
    });
}

bool CConfig::DeleteNetwork(const std::string& name)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        // A name that no row has is no failure: nothing is removed and the result is true. The
        // statement names CFGNETWORK alone; event rows are the matter of DeleteNetworkEvents.
        Statement remove = database.Prepare("DELETE FROM CFGNETWORK WHERE NETWORKNAME = ?1");
        remove.BindText(1, name);
        remove.Run();
        transaction.Commit();
    });
}
