// CCfgArchive: the configuration archive file of earlier configurations: the
// system settings record (25 items) followed by the network records (9 items
// each), with no header, count or trailer, at most 10,000 bytes.
//
// The working configuration is a database; this codec reads an archive so
// that it can be carried into one, and writes one (the layout a new archive
// had, for tools and tests). Texts are written as UTF-8; a text read that is
// not valid UTF-8 was written by the earlier Windows program in its code page
// (Windows-1252) and is converted to UTF-8.
#pragma once

#include "config/CCfgNet.h"
#include "config/CCfgWardline.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CCfgArchive {
public:
    // The longest archive a configuration may have; a longer file is refused.
    static constexpr std::size_t kMaxFileSize = 10'000;

    // The records' archive forms, in item order: written when the archive is
    // storing, read when it is loading. False once the archive has failed (its
    // error text says where and why); a record read in part must be discarded.
    // A password read as plain text (an earlier writer's) is protected at once;
    // when that cannot be done the read fails rather than lose the password.
    static bool SerializeSettings(platform::Archive& archive, CCfgWardline& settings);
    static bool SerializeNetwork(platform::Archive& archive, CCfgNet& network);

    // What a read found.
    struct Content {
        std::unique_ptr<CCfgWardline> settings;
        std::vector<std::unique_ptr<CCfgNet>> networks;
        // Set when the file ends inside a network record (cut short, or a text
        // announcing more bytes than are left): the networks before it are
        // kept, and the notice names the record left out and the bytes from
        // its start to the end of the file, which are not read.
        std::string notice;
    };

    // Reads a whole archive file. False with the error text set when the file
    // cannot be read, is longer than kMaxFileSize, ends inside the settings
    // record, or holds a value no writer makes; then `content` holds no
    // settings and no networks. The file is never changed.
    static bool Read(const std::filesystem::path& file, Content& content, std::string& errorText);
    // The same on bytes already in memory; `fileName` names them in error texts.
    static bool Decode(std::vector<std::uint8_t> bytes, const std::string& fileName, Content& content,
                       std::string& errorText);

    // The archive bytes of the settings followed by the networks in list order.
    static std::vector<std::uint8_t> Encode(const CCfgWardline& settings, const std::vector<const CCfgNet*>& networks);
    // Replaces `file` with that archive (temporary file, fsync, rename). False
    // with the error text set, and the file unchanged, when the archive would
    // be longer than kMaxFileSize or cannot be written.
    static bool Write(const std::filesystem::path& file, const CCfgWardline& settings,
                      const std::vector<const CCfgNet*>& networks, std::string& errorText);
};
