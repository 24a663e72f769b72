// The program's string table: every text shown to the user or used as a
// format is found by its number, as the rest of the program quotes it.
#pragma once

#include <string>

// The text of string number `id`, or nullptr when the table has no such string.
const char* FindResourceString(unsigned id);

// The text of string number `id`, or an empty string when there is none.
std::string LoadResourceString(unsigned id);

// True when the table is sorted by number without duplicates (a build-time
// slip here would make look-ups miss strings).
bool StringTableIsSorted();
