// Reads back a snoop version 2 file as the capture code writes it (big-
// endian 16-byte file header, 24-byte record headers), for the tests that
// check what reached a capture file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TextFiles.h"

namespace capture_test {

struct SnoopRecord {
    std::uint32_t m_Original = 0;
    std::uint32_t m_Included = 0;
    std::uint32_t m_Length = 0;
    std::uint32_t m_Drops = 0;
    std::uint32_t m_Seconds = 0;
    std::uint32_t m_Micros = 0;
    std::vector<std::uint8_t> m_Data;
};

struct SnoopFile {
    // Empty when the file is sound; else what is wrong with it.
    std::string m_Error;
    std::uint32_t m_Version = 0;
    std::uint32_t m_LinkType = 0;
    std::vector<SnoopRecord> m_Records;
};

inline std::uint32_t SnoopBe32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Every record of the file in file order; a record that runs past the end
// or whose length is not a multiple of 4 ends the walk with an error.
inline SnoopFile ReadSnoopFile(const std::filesystem::path& path)
{
    SnoopFile file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        file.m_Error = "cannot open " + path.string();
        return file;
    }
    const std::string text = ReadStream(in);
    const std::vector<std::uint8_t> b(text.begin(), text.end());
    static const std::uint8_t kId[8] = {'s', 'n', 'o', 'o', 'p', 0, 0, 0};
    if (b.size() < 16 || !std::equal(kId, kId + 8, b.begin())) {
        file.m_Error = "no snoop file header";
        return file;
    }
    file.m_Version = SnoopBe32(b, 8);
    file.m_LinkType = SnoopBe32(b, 12);
    std::size_t at = 16;
    while (at < b.size()) {
        if (b.size() - at < 24) {
            file.m_Error = "record header cut short at " + std::to_string(at);
            return file;
        }
        SnoopRecord r;
        r.m_Original = SnoopBe32(b, at);
        r.m_Included = SnoopBe32(b, at + 4);
        r.m_Length = SnoopBe32(b, at + 8);
        r.m_Drops = SnoopBe32(b, at + 12);
        r.m_Seconds = SnoopBe32(b, at + 16);
        r.m_Micros = SnoopBe32(b, at + 20);
        if (r.m_Length % 4 != 0 || r.m_Length < 24 + std::uint64_t(r.m_Included) || b.size() - at < r.m_Length) {
            file.m_Error = "bad record at " + std::to_string(at);
            return file;
        }
        r.m_Data.assign(b.begin() + static_cast<long>(at + 24), b.begin() + static_cast<long>(at + 24 + r.m_Included));
        at += r.m_Length;
        file.m_Records.push_back(std::move(r));
    }
    return file;
}

} // namespace capture_test
