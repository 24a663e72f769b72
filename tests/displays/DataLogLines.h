// Reading the data logs back: their lines and the fields of a line.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TextFiles.h"

namespace displays_test {

// The comma-separated fields of a line; a trailing comma ends an empty
// last field.
inline std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

// The lines of a log, each of which must end in CR LF.
inline std::vector<std::string> LogLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::stringstream in(ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << file << ": " << line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The lines after the header of the first log in `folder` whose name
// begins with `prefix`; none when there is no such log.
inline std::vector<std::string> LogBody(const std::filesystem::path& folder, const std::string& prefix)
{
    for (const std::string& name : FolderEntries(folder)) {
        if (name.rfind(prefix, 0) != 0)
            continue;
        std::vector<std::string> lines = LogLines(folder / name);
        if (!lines.empty())
            lines.erase(lines.begin());
        return lines;
    }
    return {};
}

} // namespace displays_test
