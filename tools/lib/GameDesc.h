// The readable game description that korvane-gamebuild turns into a game file. One directive a
// line; '#' outside quotes starts a comment; texts are in double quotes with the escapes \"
// (quote), \\ (backslash), \n and \t; numbers are decimal or 0x hexadecimal.
//
//   format N                 general header format version (default 14)
//   header_tag GEN8|GEN7|GENL
//   name "TEXT"              game name (names the save folder)
//   display_name "TEXT"      window caption
//   config "TEXT"            configuration name
//   overlay "TEXT"           overlay name
//   window W H               window size
//   game_id N / last_instance_id N / last_tile_id N / steam_app_id N / feature_bits N
//   flags N                  general header flags
//   debugger on|off          whether the header asks for the remote debugger (default off)
//   debugger_port N
//   room_order N ...         the room order
//   options_layout new|old   layout of the options chunk (default new)
//   options_version N        layout version of the new options layout (default 2)
//   option NAME on|off       fullscreen, new_audio, show_cursor, set_display_mode, alt_enter,
//                            freeze_when_inactive, errors_fatal, unset_variables_are_errors
//   option_flags N           all option flags at once
//   window_colour N          0xBBGGRR
//   display_mode DEPTH RES FREQ   the display-mode codes
//   constant NAME "VALUE"    a user constant
//   string "TEXT"            a string of the strings chunk
//   chunk TAG [hex "BYTES"] [zeros N]   a raw chunk
//   omit GEN8|OPTN|STRG      leave a generated chunk out
//
// Modules add directives (code, scripts, objects, rooms) with GameDesc_AddDirective; a handler
// may read the lines that follow its own (a block) through the reader it is given.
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

// A handler gets the words of its line (words[0] is the directive) and may read further lines.
using GameDescDirective =
    std::function<bool(CGameBuilder& builder, const std::vector<std::string>& words, CDescReader& reader,
                       std::string* error)>;
void GameDesc_AddDirective(const std::string& name, GameDescDirective handler);

// Applies a description to a builder. False with "line N: reason" in error.
bool GameDesc_Parse(const std::string& text, CGameBuilder& builder, std::string* error);
