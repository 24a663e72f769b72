// HiveFile: the registry file of a settings folder as it lies on disk, read
// back by the display tests: every key with its values, in file order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TextFiles.h"

namespace hivefile {

struct HiveValue {
    std::string type; // "dword", "sz", ...
    std::string name;
    std::string data; // a dword's hex text, a string's unescaped text

    int Number() const { return static_cast<int>(static_cast<std::uint32_t>(std::stoul(data, nullptr, 16))); }
};

struct HiveKey {
    std::string path;
    std::vector<HiveValue> values;

    const HiveValue* Find(const std::string& name) const
    {
        for (const HiveValue& value : values)
            if (value.name == name)
                return &value;
        return nullptr;
    }
};

// The quoted text starting at `pos` (at its opening quote), unescaped; `pos`
// ends after the closing quote.
inline std::string ReadQuoted(const std::string& line, std::size_t& pos)
{
    std::string text;
    ++pos;
    while (pos < line.size() && line[pos] != '"') {
        if (line[pos] == '\\' && pos + 1 < line.size()) {
            ++pos;
            text += line[pos] == 'n' ? '\n' : line[pos];
        } else {
            text += line[pos];
        }
        ++pos;
    }
    ++pos;
    return text;
}

// Every key line of the file with the value lines below it, in file order.
inline std::vector<HiveKey> ReadHive(const std::filesystem::path& file)
{
    std::vector<HiveKey> keys;
    std::istringstream in(ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("key \"", 0) == 0) {
            std::size_t pos = 4;
            keys.push_back({ReadQuoted(line, pos), {}});
        } else if (line.rfind("  ", 0) == 0 && !keys.empty()) {
            HiveValue value;
            std::size_t pos = line.find_first_not_of(' ');
            const std::size_t space = line.find(' ', pos);
            value.type = line.substr(pos, space - pos);
            pos = line.find('"', space);
            value.name = ReadQuoted(line, pos);
            pos = line.find_first_not_of(' ', pos);
            value.data = pos < line.size() && line[pos] == '"' ? ReadQuoted(line, pos) : line.substr(pos);
            keys.back().values.push_back(value);
        }
    }
    return keys;
}

} // namespace hivefile
