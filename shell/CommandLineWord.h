// CommandLineWord: what the one word of the program's command line asks for.
// "PROMPT", "MACONLY" and "MACONLYREV" are matched without regard to case;
// any other non-empty word names the configuration database (its case kept).
#pragma once

#include <optional>
#include <string>

struct CommandLineWord {
    // "PROMPT": the database selection dialog opens even when the database
    // opens.
    bool forcePrompt = false;
    // "MACONLY" (reverse off) and "MACONLYREV" (reverse on): MAC-only
    // reporting on. These words are no database name.
    std::optional<bool> macOnlyReverse;
    // A database path: split at its last "/" (the folder keeps the "/";
    // empty when the word has none).
    bool namesDatabase = false;
    std::string folder;
    std::string name;

    static CommandLineWord Parse(const std::string& word);
};
