// The check of an entry's bytecode before it first runs: an abstract run over every path that
// follows what each value-stack slot holds. The run loop trusts the kind of memory in a slot (a
// string slot holds a handle, a value slot a whole RValue with its pointers), so code in which a
// path could read a slot as another kind of memory than it was pushed as, pop more than it
// pushed, or meet the same instruction with two stacks of different layout is refused instead
// of run. Plain numbers of one width are interchangeable: an int32, a bool and a float are all
// four bytes without a pointer, so a bool on one path and an int32 on another (what a compiled
// short circuit leaves) agree, as do a double and an int64.
#include "vm/VM_Internal.h"
#include "vm/Code_Function.h"
#include "vm/VM_Variables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxDepth = 4096;
constexpr size_t kMaxStates = 1u << 22;  // slots kept over all instructions

// What a slot holds, as far as memory is concerned: one char per slot.
enum SlotClass : char {
    kNone = 0,         // a type without a slot
    kPlain4 = '4',     // int32, bool, float
    kPlain8 = '8',     // double, int64
    kHandle = 's',     // a string-slot handle (owns a reference)
    kValue = 'v',      // a whole RValue
    kWithRecord = 'w', // the with-block record of pushenv (no instruction reads it as a value)
};

char ClassOf(uint32_t type) {
    switch (type) {
        case VT_INT:
        case VT_BOOL:
        case VT_FLOAT: return kPlain4;
        case VT_DOUBLE:
        case VT_LONG: return kPlain8;
        case VT_STRING: return kHandle;
        case VT_VARIABLE: return kValue;
        default: return kNone;
    }
}

using Stack = std::string;

int32_t SlotBytes(char c) {
    switch (c) {
        case kPlain4:
        case kHandle: return 4;
        case kPlain8: return 8;
        case kValue: return 16;
        case kWithRecord: return VM_WITH_RECORD_SIZE;
        default: return 0;
    }
}

struct Verifier {
    const uint8_t* code;
    uint32_t size;
    std::vector<int8_t> seen;       // per word: state known
    std::vector<Stack> states;      // per word
    std::vector<uint32_t> work;
    size_t kept = 0;
    char* why;
    size_t whyLength;

    bool Fail(uint32_t pc, const char* reason) {
        std::snprintf(why, whyLength, "at %08x: %s", pc, reason);
        return false;
    }

    // A call of a built-in passes at least the arguments its body reads: a shorter call would
    // read the missing ones from whatever lies on the stack, so it is refused here, before the
    // code first runs.
    bool BuiltinCountFits(uint32_t pc, int32_t id, int32_t argc) {
        const BuiltinFunction* f = id < FUNCTION_ID_SCRIPT_BASE ? Function_GetRecord(id) : nullptr;
        if (f == nullptr || Function_TakesArgumentCount(f, argc)) return true;
        std::snprintf(why, whyLength, "at %08x: %s needs %d argument%s, the call passes %d", pc, f->name,
                      f->fewestArgs, f->fewestArgs == 1 ? "" : "s", argc);
        return false;
    }

    bool Reach(uint32_t pc, const Stack& s, uint32_t from) {
        if (pc >= size) return true;  // the end of the words: the run ends there
        uint32_t i = pc / 4;
        if (seen[i]) {
            if (states[i] != s) return Fail(from, "the stack differs where paths meet");
            return true;
        }
        kept += s.size();
        if (kept > kMaxStates) return Fail(from, "too complex to check");
        seen[i] = 1;
        states[i] = s;
        work.push_back(pc);
        return true;
    }

    // Takes the top slot as the given type: it must hold that type's kind of memory.
    static bool Pop(Stack& s, uint32_t type) {
        if (s.empty() || s.back() != ClassOf(type)) return false;
        s.pop_back();
        return true;
    }
    // An int32 operand (branch condition, instance, array index).
    static bool PopInt(Stack& s) { return Pop(s, VT_INT); }
    // Consumption through VM_StackSlotToValue: types without a slot take nothing.
    static bool PopAny(Stack& s, uint32_t type) {
        if (VM_StackSlotSize(type) == 0) return true;
        return Pop(s, type);
    }
    static bool TopIs(const Stack& s, uint32_t type) { return !s.empty() && s.back() == ClassOf(type); }

    bool Step(uint32_t pc) {
        Stack s = states[pc / 4];
        uint32_t w;
        std::memcpy(&w, code + pc, 4);
        uint32_t len = static_cast<uint32_t>(VM_InstructionLength(w));
        if (pc + len > size) return Fail(pc, "an operand runs past the end");
        uint32_t next = pc + len;
        uint32_t op = VM_Operation(w), t1 = VM_Type1(w), t2 = VM_Type2(w);
        bool operand = VM_HasOperand(w);
        uint32_t opnd = 0;
        if (len >= 8) std::memcpy(&opnd, code + pc + 4, 4);
        auto popVariableRefs = [&]() {
            if (VM_VarPopsIndex(opnd) && !PopInt(s)) return false;
            if (VM_VarPopsInstance(opnd) && !PopInt(s)) return false;
            // -9 takes an object value, -10 an object and a key value (an instance type held
            // in the instruction only).
            if (!VM_VarPopsInstance(opnd)) {
                const int32_t inst = VM_Immediate(w) + ((opnd & VAROP_INSTANCE_ID) ? VM_INSTANCE_ID_BASE : 0);
                const int n = inst == INST_STACK_OBJECT ? 1 : inst == INST_STACK_OBJECT_KEY ? 2 : 0;
                for (int i = 0; i < n; ++i)
                    if (!Pop(s, VT_VARIABLE)) return false;
            }
            return true;
        };
        const char* bad = "a slot is used as another type than it holds";
        switch (op) {
            case VMOP_PUSH:
                if (!operand && t1 != VT_VARIABLE && t1 != VT_ERROR) return true;  // fails when run
                switch (t1) {
                    case VT_DOUBLE:
                    case VT_LONG:
                    case VT_FLOAT:
                    case VT_INT:
                    case VT_BOOL: s.push_back(ClassOf(t1)); break;
                    case VT_ERROR: s.push_back(kPlain4); break;
                    case VT_STRING:
                    case VT_DSTRING: s.push_back(kHandle); break;
                    case VT_VARIABLE:
                        if (operand && !popVariableRefs()) return Fail(pc, bad);
                        s.push_back(kValue);
                        break;
                    default: return true;
                }
                break;
            case VMOP_PUSHLOC:
            case VMOP_PUSHGLB:
            case VMOP_PUSHBLTN:
                if (!operand) return true;
                s.push_back(kValue);
                break;
            case VMOP_PUSHI: s.push_back(kPlain4); break;
            case VMOP_POP:
                if (t1 == VT_ERROR) {
                    // Rotation: the top slot goes n bytes up; then m bytes are dropped.
                    int32_t slot = VM_StackSlotSize(t2);
                    int32_t n = VM_RotateDistance(w);
                    int32_t m = VM_RotateMove(w);
                    if (slot == 0 || n < 0) return true;
                    if (!TopIs(s, t2)) return Fail(pc, bad);
                    char top = s.back();
                    s.pop_back();
                    int32_t bytes = 0;
                    size_t k = s.size();
                    while (bytes < n && k > 0) bytes += SlotBytes(s[--k]);
                    if (bytes != n) return Fail(pc, "a rotation splits a slot");
                    s.insert(s.begin() + static_cast<long>(k), top);
                    if (m < 0) return Fail(pc, "a rotation pushes unwritten bytes");
                    bytes = 0;
                    while (bytes < m && !s.empty()) {
                        bytes += SlotBytes(s.back());
                        s.pop_back();
                    }
                    if (bytes != m) return Fail(pc, "a rotation splits a slot");
                    break;
                }
                if ((t1 != VT_VARIABLE && t1 != VT_INT) || !operand) return true;
                if (t2 == VT_DELETE || t2 == VT_UNDEFINED) {
                    // Delete form: a bool instead of a store; undefine form: nothing.
                    if (!popVariableRefs()) return Fail(pc, bad);
                    if (t2 == VT_DELETE) s.push_back(kPlain4);
                    break;
                }
                if (t2 > VT_STRING) return true;
                if (!Pop(s, t2) || !popVariableRefs()) return Fail(pc, bad);
                break;
            case VMOP_DUP: {
                if (VM_StackSlotSize(t1) == 0) return true;
                if (VM_DupIsSwap(w)) {
                    if (t1 != VT_VARIABLE) return true;
                    size_t count = VM_DupSwapTop(w) + VM_DupSwapUnder(w);
                    if (s.size() < count) return Fail(pc, bad);
                    for (size_t i = 0; i < count; ++i)
                        if (s[s.size() - 1 - i] != kValue) return Fail(pc, bad);
                    break;
                }
                size_t n = VM_DupCount(w);
                if (s.size() < n + 1) return Fail(pc, bad);
                for (size_t i = 0; i <= n; ++i)
                    if (s[s.size() - 1 - i] != ClassOf(t1)) return Fail(pc, bad);
                size_t copies = VM_DupPicks(w) ? 1 : n + 1;
                for (size_t i = 0; i < copies; ++i) s.push_back(ClassOf(t1));
                break;
            }
            case VMOP_CONV:
                if (VM_ConvIsObjectForm(w)) {
                    if (!PopAny(s, t1)) return Fail(pc, bad);
                    s.push_back(VM_ConvToBool(w) ? kPlain4 : kValue);
                    break;
                }
                if (t1 > VT_STRING || t2 > VT_STRING) return true;
                if (!Pop(s, t1)) return Fail(pc, bad);
                s.push_back(ClassOf(t2));
                break;
            case VMOP_NEG:
            case VMOP_NOT: {
                uint32_t mode = VM_Mode(w);
                if (mode == 1 || mode == 2) {
                    if (!PopAny(s, t1)) return Fail(pc, bad);
                    s.push_back(op == VMOP_NOT && mode == 1 ? kPlain4 : kValue);
                    break;
                }
                if (VM_StackSlotSize(t1) == 0) break;
                if (!TopIs(s, t1)) return Fail(pc, bad);
                if (t1 == VT_STRING) return true;  // fails when run
                break;
            }
            case VMOP_SET:
                if (VM_Mode(w) >= CMP_JS_LT) {
                    if (!PopAny(s, t1) || !PopAny(s, t2)) return Fail(pc, bad);
                } else if (!PopAny(s, t1) || !PopAny(s, t2)) {
                    return Fail(pc, bad);
                }
                s.push_back(kPlain4);
                break;
            case VMOP_B: return Reach(VM_BranchTarget(pc, w), s, pc);
            case VMOP_BT:
            case VMOP_BF:
                if (!PopInt(s)) return Fail(pc, bad);
                if (!Reach(VM_BranchTarget(pc, w), s, pc)) return false;
                break;
            case VMOP_CALL: {
                int32_t argc = VM_Immediate(w);
                if (t1 == VT_VARIABLE && !operand && argc >= 0) {
                    // callv: the function and this values, then the arguments.
                    for (int32_t i = 0; i < argc + 2; ++i)
                        if (!Pop(s, VT_VARIABLE)) return Fail(pc, bad);
                    s.push_back(kValue);
                    break;
                }
                if (t1 != VT_INT || !operand || argc < 0) return true;
                if (!BuiltinCountFits(pc, static_cast<int32_t>(opnd), argc)) return false;
                for (int32_t i = 0; i < argc; ++i)
                    if (!Pop(s, VT_VARIABLE)) return Fail(pc, bad);
                s.push_back(kValue);
                break;
            }
            case VMOP_PUSHENV: {
                // The with-block record is one opaque slot; a target without instances skips
                // the body to just past its popenv, with no record.
                uint32_t target = VM_BranchTarget(pc, w);
                if (VM_PushEnvOnObject(w)) {
                    if (!Pop(s, VT_VARIABLE)) return Fail(pc, bad);
                } else if (!PopInt(s)) {
                    return Fail(pc, bad);
                }
                if (!VM_PushEnvOnObject(w) && !Reach(target, s, pc)) return false;
                s.push_back(kWithRecord);
                break;
            }
            case VMOP_POPENV: {
                if (s.empty() || s.back() != kWithRecord) return Fail(pc, "popenv without an open with-block");
                if (!VM_PopEnvLeaves(w) && !Reach(VM_BranchTarget(pc, w), s, pc))
                    return false;
                s.pop_back();
                break;
            }
            case VMOP_RET: {
                uint32_t typeByte = VM_TypeByte(w);
                if (typeByte <= VT_STRING && !Pop(s, typeByte)) return Fail(pc, bad);
                return true;
            }
            case VMOP_EXIT: return true;
            case VMOP_POPZ:
                if (!PopAny(s, t1)) return Fail(pc, bad);
                break;
            case VMOP_BREAK:
                if (VM_IsBreak(w)) {
                    if (VM_Immediate(w) == BREAK_CHECK_INDEX && !TopIs(s, VT_INT)) return Fail(pc, bad);
                } else if (!PopAny(s, t1)) {
                    return Fail(pc, bad);
                }
                break;
            default: {
                // mul, div, rem, mod, add, sub, and, or, xor, shl, shr
                // The operands are read by their types before a pair can be refused, so they
                // must hold those types even on a path that then fails.
                if (!PopAny(s, t1) || !PopAny(s, t2)) return Fail(pc, bad);
                int32_t result = VM_ArithResultSlot(op, w, t1, t2);
                if (result < 0) return true;  // fails when run
                s.push_back(ClassOf(static_cast<uint32_t>(result)));
                break;
            }
        }
        if (s.size() > kMaxDepth) return Fail(pc, "the stack grows too deep");
        return Reach(next, s, pc);
    }
};

// Whether the instruction at pc may read or write the locals object of its run: a push.l, a
// variable whose instance is a local type or is taken from the stack (it may be one), and a call
// of an object-runtime operator (which may keep the locals as a function's scope).
bool TouchesLocals(const uint8_t* code, uint32_t pc, uint32_t size) {
    uint32_t w;
    std::memcpy(&w, code + pc, 4);
    const uint32_t op = VM_Operation(w);
    if (op == VMOP_PUSHLOC) return true;
    const bool variable = (op == VMOP_PUSH && VM_Type1(w) == VT_VARIABLE) || op == VMOP_PUSHGLB ||
                          op == VMOP_PUSHBLTN || (op == VMOP_POP && VM_Type1(w) != VT_ERROR);
    if (variable || op == VMOP_CALL) {
        if (!VM_HasOperand(w)) return op == VMOP_POP;
        if (pc + 8 > size) return true;
        uint32_t operand;
        std::memcpy(&operand, code + pc + 4, 4);
        if (op == VMOP_CALL) {
            const BuiltinFunction* f = static_cast<int32_t>(operand) < FUNCTION_ID_SCRIPT_BASE
                                           ? Function_GetRecord(static_cast<int32_t>(operand))
                                           : nullptr;
            return f != nullptr && std::strncmp(f->name, "@@", 2) == 0;
        }
        if (VM_VarPopsInstance(operand)) return true;
        if (operand & VAROP_INSTANCE_ID) return false;
        switch (VM_Immediate(w)) {
            case INST_LOCAL:
            case INST_LOCAL_OR_SELF:
            case INST_JS_SCOPE:
            case INST_ENCLOSING: return true;
            default: return false;
        }
    }
    return false;
}

}  // namespace

bool VM_VerifyCode(const VMBuffer* buffer, int32_t start, char* why, size_t whyLength, bool* touchesLocals) {
    if (touchesLocals != nullptr) *touchesLocals = true;
    if (buffer == nullptr || buffer->words == nullptr || buffer->size <= 0) return true;
    Verifier v;
    v.code = reinterpret_cast<const uint8_t*>(buffer->words);
    v.size = static_cast<uint32_t>(buffer->size);
    v.seen.assign(v.size / 4 + 1, 0);
    v.states.resize(v.size / 4 + 1);
    v.why = why;
    v.whyLength = whyLength;
    if (start < 0 || (start & 3)) return v.Fail(static_cast<uint32_t>(start), "bad start offset");
    if (!v.Reach(static_cast<uint32_t>(start), Stack(), static_cast<uint32_t>(start))) return false;
    while (!v.work.empty()) {
        uint32_t pc = v.work.back();
        v.work.pop_back();
        if (!v.Step(pc)) return false;
    }
    if (touchesLocals != nullptr) {
        bool touches = false;
        for (uint32_t i = 0; i < v.size / 4 && !touches; ++i)
            if (v.seen[i]) touches = TouchesLocals(v.code, i * 4, v.size);
        *touchesLocals = touches;
    }
    return true;
}

bool VM_VerifyHandler(const VMBuffer* buffer, int32_t start, int32_t position) {
    if (buffer == nullptr || buffer->words == nullptr || buffer->size <= 0) return false;
    if (start < 0 || position < start || position >= buffer->size || (position & 3)) return false;
    // The position must begin an instruction of the code that starts at start.
    const auto* code = reinterpret_cast<const uint8_t*>(buffer->words);
    int32_t at = start;
    while (at < position) {
        uint32_t w;
        std::memcpy(&w, code + at, 4);
        at += VM_InstructionLength(w);
    }
    if (at != position) return false;
    // The handler runs on a stack that holds only the thrown value.
    char why[160];
    Verifier v;
    v.code = code;
    v.size = static_cast<uint32_t>(buffer->size);
    v.seen.assign(v.size / 4 + 1, 0);
    v.states.resize(v.size / 4 + 1);
    v.why = why;
    v.whyLength = sizeof why;
    if (!v.Reach(static_cast<uint32_t>(position), Stack(1, kValue), static_cast<uint32_t>(position))) return false;
    while (!v.work.empty()) {
        uint32_t pc = v.work.back();
        v.work.pop_back();
        if (!v.Step(pc)) return false;
    }
    return true;
}
