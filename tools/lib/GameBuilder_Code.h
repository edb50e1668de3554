// Compiled code for the game-file builder: code entries written with the assembler, the
// variables and functions they use, and scripts, laid out as the chunks SCPT, CODE, VARI and
// FUNC with the reference chains that the runner's loader follows to bind each name.
//
// In the assembler text, "$name" in a variable operand names a variable: a declared one
// (global, instance or local, with its slot index) or, when not declared, a built-in variable
// bound by name at load ("push.v self.$hp", "pop.v.v global.$score", "push.b.v
// builtin.$argument_count"). "call.i NAME ARGC" names any function (built-in, script,
// script_execute), bound by name at load. The description directives that fill this (variable,
// script, code) are read by GameDesc; docs/game-description.md is their reference.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CGameBuilder;
struct AsmOutput;

struct CodeVariableDesc {
    std::string name;
    int32_t kind = -1;  // -5 global, -1 instance, -7 local
    int32_t index = 0;
};

struct CodeScriptDesc {
    std::string name;  // empty: an empty slot
    std::string code;  // the code entry's name
};

struct GameCodeDesc {
    std::string assembly;
    std::vector<CodeVariableDesc> variables;
    std::vector<CodeScriptDesc> scripts;
    // Refuse, with the line, a name the runner would not bind at load: a call of a function that
    // is neither a built-in (with the declared number of arguments) nor one of the scripts, and a
    // variable that is neither declared nor a built-in variable. Off: every name goes into the
    // file as written (tests of the runner's own load errors).
    bool checkNames = false;
    // Names that stand for numbers in the code (the game's objects, rooms, scripts and
    // resources), looked up before the runner's constants.
    std::map<std::string, int32_t> constants;
    // Names that two things of the game share ("sprite 0 and object 2"): code that uses one is
    // refused, since it cannot tell which the name means.
    std::map<std::string, std::string> ambiguous;
    // Functions of the game's extension packages, which the runner finds by name at load.
    std::vector<std::string> extensionFunctions;
};

// Adds the SCPT, CODE, VARI and FUNC chunks (the header's format decides the layouts: 15 and
// above the newer ones). False with a reason ("line N: ..." for the code) when the text does
// not assemble, a name does not bind or a script names no code entry. assembled (optional)
// receives the assembler's output (entry names in CODE order, instruction offsets and lines).
bool GameBuilder_AddCode(CGameBuilder& builder, const GameCodeDesc& code, std::string* error = nullptr,
                         AsmOutput* assembled = nullptr);
