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

// Operations (bits 4-0 of the opcode byte). Two opcode bytes with the same low five bits share
// a handler and tell their forms apart by bits 7-5 and the types.
enum VMOperation : uint32_t {
    VMOP_PUSH = 0,        // push / pushv: push the operand (constant or variable) by the first type
    VMOP_PUSHLOC = 1,     // push.l: push a copy of local slot id - 100000 (16 bytes)
    VMOP_PUSHGLB = 2,     // push.g: push a copy of global slot id - 100000 (16 bytes)
    VMOP_PUSHBLTN = 3,    // push.b: push the value of a built-in variable (16 bytes)
    VMOP_PUSHI = 4,       // push.i: push the signed immediate as an int32 (4 bytes)
    VMOP_POP = 5,         // pop / popv: pop a value into a variable; first type 15 rotates slots
    VMOP_DUP = 6,         // dup: copy the top slots (or swap values in swap mode)
    VMOP_CONV = 7,        // conv: replace the top operand by its conversion to the second type
    VMOP_MUL = 8,         // mul: a, b -> a * b (number times string repeats the string)
    VMOP_DIV = 9,         // div: a, b -> a / b
    VMOP_REM = 10,        // rem: a, b -> integer quotient of a by b (truncating)
    VMOP_MOD = 11,        // mod: a, b -> remainder with the sign of a
    VMOP_ADD = 12,        // add: a, b -> a + b (string + string concatenates)
    VMOP_SUB = 13,        // sub: a, b -> a - b
    VMOP_AND = 14,        // and: a, b -> a & b (logical for two bools)
    VMOP_OR = 15,         // or: a, b -> a | b (logical for two bools)
    VMOP_XOR = 16,        // xor: a, b -> a ^ b (logical for two bools)
    VMOP_NEG = 17,        // neg: a -> -a
    VMOP_NOT = 18,        // not: a -> ~a (logical not of a bool)
    VMOP_SHL = 19,        // shl: a, b -> a << b
    VMOP_SHR = 20,        // shr: a, b -> a >> b (arithmetic, or logical with bit 15)
    VMOP_SET = 21,        // set: a, b -> bool (a cmp b), comparison kind in the mode field
    VMOP_B = 22,          // b: jump
    VMOP_BT = 23,         // bt: pop int32; jump when non-zero
    VMOP_BF = 24,         // bf: pop int32; jump when zero
    VMOP_CALL = 25,       // call: args -> result (built-in, script or, as callv, a function value)
    VMOP_PUSHENV = 26,    // pushenv: pop a with-target and start a with-block
    VMOP_POPENV = 27,     // popenv: next instance of the with-block, or leave it
    VMOP_RET = 28,        // ret: return the top value to the caller (or end the code)
    VMOP_EXIT = 29,       // exit: return the real 0 to the caller (or end the code)
    VMOP_POPZ = 30,       // popz: discard the top operand, releasing what it holds
    VMOP_BREAK = 31,      // break (0xFF...): debugger trap (sub-code 0) or array index check (-1)
};

// Opcode bytes as the compiler emits them.
enum VMOpcode : uint8_t {
    OP_POPV = 0x05,
    OP_CONV = 0x07,
    OP_MUL = 0x08,
    OP_DIV = 0x09,
    OP_REM = 0x0A,
    OP_MOD = 0x0B,
    OP_ADD = 0x0C,
    OP_SUB = 0x0D,
    OP_AND = 0x0E,
    OP_OR = 0x0F,
    OP_XOR = 0x10,
    OP_NEG = 0x11,
    OP_NOT = 0x12,
    OP_SHL = 0x13,
    OP_SHR = 0x14,
    OP_SET = 0x15,
    OP_POP = 0x45,      // pop with a variable operand
    OP_PUSHV = 0x80,
    OP_PUSHI = 0x84,    // value in the immediate
    OP_DUP = 0x86,      // immediate: count and mode
    OP_CALLV = 0x99,    // call of a value on the stack, no operand
    OP_RET = 0x9C,
    OP_EXIT = 0x9D,
    OP_POPZ = 0x9E,
    OP_B = 0xB6,
    OP_BT = 0xB7,
    OP_BF = 0xB8,
    OP_PUSHENV = 0xBA,  // offset to just past the matching popenv
    OP_POPENV = 0xBB,   // offset back to the block start
    OP_PUSH = 0xC0,     // operand by the first type
    OP_PUSHLOC = 0xC1,  // variable operand
    OP_PUSHGLB = 0xC2,  // variable operand
    OP_PUSHBLTN = 0xC3, // variable operand
    OP_CALL = 0xD9,     // operand = function id, immediate = argument count
    OP_BREAK = 0xFF,    // immediate = sub-code
};

enum : uint32_t {
    OPFLAG_SINGLE = 0x80,
    OPFLAG_OPERAND = 0x40,
    OPFLAG_BRANCH = 0x20,
    OPMASK_OPERATION = 0x1F,
};

// Type codes (4 bits) with their stack widths and operand sizes.
enum VMType : uint32_t {
    VT_DOUBLE = 0,    // ".d"  8-byte slot, 8-byte operand
    VT_FLOAT = 1,     // ".f"  4-byte slot, 4-byte operand
    VT_INT = 2,       // ".i"  4-byte slot, 4-byte operand
    VT_LONG = 3,      // ".l"  8-byte slot, 8-byte operand
    VT_BOOL = 4,      // ".b"  4-byte slot (int32 0 or 1), 4-byte operand
    VT_VARIABLE = 5,  // ".v"  16-byte slot (an RValue); the operand is a variable reference
    VT_STRING = 6,    // ".s"  4-byte string slot; the operand indexes the game's string table
    VT_DSTRING = 7,   // ".ds" like ".s", from the texts of the watch being evaluated
    VT_DELETE = 8,    // pop: delete form (no suffix, no operand)
    VT_UNDEFINED = 9, // pop/slot reading: undefined without a slot (no suffix, no operand)
    VT_ERROR = 15,    // ".e"  a 16-bit integer held in the immediate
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

// Variable operand (type 5, one word).
enum : uint32_t {
    VAROP_ID_MASK = 0x0FFFFFFF,  // bits 27-0: the variable id
    VAROP_NOT_CONFIGURABLE = 1u << 28, // pop with first type 2: clear PROP_CONFIGURABLE
    VAROP_INSTANCE_IMMEDIATE = 1u << 29, // clear: the instance is popped from the stack
    VAROP_INSTANCE_ID = 1u << 30,  // add 100000 to the instance (it is then an instance id)
    VAROP_NO_INDEX = 1u << 31,     // clear: an array index is popped from the stack
};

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

// Words that follow the last instruction of every loaded entry: an "exit", so a run that
// reaches the end of the words (or an operand cut short by it) ends as the end of code does.
constexpr uint32_t VM_END_WORD = 0x9D0F0000u;
constexpr int32_t VM_WORD_PADDING = 16;

// A break word that the debugger executes in place of an instruction.
constexpr uint32_t VM_BREAK_WORD = 0xFF0F0000u;

// Word field access.
inline uint32_t VM_OpcodeByte(uint32_t w) { return w >> 24; }
inline uint32_t VM_Operation(uint32_t w) { return (w >> 24) & OPMASK_OPERATION; }
inline uint32_t VM_Type1(uint32_t w) { return (w >> 16) & 0xF; }
inline uint32_t VM_Type2(uint32_t w) { return (w >> 20) & 0xF; }
inline int32_t VM_Immediate(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }
inline uint32_t VM_Mode(uint32_t w) { return (w >> 8) & 0xF; }
inline bool VM_HasOperand(uint32_t w) { return (w & 0x40000000u) != 0; }
// Signed 23-bit word offset of a branch-form instruction.
inline int32_t VM_BranchOffset(uint32_t w) { return static_cast<int32_t>(w << 9) >> 9; }

// The first word of "pop.v.v" into a local (the instruction compiled code stores a value into a
// local with): the fast paths recognise it by this exact word.
constexpr uint32_t VM_WORD_POP_LOCAL = 0x4555FFF9u;

// The local slot that the store starting with the words w0, w1 writes, when it is a pop.v.v
// into a local without an index (instance in the immediate); false for anything else.
inline bool VM_LocalStoreSlot(uint32_t w0, uint32_t w1, uint32_t* slot) {
    constexpr uint32_t kForm = VAROP_NO_INDEX | VAROP_INSTANCE_IMMEDIATE;
    if (w0 != VM_WORD_POP_LOCAL || (w1 & kForm) != kForm) return false;
    *slot = (w1 & VAROP_ID_MASK) - 100000u;
    return true;
}

// A number-constant push (push.i.e, push.i or push.d) starting at p, with avail bytes readable
// there: its length in bytes, its type (VT_INT or VT_DOUBLE), its value and, for the integer
// forms, its integer value. False for any other instruction or when it does not fit.
inline bool VM_NumberConstant(const uint8_t* p, uint32_t avail, uint32_t* length, uint32_t* type, double* value,
                              int32_t* intValue) {
    if (avail < 4) return false;
    uint32_t w;
    __builtin_memcpy(&w, p, 4);
    const uint32_t top = w >> 16;
    if (top == (OP_PUSHI << 8 | VT_ERROR)) {
        *length = 4;
        *type = VT_INT;
        *intValue = VM_Immediate(w);
        *value = *intValue;
    } else if (top == (OP_PUSH << 8 | VT_INT)) {
        if (avail < 8) return false;
        __builtin_memcpy(intValue, p + 4, 4);
        *length = 8;
        *type = VT_INT;
        *value = *intValue;
    } else if (top == (OP_PUSH << 8 | VT_DOUBLE)) {
        if (avail < 12) return false;
        __builtin_memcpy(value, p + 4, 8);
        *length = 12;
        *type = VT_DOUBLE;
    } else {
        return false;
    }
    return true;
}

// Operand size in bytes of a type (0 for types without one).
inline int32_t VM_OperandSize(uint32_t type) {
    static constexpr int8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return kSizes[type & 0xF];
}
// Stack slot width in bytes of a type (0 for types without a slot).
inline int32_t VM_StackSlotSize(uint32_t type) {
    static constexpr int8_t kSizes[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return kSizes[type & 0xF];
}
// Length in bytes of the instruction that starts with word w.
inline int32_t VM_InstructionLength(uint32_t w) { return 4 + (VM_HasOperand(w) ? VM_OperandSize(VM_Type1(w)) : 0); }

// Mnemonic by opcode byte ("unknown" for bytes the table lacks) and type suffix by type code
// ("" for types without one).
const char* VM_OpcodeName(uint32_t opcodeByte);
const char* VM_TypeName(uint32_t type);
