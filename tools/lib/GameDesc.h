// The readable game description that korvane-gamebuild turns into a game file: the header and
// options, strings, variables, code, scripts, objects with their events, rooms with their
// instances, the room order, and files to put beside the game file. docs/game-description.md is
// its reference (korvane-gamebuild -help prints it).
//
// Every line is read first; names are resolved at the end, so a block may name what a later
// block defines. Each mistake is refused with the line it is on (counted from the start of the
// description, code blocks included): unknown directives, keys and flags, duplicate names and
// events, references to objects, rooms, code entries or scripts that do not exist, calls and
// variables the runner would not bind, rooms without a room order.
#pragma once

#include "GameBuilder.h"

#include <functional>
#include <string>
#include <vector>

// The lines of a description with a cursor, for handlers of block directives.
class CDescReader {
public:
    explicit CDescReader(const std::string& text);
    // The next line (without its line break); false at the end.
    bool NextLine(std::string& line);
    int LineNumber() const { return m_line; }
    size_t LineCount() const { return m_lines.size(); }

private:
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    int m_line = 0;
};

// Splits a directive line into words: texts in quotes (escapes resolved) are one word each;
// '#' outside quotes ends the line. False with a reason for an unterminated text.
bool GameDesc_SplitLine(const std::string& line, std::vector<std::string>& words, std::string* error);
// A number word: decimal, or hexadecimal after 0x, with an optional sign.
bool GameDesc_Number(const std::string& word, int64_t& out);
// Reads a block's lines up to "end": the words of each line that has any go to onLine, which may
// read further lines; a reason it gives comes back as "line N: reason". False at a mistake, or
// with "block of WHAT without "end"" when the lines run out.
bool GameDesc_ReadBlock(CDescReader& reader, const char* what, std::string* error,
                        const std::function<bool(const std::vector<std::string>& words, std::string& why)>& onLine);

// A handler gets the words of its line (words[0] is the directive) and may read further lines.
using GameDescDirective =
    std::function<bool(CGameBuilder& builder, const std::vector<std::string>& words, CDescReader& reader,
                       std::string* error)>;
// Adds a directive of a module's own (run as its line is read).
void GameDesc_AddDirective(const std::string& name, GameDescDirective handler);

// Applies a description to a builder. False with "line N: reason" in error. listing (optional)
// receives the code entries with each instruction's byte offset and source line.
bool GameDesc_Parse(const std::string& text, CGameBuilder& builder, std::string* error,
                    std::string* listing = nullptr);

// The reference of the description format and the assembler text, built into the tools.
const char* GameDesc_Reference();
