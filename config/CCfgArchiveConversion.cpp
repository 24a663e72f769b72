// Carrying a configuration archive into a new configuration database.
#include "config/CCfgArchiveConversion.h"

#include "config/CCfgArchive.h"
#include "config/CConfig.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The first 16 bytes of every SQLite 3 database file.
constexpr char kSqliteHeader[] = "SQLite format 3"; // and its terminating zero byte

// Replaces an archive file with a database holding the same records, at the same path. The file's
// first bytes decide whether it is converted at all. Conversion reads the archive, builds the
// database in a temporary folder beside it, links the archive to a free backup name and renames
// the database over the original path. That order matters: until the rename, a failure leaves the
// archive where it was, and the folder's guard object removes the unfinished database on every way
// out.
std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// Removes the private build folder and what is left in it, unless released.
class BuildFolder {
public:
    explicit BuildFolder(fs::path folder) : m_Folder(std::move(folder)) {}
    // Runs on every return after the folder was made. On success the database has already been
    // renamed out, so only leftovers go. The error_code overload keeps a failed removal from
    // throwing out of a destructor.
    ~BuildFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    // Two copies would both remove the same folder.
    BuildFolder(const BuildFolder&) = delete;
    BuildFolder& operator=(const BuildFolder&) = delete;
    const fs::path& Path() const { return m_Folder; }

private:
    fs::path m_Folder;
};

// Flushing the directory makes the new link and the rename themselves durable. It is best effort:
// by then the conversion is done, so a failure is not reported.
void SyncFolder(const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CCfgArchiveConversion::Kind CCfgArchiveConversion::Classify(const fs::path& file)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Kind::missing : Kind::archive;
    char head[sizeof kSqliteHeader] = {};
    std::size_t got = 0;
    // A read may return fewer bytes than asked for or be interrupted, so it repeats until 16
    // bytes, the end or an error. A file of 10 bytes stops short and counts as an archive.
    while (got < sizeof head) {
        ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == sizeof head && std::memcmp(head, kSqliteHeader, sizeof head) == 0 ? Kind::database : Kind::archive;
}

fs::path CCfgArchiveConversion::BackupPath(const fs::path& file)
{
    fs::path backup = file.string() + ".bak";
    std::error_code ignored;
    // symlink_status does not follow links, so even a dangling link counts as a taken name.
    for (int n = 2; fs::symlink_status(backup, ignored).type() != fs::file_type::not_found; ++n)
        backup = file.string() + ".bak-" + std::to_string(n);
    return backup;
}

bool CCfgArchiveConversion::Convert(const fs::path& file, std::string& errorText, fs::path* backup,
                                    std::string* notice)
{
    if (notice != nullptr)
        notice->clear();
    CCfgArchive::Content content;
    if (!CCfgArchive::Read(file, content, errorText))
        return false;

    fs::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    // Building beside the file keeps both on one file system, which link and rename require.
    // mkdtemp replaces the X's in this string, which then holds the real folder path.
    std::string buildPattern = (folder / ("." + file.filename().string() + ".convert-XXXXXX")).string();
    if (::mkdtemp(buildPattern.data()) == nullptr) {
        errorText = "the configuration archive " + file.string() + " cannot be converted: cannot create a folder in " +
                    folder.string() + " (" + ErrnoText(errno) + ")";
        return false;
    }
    BuildFolder build(buildPattern);
    const fs::path built = build.Path() / file.filename();

    auto failed = [&](const std::string& why) {
        errorText = "the configuration archive " + file.string() + " cannot be converted: " + why;
        return false;
    };

    // The new database with the archive's records, in one transaction.
    {
        std::string error;
        if (!CConfig::CreateDatabase(built, error))
            return failed(error);
        CConfig store;
        if (!store.Open(built) || !store.BeginTransaction())
            return failed(store.GetErrorText());
        // After the first failed save the && skips the remaining ones, so the error text still
        // describes that failure.
        bool saved = store.SaveSystemSettings(*content.settings);
        for (const auto& network : content.networks)
            saved = saved && store.SaveNetwork(*network);
        if (!saved || !store.CommitTransaction()) {
            // Fetched before the rollback, which could replace it.
            std::string why = store.GetErrorText();
            store.RollbackTransaction();
            return failed(why);
        }
        store.Close();
    }
    // The database's file mode follows the archive's, so the same people can use it.
    std::error_code ignored;
    fs::permissions(built, fs::status(file, ignored).permissions(), ignored);

    // The archive gets its backup name first, then the database takes its place.
    const fs::path kept = BackupPath(file);
    // link fails if the name was taken in the meantime, so it cannot overwrite a backup, and the
    // archive stays at its own path as well.
    if (::link(file.c_str(), kept.c_str()) != 0)
        return failed("cannot keep it as " + kept.string() + " (" + ErrnoText(errno) + ")");
    if (::rename(built.c_str(), file.c_str()) != 0) {
        // Saved first because unlink may change errno.
        const int error = errno;
        ::unlink(kept.c_str());
        return failed("cannot put the new database in its place (" + ErrnoText(error) + ")");
    }
    SyncFolder(folder);
    if (backup != nullptr)
        *backup = kept;
    if (notice != nullptr && !content.notice.empty()) {
        const std::size_t count = content.networks.size();
        *notice = content.notice + ". The settings and " + std::to_string(count) +
                  (count == 1 ? " network" : " networks") +
                  " were carried into the new database; the archive as it was is kept as " + kept.string();
    }
    return true;
}

bool CCfgArchiveConversion::ConvertIfArchive(const fs::path& file, std::string& errorText)
{
    if (Classify(file) != Kind::archive)
        return true;
    return Convert(file, errorText);
}
