// The bytecode: instruction word layout, opcodes and type codes, with what each instruction
// does to the value stack. Reading this file top to bottom is reading the machine.
//
// Instruction word (32 bits, little-endian):
//   bits 31-24  opcode byte: 0x80 single-type form, 0x40 an operand follows the word,
//               0x20 branch form, bits 4-0 the operation (0..31) that selects the handler
//   bits 23-20  second type (the left operand, or the destination of conv)
//   bits 19-16  first type (the operand on top of the stack)
//   bits 15-0   signed 16-bit immediate (instance type, argument count, small integer)
//   bits 11-8   mode: 0 the typed form, other values the object-runtime forms (comparison kind
//               of "set"); bit 15 of shr marks the unsigned shift
//   bits 22-0   branch form: signed offset in words; target = instruction address + offset * 4
//
// The value stack grows downwards. Slot widths by type: double 8, float 4, int32 4, int64 8,
// bool 4 (int32 0 or 1), variable 16 (a whole RValue), string 4 (a string-slot handle that owns
// one reference of its RefString). Instance references and array indices are int32 slots.
#pragma once

#include <cstdint>

#include "vm/Code_Variable.h"

// Every list below is written once and expanded where it is needed (the enums here, the
// handler table and dispatch table of the run loop, the disassembler, the assembler), so no
// two copies can drift apart.

// Operations (bits 4-0 of the opcode byte), each with the handler that runs it out of line
// (null: the run loop runs it itself) and what it does to the value stack. Two opcode bytes
// with the same low five bits share a handler and tell their forms apart by bits 7-5 and the
// types.
//   X(name, number, handler)
#define VM_OPERATIONS(X)                                                                                    \
    X(PUSH, 0, Push)                /* push / pushv: push the operand (constant or variable) by type 1 */  \
    X(PUSHLOC, 1, DoPushLocal)      /* push.l: push a copy of local slot id - 100000 (16 bytes) */         \
    X(PUSHGLB, 2, DoPushGlobal)     /* push.g: push a copy of global slot id - 100000 (16 bytes) */        \
    X(PUSHBLTN, 3, DoPushBuiltin)   /* push.b: push the value of a built-in variable (16 bytes) */         \
    X(PUSHI, 4, DoPushI)            /* push.i: push the signed immediate as an int32 (4 bytes) */          \
    X(POP, 5, Pop)                  /* pop / popv: pop a value into a variable; type 1 15 rotates slots */ \
    X(DUP, 6, DoDup)                /* dup: copy the top slots (or swap values in swap mode) */            \
    X(CONV, 7, DoConv)              /* conv: replace the top operand by its conversion to type 2 */        \
    X(MUL, 8, VM_DoArithmetic)      /* mul: a, b -> a * b (number times string repeats the string) */      \
    X(DIV, 9, VM_DoArithmetic)      /* div: a, b -> a / b */                                               \
    X(REM, 10, VM_DoArithmetic)     /* rem: a, b -> integer quotient of a by b (truncating) */             \
    X(MOD, 11, VM_DoArithmetic)     /* mod: a, b -> remainder with the sign of a */                        \
    X(ADD, 12, VM_DoArithmetic)     /* add: a, b -> a + b (string + string concatenates) */                \
    X(SUB, 13, VM_DoArithmetic)     /* sub: a, b -> a - b */                                               \
    X(AND, 14, VM_DoArithmetic)     /* and: a, b -> a & b (logical for two bools) */                       \
    X(OR, 15, VM_DoArithmetic)      /* or: a, b -> a | b (logical for two bools) */                        \
    X(XOR, 16, VM_DoArithmetic)     /* xor: a, b -> a ^ b (logical for two bools) */                       \
    X(NEG, 17, DoNeg)               /* neg: a -> -a */                                                     \
    X(NOT, 18, DoNot)               /* not: a -> ~a (logical not of a bool) */                             \
    X(SHL, 19, VM_DoArithmetic)     /* shl: a, b -> a << b */                                              \
    X(SHR, 20, VM_DoArithmetic)     /* shr: a, b -> a >> b (arithmetic, or logical with bit 15) */         \
    X(SET, 21, DoSet)               /* set: a, b -> bool (a cmp b), comparison kind in the mode field */   \
    X(B, 22, nullptr)               /* b: jump */                                                          \
    X(BT, 23, nullptr)              /* bt: pop int32; jump when non-zero */                                \
    X(BF, 24, nullptr)              /* bf: pop int32; jump when zero */                                    \
    X(CALL, 25, DoCall)             /* call: args -> result (built-in, script or, as callv, a value) */    \
    X(PUSHENV, 26, DoPushEnv)       /* pushenv: pop a with-target and start a with-block */               \
    X(POPENV, 27, DoPopEnv)         /* popenv: next instance of the with-block, or leave it */             \
    X(RET, 28, DoRet)               /* ret: return the top value to the caller (or end the code) */        \
    X(EXIT, 29, DoExit)             /* exit: return the real 0 to the caller (or end the code) */          \
    X(POPZ, 30, DoPopNull)          /* popz: discard the top operand, releasing what it holds */           \
    X(BREAK, 31, DoPopNull)         /* break: debugger trap (sub-code 0) or array index check (-1) */

enum VMOperation : uint32_t {
#define VM_OPERATION_ENUM(name, number, handler) VMOP_##name = number,
    VM_OPERATIONS(VM_OPERATION_ENUM)
#undef VM_OPERATION_ENUM
};
constexpr uint32_t VM_OPERATION_COUNT = 32;

// Bits of the opcode byte.
enum : uint32_t {
    OPFLAG_SINGLE = 0x80,     // single-type form
    OPFLAG_OPERAND = 0x40,    // an operand follows the word
    OPFLAG_BRANCH = 0x20,     // branch form: bits 22-0 of the word are an offset
    OPMASK_OPERATION = 0x1F,  // the operation
};

// Opcode bytes as the compiler emits them, with the operation each runs, the mnemonic of the
// code dump and the spelling the assembler reads (the same but for callv). How many type
// suffixes a mnemonic takes follows from the flag bits (VM_TypeSuffixCount).
//   X(name, byte, operation, mnemonic, assembler spelling)
#define VM_OPCODES(X)                                                                                       \
    X(POPV, 0x05, POP, "popv", "popv")                                                                      \
    X(CONV, 0x07, CONV, "conv", "conv")                                                                     \
    X(MUL, 0x08, MUL, "mul", "mul")                                                                         \
    X(DIV, 0x09, DIV, "div", "div")                                                                         \
    X(REM, 0x0A, REM, "rem", "rem")                                                                         \
    X(MOD, 0x0B, MOD, "mod", "mod")                                                                         \
    X(ADD, 0x0C, ADD, "add", "add")                                                                         \
    X(SUB, 0x0D, SUB, "sub", "sub")                                                                         \
    X(AND, 0x0E, AND, "and", "and")                                                                         \
    X(OR, 0x0F, OR, "or", "or")                                                                             \
    X(XOR, 0x10, XOR, "xor", "xor")                                                                         \
    X(NEG, 0x11, NEG, "neg", "neg")                                                                         \
    X(NOT, 0x12, NOT, "not", "not")                                                                         \
    X(SHL, 0x13, SHL, "shl", "shl")                                                                         \
    X(SHR, 0x14, SHR, "shr", "shr")                                                                         \
    X(SET, 0x15, SET, "set", "set")                  /* immediate: comparison kind in the mode field */     \
    X(POP, 0x45, POP, "pop", "pop")                  /* variable operand */                                 \
    X(PUSHV, 0x80, PUSH, "pushv", "pushv")                                                                  \
    X(PUSHI, 0x84, PUSHI, "push.i", "push.i")        /* value in the immediate */                           \
    X(DUP, 0x86, DUP, "dup", "dup")                  /* immediate: count and mode */                        \
    X(CALLV, 0x99, CALL, "call", "callv")            /* call of a value on the stack, no operand */         \
    X(RET, 0x9C, RET, "ret", "ret")                                                                         \
    X(EXIT, 0x9D, EXIT, "exit", "exit")                                                                     \
    X(POPZ, 0x9E, POPZ, "popz", "popz")                                                                     \
    X(B, 0xB6, B, "b", "b")                                                                                 \
    X(BT, 0xB7, BT, "bt", "bt")                                                                             \
    X(BF, 0xB8, BF, "bf", "bf")                                                                             \
    X(PUSHENV, 0xBA, PUSHENV, "pushenv", "pushenv")  /* offset to just past the matching popenv */          \
    X(POPENV, 0xBB, POPENV, "popenv", "popenv")      /* offset back to the block start */                   \
    X(PUSH, 0xC0, PUSH, "push", "push")              /* operand by the first type */                        \
    X(PUSHLOC, 0xC1, PUSHLOC, "push.l", "push.l")    /* variable operand */                                 \
    X(PUSHGLB, 0xC2, PUSHGLB, "push.g", "push.g")    /* variable operand */                                 \
    X(PUSHBLTN, 0xC3, PUSHBLTN, "push.b", "push.b")  /* variable operand */                                 \
    X(CALL, 0xD9, CALL, "call", "call")              /* operand: function id; immediate: argument count */  \
    X(BREAK, 0xFF, BREAK, "break", "break")          /* immediate: sub-code */

enum VMOpcode : uint8_t {
#define VM_OPCODE_ENUM(name, byte, operation, mnemonic, spelling) OP_##name = byte,
    VM_OPCODES(VM_OPCODE_ENUM)
#undef VM_OPCODE_ENUM
};
#define VM_OPCODE_RUNS(name, byte, operation, mnemonic, spelling) \
    static_assert(((byte) & OPMASK_OPERATION) == VMOP_##operation, "opcode " mnemonic " runs its operation");
VM_OPCODES(VM_OPCODE_RUNS)
#undef VM_OPCODE_RUNS

// Type codes (4 bits) with their suffix, the size of the operand that follows a word of the
// type and the width of its stack slot (0: none).
//   X(name, code, suffix, operand bytes, slot bytes)
#define VM_TYPES(X)                                                                                         \
    X(DOUBLE, 0, ".d", 8, 8)                                                                                \
    X(FLOAT, 1, ".f", 4, 4)                                                                                 \
    X(INT, 2, ".i", 4, 4)                                                                                   \
    X(LONG, 3, ".l", 8, 8)                                                                                  \
    X(BOOL, 4, ".b", 4, 4)         /* the slot holds an int32 0 or 1 */                                     \
    X(VARIABLE, 5, ".v", 4, 16)    /* the slot holds a whole RValue; the operand is a variable reference */ \
    X(STRING, 6, ".s", 4, 4)       /* a string-slot handle; the operand indexes the game's string table */  \
    X(DSTRING, 7, ".ds", 4, 0)     /* like ".s", from the texts of the watch being evaluated */             \
    X(DELETE, 8, "", 0, 0)         /* pop: delete form */                                                   \
    X(UNDEFINED, 9, "", 0, 0)      /* pop/slot reading: undefined without a slot */                         \
    X(ERROR, 15, ".e", 0, 0)       /* a 16-bit integer held in the immediate */

enum VMType : uint32_t {
#define VM_TYPE_ENUM(name, code, suffix, operandBytes, slotBytes) VT_##name = code,
    VM_TYPES(VM_TYPE_ENUM)
#undef VM_TYPE_ENUM
};

// Comparison kinds of "set" (mode field).
enum VMCompare : uint32_t {
    CMP_NONE = 0,
    CMP_LT = 1,
    CMP_LE = 2,
    CMP_EQ = 3,
    CMP_NE = 4,
    CMP_GE = 5,
    CMP_GT = 6,
    // Object-runtime comparisons.
    CMP_JS_LT = 7,
    CMP_JS_GT = 8,
    CMP_JS_LE = 9,
    CMP_JS_GE = 10,
    CMP_JS_IN = 11,
    CMP_JS_EQ = 12,
    CMP_JS_NE = 13,
    CMP_JS_SEQ = 14,
    CMP_JS_SNE = 15,
};

// ---------------------------------------------------------------------------------------------
// Reading a word. Every test of a word's bits has a name here; the interpreter's files use
// these, never a mask of their own.

// Fields.
constexpr uint32_t VM_OpcodeByte(uint32_t w) { return w >> 24; }
constexpr uint32_t VM_Operation(uint32_t w) { return (w >> 24) & OPMASK_OPERATION; }
constexpr uint32_t VM_Type1(uint32_t w) { return (w >> 16) & 0xF; }
constexpr uint32_t VM_Type2(uint32_t w) { return (w >> 20) & 0xF; }
// Both types as one byte (second type in the high nibble); some forms give it a meaning of its
// own (ret's return type, popenv's leave marker).
constexpr uint32_t VM_TypeByte(uint32_t w) { return (w >> 16) & 0xFF; }
constexpr uint32_t VM_TypePair(uint32_t t1, uint32_t t2) { return t2 << 4 | t1; }
constexpr int32_t VM_Immediate(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }
constexpr uint32_t VM_Mode(uint32_t w) { return (w >> 8) & 0xF; }
constexpr bool VM_HasOperand(uint32_t w) { return (w & (OPFLAG_OPERAND << 24)) != 0; }
// Signed 23-bit word offset of a branch-form instruction, and the byte address it leads to
// from the instruction at pc.
constexpr int32_t VM_BranchOffset(uint32_t w) { return static_cast<int32_t>(w << 9) >> 9; }
constexpr uint32_t VM_BranchTarget(uint32_t pc, uint32_t w) { return pc + static_cast<uint32_t>(VM_BranchOffset(w)) * 4u; }

// A word built from its fields (the immediate's low 16 bits).
constexpr uint32_t VM_Word(uint32_t opcode, uint32_t t1, uint32_t t2, int32_t immediate) {
    return opcode << 24 | VM_TypePair(t1, t2) << 16 | (static_cast<uint32_t>(immediate) & 0xFFFF);
}

// Forms, by opcode byte: a branch whose low 23 bits are a word offset (b, bt, bf, pushenv,
// popenv: single-type and branch bits, no operand), and how many type suffixes a mnemonic
// takes (two for the two-type form, one for the single-type form, none for the branch form).
constexpr bool VM_IsBranchOpcode(uint32_t opcode) {
    return (opcode & (OPFLAG_SINGLE | OPFLAG_BRANCH | OPFLAG_OPERAND)) == (OPFLAG_SINGLE | OPFLAG_BRANCH);
}
constexpr int VM_TypeSuffixCount(uint32_t opcode) {
    return (opcode & OPFLAG_BRANCH) ? 0 : (opcode & OPFLAG_SINGLE) ? 1 : 2;
}
// A two-type word of an operation on two values (no flag bits, both types ".v"): its opcode
// byte is its operation (add.v.v, set.v.v ...).
constexpr bool VM_IsValueOperation(uint32_t w) {
    return VM_OpcodeByte(w) <= OPMASK_OPERATION && VM_TypeByte(w) == VM_TypePair(VT_VARIABLE, VT_VARIABLE);
}
constexpr bool VM_IsBreak(uint32_t w) { return VM_OpcodeByte(w) == OP_BREAK; }

// Mode field: 0 is the typed form, anything else an object-runtime form; the typed comparison
// kinds of "set" are 1 (lt) to 6 (gt).
constexpr bool VM_IsTypedForm(uint32_t w) { return VM_Mode(w) == 0; }
constexpr bool VM_IsTypedCompare(uint32_t kind) { return kind - CMP_LT <= CMP_GT - CMP_LT; }
// conv: mode bit 0 converts to a bool, bit 1 to a number, through the object runtime.
constexpr bool VM_ConvIsObjectForm(uint32_t w) { return (VM_Mode(w) & 3u) != 0; }
constexpr bool VM_ConvToBool(uint32_t w) { return (VM_Mode(w) & 1u) != 0; }
// shr: bit 15 shifts without the sign.
constexpr bool VM_IsUnsignedShift(uint32_t w) { return (w & 0x8000u) != 0; }

// dup: swap mode when bits 8-15 are set (the top e values, bits 4-7, move below the next f,
// bits 0-3); otherwise a count n (bits 0-14) and, with bit 15, one slot picked n slots down.
constexpr bool VM_DupIsSwap(uint32_t w) { return (w & 0xFF00u) != 0; }
constexpr uint32_t VM_DupSwapTop(uint32_t w) { return (w >> 4) & 0xF; }
constexpr uint32_t VM_DupSwapUnder(uint32_t w) { return w & 0xF; }
constexpr uint32_t VM_DupCount(uint32_t w) { return w & 0x7FFF; }
constexpr bool VM_DupPicks(uint32_t w) { return (w & 0x8000u) != 0; }

// pop with first type 15 (rotation): the top slot moves this many bytes up (the immediate's
// low byte, signed, in words), then the stack pointer moves by the high byte (likewise).
constexpr int32_t VM_RotateDistance(uint32_t w) { return static_cast<int8_t>(w & 0xFF) * 4; }
constexpr int32_t VM_RotateMove(uint32_t w) { return static_cast<int8_t>((w >> 8) & 0xFF) * 4; }

// pushenv with bit 23: the with-target is an object value (object runtime). popenv with the
// type byte 0xF0: leave the block at once (break).
constexpr bool VM_PushEnvOnObject(uint32_t w) { return (w & (1u << 23)) != 0; }
constexpr bool VM_PopEnvLeaves(uint32_t w) { return VM_TypeByte(w) == 0xF0; }

// Variable operand (type 5, one word).
enum : uint32_t {
    VAROP_ID_MASK = 0x0FFFFFFF,  // bits 27-0: the variable id
    VAROP_NOT_CONFIGURABLE = 1u << 28, // pop with first type 2: clear PROP_CONFIGURABLE
    VAROP_INSTANCE_IMMEDIATE = 1u << 29, // clear: the instance is popped from the stack
    VAROP_INSTANCE_ID = 1u << 30,  // add VM_INSTANCE_ID_BASE to the instance (it is then an instance id)
    VAROP_NO_INDEX = 1u << 31,     // clear: an array index is popped from the stack
};
constexpr int32_t VM_INSTANCE_ID_BASE = 100000;
constexpr uint32_t VM_VarId(uint32_t operand) { return operand & VAROP_ID_MASK; }
// The slot a variable id names (ids from 100000 name slots; below that the unsigned result is
// out of range of every slot table).
constexpr uint32_t VM_VarSlot(uint32_t operand) { return VM_VarId(operand) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE); }
constexpr bool VM_IsBuiltinVariableId(uint32_t id) { return id < static_cast<uint32_t>(VARIABLE_ID_BUILTIN_LIMIT); }
constexpr bool VM_VarPopsIndex(uint32_t operand) { return (operand & VAROP_NO_INDEX) == 0; }
constexpr bool VM_VarPopsInstance(uint32_t operand) { return (operand & VAROP_INSTANCE_IMMEDIATE) == 0; }
// A whole variable (no index) of the instance type in the immediate (not an instance id).
constexpr bool VM_VarIsPlain(uint32_t operand) {
    return (operand & (VAROP_NO_INDEX | VAROP_INSTANCE_IMMEDIATE | VAROP_INSTANCE_ID)) ==
           (VAROP_NO_INDEX | VAROP_INSTANCE_IMMEDIATE);
}

// Instance types in the immediate of variable instructions.
enum VMInstanceType : int32_t {
    INST_SELF = -1,
    INST_OTHER = -2,
    INST_ALL = -3,
    INST_NOONE = -4,
    INST_GLOBAL = -5,
    INST_GLOBAL_OR_SELF = -6,
    INST_LOCAL = -7,
    INST_LOCAL_OR_SELF = -8,
    INST_STACK_OBJECT = -9,
    INST_STACK_OBJECT_KEY = -10,
    INST_SCOPE_CHAIN = -11,
    INST_JS_SCOPE = -12,
    INST_ENCLOSING = -13,
    INST_UNRESOLVED = -14,
};

// Break sub-codes.
enum : int32_t {
    BREAK_TRAP = 0,
    BREAK_CHECK_INDEX = -1,
};

// A real whose truncation fits an int64 (the bitwise operations on reals need one).
constexpr bool VM_FitsInt64(double x) { return x > -9.2e18 && x < 9.2e18; }

// Words that follow the last instruction of every loaded entry: an "exit", so a run that
// reaches the end of the words (or an operand cut short by it) ends as the end of code does.
constexpr uint32_t VM_END_WORD = VM_Word(OP_EXIT, VT_ERROR, 0, 0);
constexpr int32_t VM_WORD_PADDING = 16;

// A break word that the debugger executes in place of an instruction.
constexpr uint32_t VM_BREAK_WORD = VM_Word(OP_BREAK, VT_ERROR, 0, BREAK_TRAP);

// The first word of "pop.v.v" into a local (the instruction compiled code stores a value into a
// local with): the fast paths recognise it by this exact word.
constexpr uint32_t VM_WORD_POP_LOCAL = VM_Word(OP_POP, VT_VARIABLE, VT_VARIABLE, INST_LOCAL);

// The local slot that the store starting with the words w0, w1 writes, when it is a pop.v.v
// into a local without an index (instance in the immediate); false for anything else.
inline bool VM_LocalStoreSlot(uint32_t w0, uint32_t w1, uint32_t* slot) {
    constexpr uint32_t kForm = VAROP_NO_INDEX | VAROP_INSTANCE_IMMEDIATE;
    if (w0 != VM_WORD_POP_LOCAL || (w1 & kForm) != kForm) return false;
    *slot = VM_VarSlot(w1);
    return true;
}

// Opcode byte and type byte of a word, and those of the number-constant pushes: push.i.e and
// push.e (in the immediate; both push it as an int32), push.i and push.d (in the operand).
constexpr uint32_t VM_OpcodeAndTypes(uint32_t w) { return w >> 16; }
constexpr uint32_t VM_PUSH_INT_IMMEDIATE = VM_OpcodeAndTypes(VM_Word(OP_PUSHI, VT_ERROR, 0, 0));
constexpr uint32_t VM_PUSH_SHORT = VM_OpcodeAndTypes(VM_Word(OP_PUSH, VT_ERROR, 0, 0));
// push.i.e or push.e: a whole number held in the immediate.
constexpr bool VM_IsImmediateConstant(uint32_t w) {
    return VM_OpcodeAndTypes(w) == VM_PUSH_INT_IMMEDIATE || VM_OpcodeAndTypes(w) == VM_PUSH_SHORT;
}
constexpr uint32_t VM_PUSH_INT = VM_OpcodeAndTypes(VM_Word(OP_PUSH, VT_INT, 0, 0));
constexpr uint32_t VM_PUSH_DOUBLE = VM_OpcodeAndTypes(VM_Word(OP_PUSH, VT_DOUBLE, 0, 0));
constexpr bool VM_IsNumberConstant(uint32_t w) {
    return VM_IsImmediateConstant(w) || VM_OpcodeAndTypes(w) == VM_PUSH_INT || VM_OpcodeAndTypes(w) == VM_PUSH_DOUBLE;
}

// A number-constant push starting at p, with avail bytes readable there: its length in bytes,
// its type (VT_INT or VT_DOUBLE), its value and, for the integer forms, its integer value.
// False for any other instruction or when it does not fit.
inline bool VM_NumberConstant(const uint8_t* p, uint32_t avail, uint32_t* length, uint32_t* type, double* value,
                              int32_t* intValue) {
    if (avail < 4) return false;
    uint32_t w;
    __builtin_memcpy(&w, p, 4);
    const uint32_t top = VM_OpcodeAndTypes(w);
    if (VM_IsImmediateConstant(w)) {
        *length = 4;
        *type = VT_INT;
        *intValue = VM_Immediate(w);
        *value = *intValue;
    } else if (top == VM_PUSH_INT) {
        if (avail < 8) return false;
        __builtin_memcpy(intValue, p + 4, 4);
        *length = 8;
        *type = VT_INT;
        *value = *intValue;
    } else if (top == VM_PUSH_DOUBLE) {
        if (avail < 12) return false;
        __builtin_memcpy(value, p + 4, 8);
        *length = 12;
        *type = VT_DOUBLE;
    } else {
        return false;
    }
    return true;
}

// Operand size and stack slot width in bytes of each type code (0: none), from the type list.
struct VMTypeSizes {
    int8_t operand[16];
    int8_t slot[16];
};
inline constexpr VMTypeSizes kVMTypeSizes = [] {
    VMTypeSizes t{};
#define VM_TYPE_SIZES(name, code, suffix, operandBytes, slotBytes) \
    t.operand[code] = operandBytes;                               \
    t.slot[code] = slotBytes;
    VM_TYPES(VM_TYPE_SIZES)
#undef VM_TYPE_SIZES
    return t;
}();
// Operand size in bytes of a type (0 for types without one).
inline int32_t VM_OperandSize(uint32_t type) { return kVMTypeSizes.operand[type & 0xF]; }
// Stack slot width in bytes of a type (0 for types without a slot).
inline int32_t VM_StackSlotSize(uint32_t type) { return kVMTypeSizes.slot[type & 0xF]; }
// Length in bytes of the instruction that starts with word w.
inline int32_t VM_InstructionLength(uint32_t w) { return 4 + (VM_HasOperand(w) ? VM_OperandSize(VM_Type1(w)) : 0); }

// Keys of the run loop's dispatch table: the operation (5 bits) and the type byte of the word.
// Branch words have offset bits where the types are, so each of their keys leads to the branch.
constexpr uint32_t VM_DISPATCH_KEYS = 8192;
constexpr uint32_t VM_DispatchKey(uint32_t w) { return (w >> 16) & (VM_DISPATCH_KEYS - 1); }
constexpr uint32_t VM_DispatchKeyOf(uint32_t operation, uint32_t t1, uint32_t t2) {
    return operation << 8 | VM_TypePair(t1, t2);
}

// Mnemonic by opcode byte ("unknown" for bytes the table lacks) and type suffix by type code
// ("" for types without one).
const char* VM_OpcodeName(uint32_t opcodeByte);
const char* VM_TypeName(uint32_t type);
