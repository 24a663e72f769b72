// CommandLineWord: the command-line word of the program.
#include "shell/CommandLineWord.h"

#include <algorithm>
#include <cctype>

#include "shell/DatabasePaths.h"

// Turns the whole word into one request, or into none when it is empty. Keywords are compared on
// an upper-case copy but a path is split from the original, so "prompt" is a keyword and
// "/data/Prompt" a database.
CommandLineWord CommandLineWord::Parse(const std::string& word)
{
    std::string upper = word;
    // std::toupper is undefined for negative values, hence the unsigned char parameter.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    CommandLineWord result;
    if (upper == "PROMPT") {
        result.forcePrompt = true;
    } else if (upper == "MACONLY") {
        result.macOnlyReverse = false;
    } else if (upper == "MACONLYREV") {
        result.macOnlyReverse = true;
    } else if (!word.empty()) {
        result.namesDatabase = true;
        result.name = SplitFilePath(word, result.folder);
    }
    return result;
}
