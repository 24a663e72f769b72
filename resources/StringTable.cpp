// String table contents, sorted by number for binary search.
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct StringEntry {
    unsigned id;
    const char* text;
};

// Keep sorted by id; the test suite checks the order.
constexpr StringEntry kStrings[] = {
    {317, "%02x:%02x:%02x:%02x:%02x:%02x"},
    {332, "Error creating new configuration database."},
    {333, "Error accessing configuration database template. "},
    {334, "Database already exists."},
    {335, "Fatal Error %d - %s"},
    {460, "ADO Database access error."},
    {557, "Cannot access configuration database - Internal Error!"},
    {558, "Invalid Korvane database type."},
    {577, "Action not completed due to unspecified error."},
    {579, "Database access error."},
    {625, "Database not compatible with the version of Korvane."},
};

} // namespace

const char* FindResourceString(unsigned id)
{
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, unsigned v) { return e.id < v; });
    if (it == std::end(kStrings) || it->id != id)
        return nullptr;
    return it->text;
}

std::string LoadResourceString(unsigned id)
{
    const char* text = FindResourceString(id);
    return text ? std::string(text) : std::string();
}

// Exposed for the table-order check in the tests.
bool StringTableIsSorted()
{
    return std::is_sorted(std::begin(kStrings), std::end(kStrings),
                          [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; }) &&
           std::adjacent_find(std::begin(kStrings), std::end(kStrings),
                              [](const StringEntry& a, const StringEntry& b) { return a.id == b.id; }) ==
               std::end(kStrings);
}
