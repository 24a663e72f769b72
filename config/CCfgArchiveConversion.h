// CCfgArchiveConversion: carries a configuration archive file into a new
// configuration database at the same path, keeping the archive beside it as
// NAME.kvt.bak. The path holds the whole archive or the whole database at
// every moment: the database is built in a private folder beside the file,
// the archive is linked to its backup name, and the database is renamed
// over the archive last.
#pragma once

#include <filesystem>
#include <string>

class CCfgArchiveConversion {
public:
    enum class Kind {
        missing,  // no such file
        database, // starts with the SQLite header
        archive,  // anything else: read as an archive (and refused if it is none)
    };

    // What the file at `file` is, from its first bytes. A file that cannot be
    // read counts as an archive, so that the read says why it cannot be opened.
    static Kind Classify(const std::filesystem::path& file);

    // The name the archive is kept under: NAME.kvt.bak, or NAME.kvt.bak-2,
    // -3, ... when an earlier backup holds that name (no backup is replaced).
    static std::filesystem::path BackupPath(const std::filesystem::path& file);

    // Converts the archive at `file`. False with the error text set when it
    // cannot be read (cut short inside the settings, damaged, longer than
    // 10,000 bytes) or the database cannot be made; the file is then exactly
    // as it was and no backup or temporary file is left. `backup` (when
    // given) receives the backup's path. When the archive ends inside a
    // network record, the networks before it are converted and `notice`
    // (when given) says which record and bytes were left out, how many
    // networks were carried over and where the archive is kept; otherwise
    // `notice` is left empty.
    static bool Convert(const std::filesystem::path& file, std::string& errorText,
                        std::filesystem::path* backup = nullptr, std::string* notice = nullptr);

    // Converts `file` when it is an archive; true for a database (or a
    // missing file, left for the opener to report) without touching it.
    static bool ConvertIfArchive(const std::filesystem::path& file, std::string& errorText);
};
