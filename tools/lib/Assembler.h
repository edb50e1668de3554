// The bytecode assembler: turns a readable text form of instructions into code entries laid out
// as the game file's CODE chunk holds them, with a string table (STRG) for the ".s" operands.
//
// Text form, one item per line; ';' starts a comment that runs to the end of the line:
//
//   .code NAME [locals=N] [args=N]   start a code entry (entries end at the next .code)
//   LABEL:                           a branch target (may stand before an instruction)
//   MNEMONIC[.T1[.T2]] [OPERANDS]    one instruction
//   .word VALUE                      a raw 32-bit word (for malformed-code tests)
//
// Mnemonics and suffixes are those the bytecode dump prints: "push.i.e 5" is the push.i
// opcode (0x84) with its ".e" type, "push.i 5" the push opcode (0xC0) with an int32 operand.
// Types: .d double, .f float, .i int32, .l int64, .b bool, .v variable, .s string,
// .ds watch string, .e 16-bit immediate. Two-type instructions name the first type (the
// operand on top of the stack, or the source of conv) then the second (the operand beneath it,
// or the destination of conv): "add.i.v" adds an int32 on top to a value beneath it.
//
// Operands:
//   push.d 2.5 / nan / inf / -inf   push.f 1.5   push.i -7   push.l 9000000000   push.b true
//   (a number operand may also be a constant's name: push.i c_white, push.e buffer_u8)
//   push.e 12 (immediate)           push.i.e 12 (immediate)   push.s "text\n" (escapes \n \t
//   \" \\ \xHH; the text is added to the string table) or push.s #3 (string-table index)
//   Variables (push.v, push.l.v, push.g.v, push.b.v, pop.v.v, ...): INSTANCE.SLOT, where SLOT
//   is a number n (variable id 100000 + n) or #ID (a raw id, e.g. a built-in variable), and
//   INSTANCE is self, other, all, noone, global, builtin (-6), local, localself (-8), or a
//   number (an object index, or an instance type). Suffix "[]": the array index is popped
//   from the stack. Prefix "stack." (e.g. "stack.5"): the instance is popped from the stack.
//   set.T1.T2 KIND: lt le eq ne ge gt, js_lt js_gt js_le js_ge in js_eq js_ne js_seq js_sne
//   or a number (the comparison kind)
//   call.i FUNCTION ARGC: FUNCTION is a function id or a name given to the function resolver
//   callv.v ARGC, dup.T N (N: the raw 16-bit count and mode), popz.T, ret.T, exit.T,
//   break SUBCODE (0 the debugger trap, -1 the array index check)
//   pop.e.T N [M]: rotation: the top slot of type T moves N words up, then the stack pointer
//   moves by M words
//   b / bt / bf / pushenv / popenv LABEL (or a signed word offset written +N / -N)
//   push.i @LABEL                    the label's code position (its byte offset in the entry),
//                                    as a try statement hands its handlers to "@@try_hook@@"
//   Every two-type instruction also takes "mode=N" (the mode field: object-runtime forms),
//   "unsigned" (bit 15, for shr) and "imm=N" (the raw 16-bit immediate).
//
// Output (little-endian, as the loader reads the game file):
//   every string: u32 length, the text, NUL; STRG offsets point at the length.
//   every CODE entry (format above 14): u32 name offset, u32 bytecode length, u16 locals,
//   u16 arguments, s32 offset of the bytecode counted from this field, u32 start offset;
//   then, in this assembler, the entry's own bytecode.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AsmOutput {
    std::vector<uint8_t> data;            // the game-data image (strings, entries, bytecode)
    std::vector<uint32_t> codeOffsets;    // CODE chunk: offset of each entry in data
    std::vector<uint32_t> stringOffsets;  // STRG: offset of each string record in data
    std::vector<std::string> codeNames;   // entry names in order
    std::vector<std::vector<uint32_t>> codeWords;  // each entry's words (for inspection)
    std::vector<int> codeLines;           // the line of each entry's ".code" (0: the implicit entry)
    // Each entry's instructions in order: byte offset in the entry and the line that made it.
    std::vector<std::vector<std::pair<uint32_t, int>>> instructionLines;
};

// Resolves a function name of "call.i" to its function id; answers false when unknown.
using AsmNameResolver = std::function<bool(const std::string& name, int32_t& id)>;

// The names an assembly may use beyond the text's own.
struct AsmNames {
    // "call.i NAME ARGC": the function id of NAME, or false with a reason in why (an empty
    // reason reads "unknown function NAME").
    std::function<bool(const std::string& name, int32_t argc, int32_t& id, std::string& why)> function;
    // A name standing where an instruction takes a number ("push.i c_white",
    // "push.e buffer_fixed"): its value, or false. Null: only numbers.
    std::function<bool(const std::string& name, double& value)> constant;
    // The message for a name that constant refused ("unknown constant c_whte (did you mean
    // c_white?)"); null or an empty answer: "unknown constant NAME".
    std::function<std::string(const std::string& name)> unknownConstant;
};

// Assembles text. On failure answers false with "line N: reason" in error.
bool Asm_Assemble(const std::string& text, AsmOutput& out, std::string& error, const AsmNames& names);
// As above with a function resolver (null: Asm_ResolveFunction) and the engine's constants.
bool Asm_Assemble(const std::string& text, AsmOutput& out, std::string& error,
                  const AsmNameResolver& resolver = AsmNameResolver());

// The default resolver: the built-in function table and the other name lookups of the runner.
bool Asm_ResolveFunction(const std::string& name, int32_t& id);
// The names of the runner as the build exported them (EngineNames.h): built-in functions (a call
// must pass the declared number of arguments) and constants. Needs no engine start-up.
AsmNames Asm_EngineNames();

// A listing of the assembled entries: each entry's name and line, then per instruction its byte
// offset in the entry (the offset run-time messages give), its first word and its source line.
std::string Asm_Listing(const AsmOutput& out, const std::string& text);
