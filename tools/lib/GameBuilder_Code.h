// Compiled code for the game-file builder: code entries written with the assembler, the
// variables and functions they use, and scripts, laid out as the chunks SCPT, CODE, VARI and
// FUNC with the reference chains that the runner's loader follows to bind each name.
//
// In the assembler text, "$name" in a variable operand names a variable: a declared one
// (global, instance or local, with its slot index) or, when not declared, a built-in variable
// bound by name at load ("push.v self.$hp", "pop.v.v global.$score", "push.b.v
// builtin.$argument_count"). "call.i NAME ARGC" names any function (built-in, script,
// script_execute), bound by name at load.
//
// Description directives (GameDesc):
//   variable global|instance|local NAME INDEX
//   script NAME CODE_ENTRY_NAME       (script slots in order; "script -" leaves a slot empty)
//   code                              assembler text up to a line "end"; writes the chunks
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameBuilder;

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
};

// Adds the SCPT, CODE, VARI and FUNC chunks (the header's format decides the layouts: 15 and
// above the newer ones). False with a reason when the text does not assemble or a script names
// no code entry. codeIndex (optional) receives each entry's CODE index by name order.
bool GameBuilder_AddCode(CGameBuilder& builder, const GameCodeDesc& code, std::string* error = nullptr);
// The CODE index of an entry name in a description, or -1.
int32_t GameCode_EntryIndex(const GameCodeDesc& code, const std::string& name);

// Registers the description directives above (once) and forgets declarations that an earlier
// description left without a code block; called as each description starts.
void GameDesc_RegisterCodeDirectives();
