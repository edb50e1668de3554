// The pre-decoded form of an entry's words that the plain run loop dispatches through: one
// record per word holding the address of the code that runs it (so a dispatch is one load and
// one jump instead of fetch, decode, table look-up), plus the decoded operands of the common
// sequences that the loop runs as one step. Made on the first run of the words and kept with
// the entry's buffer. The words stay the reference: every fused step checks at run time what
// the types of values decide and otherwise runs the instruction at its word as usual.
#pragma once

#include <cstdint>

#include "vm/Code_Function.h"
#include "vm/VM_ArithReal.h"
#include "vm/VM_Bytecode.h"

struct VMBuffer;
class CCode;

// Changes whenever the built-in table may give an id another quick form (an id added, a routine
// replaced, the table emptied): a record that remembers a quick form remembers it with this.
extern uint32_t g_BuiltinQuickEpoch;

class CInstance;

// A ret.v word as the run loop's own return runs it (no operand).
constexpr bool VM_IsReturnOfValue(uint32_t w) {
    return VM_DispatchKey(w) == VM_DispatchKeyOf(VMOP_RET, VT_VARIABLE, 0) && !VM_HasOperand(w);
}

// A popz.v word (no operand).
constexpr bool VM_IsDropOfValue(uint32_t w) {
    return VM_DispatchKey(w) == VM_DispatchKeyOf(VMOP_POPZ, VT_VARIABLE, 0) && !VM_HasOperand(w);
}

// A call.i word with its function id operand (a built-in, a script or an extension).
constexpr bool VM_IsCallById(uint32_t w) {
    return VM_DispatchKey(w) == VM_DispatchKeyOf(VMOP_CALL, VT_INT, 0) && VM_HasOperand(w);
}

// The rules of fusion, shared by the run loop (which fuses the words it meets) and the
// pre-decoder (which records the fused steps ahead): only these forms run fused, and a fused
// step computes exactly what its words would one by one.

// The typed operations that a real value beneath and a number operand combine into a real or a
// comparison: the four arithmetic operations, rem, mod, the bitwise operations and the shifts
// (mode 0), and the typed comparisons.
inline bool VM_FusesOperation(uint32_t op, uint32_t mode) {
    switch (op) {
        case VMOP_SET: return VM_IsTypedCompare(mode);
        case VMOP_ADD:
        case VMOP_SUB:
        case VMOP_MUL:
        case VMOP_DIV:
        case VMOP_REM:
        case VMOP_MOD:
        case VMOP_AND:
        case VMOP_OR:
        case VMOP_XOR:
        case VMOP_SHL:
        case VMOP_SHR: return mode == 0;
        default: return false;
    }
}

// The word n that combines a real value beneath with a number constant of type ktype (VT_INT
// or VT_DOUBLE) pushed just before it (i + 1, i < n, x * 1.5, s & 255, i mod 7): its operation
// and mode. False for every other word, which then runs as usual.
inline bool VM_FusesWithConstant(uint32_t n, uint32_t ktype, uint32_t* op, uint32_t* mode) {
    if (VM_HasOperand(n) || VM_TypeByte(n) != VM_TypePair(ktype, VT_VARIABLE)) return false;
    *op = VM_Operation(n);
    *mode = VM_Mode(n);
    return VM_FusesOperation(*op, *mode);
}

// The value operation n that takes a real result as its right operand with a real value
// beneath (s + i * 3, s < x * 2, s + (i mod 3)). Its operation and mode; false for every other
// word.
inline bool VM_FusesWithValue(uint32_t n, uint32_t* op, uint32_t* mode) {
    if (!VM_IsValueOperation(n)) return false;
    *op = VM_Operation(n);
    *mode = VM_Mode(n);
    return VM_FusesOperation(*op, *mode);
}

// The fused kinds: the sequences that run as one step, each with the run loop's label that runs it
// (FK_PLAIN, first, fuses nothing: the word's own handler). The FK_LK kinds start at a local
// read (push.l.v local; push constant; operation), or at a read of an argument (push.v
// self.argumentN, VMF_ARG).
//   X(name, label)
#define VM_FAST_KINDS(X)                                                                                               \
    X(LK_ADD, lk_add) /* local + constant */                                                                           \
    X(LK_SUB, lk_sub)                                                                                                  \
    X(LK_MUL, lk_mul)                                                                                                  \
    X(LK_DIV, lk_div)                                                                                                  \
    X(LK_OP, lk_op)         /* local with a constant by any other operation (mode: VM_RealOpOf) */                     \
    X(LK_SET, lk_set)       /* local compared with a constant; the bool goes on */                                     \
    X(LK_SET_BT, lk_set_bt) /* ... and a bt or bf straight after */                                                    \
    X(LK_SET_BF, lk_set_bf)                                                                                            \
    X(LK_ADD_ST, lk_add_st) /* local + constant stored straight into a local (target: its slot) */                     \
    X(LK_SUB_ST, lk_sub_st)                                                                                            \
    X(LK_MUL_ST, lk_mul_st)                                                                                            \
    X(L_LK, fast_l_lk)          /* local, then local op constant, then a value operation of the two */                 \
                                /* (s + i * 3): target holds the second slot, mode the two */                          \
                                /* operations (VM_RealOpOf of each, the second shifted left by 8) */                   \
    X(LOCAL, fast_local)        /* push.l.v local alone: the slot decoded */                                           \
    X(ARG, fast_arg)            /* push.v self.argumentN alone: N decoded (slot) */                                    \
    X(SELF_ADD_ST, self_add_st) /* self.v = self.v + constant (v += k on self): slot the variable's */                 \
    X(SELF_SUB_ST, self_sub_st)                                                                                        \
    X(SELF_MUL_ST, self_mul_st)                                                                                        \
    X(SELF_FIELD_ADD_ST, self_field_add_st) /* the same on a built-in variable of self that is a plain field */        \
    X(SELF_FIELD_SUB_ST, self_field_sub_st) /* (slot: the variable's id) */                                            \
    X(SELF_FIELD_MUL_ST, self_field_mul_st)                                                                            \
    X(B, fast_b)                            /* b: the target decoded */                                                \
    X(ARG_RET, arg_ret)                     /* push.v self.argumentN and ret.v: the argument returned at once */       \
                                            /* (slot: N) */                                                            \
    X(LK_ADD_LOOP, lk_add_loop)             /* a FK_LK_ADD_ST (or SUB) into the local it read, whose b goes to */      \
                                            /* the test of */                                                          \
    X(LK_SUB_LOOP, lk_sub_loop)             /* a loop on that local (VMF_LOOP): the test's constant and both */        \
                                            /* ways on in loop */                                                      \
    X(LK_ADD_LOOP_LT, lk_add_loop_lt)       /* ... counting up while less than (for (i = 0; i < n; i++)) */            \
    X(LK_MOD_MAGIC, lk_mod_magic)           /* FK_LK_OP of a mod by a small whole constant, by a multiply */           \
                                            /* (modMagic) */                                                           \
    X(LK_REM_MAGIC, lk_rem_magic)           /* ... of a rem by a constant of 2 or more (modMagic: its whole */         \
                                            /* part) */                                                                \
    X(BCALL, bcall)                         /* call.i of a built-in: slot its id, mode its argument count; a */        \
                                            /* popz.v after it joins the step (VMF_DROP, next past it) */              \
    X(LOCALS_BCALL, locals_bcall)           /* pushes (1 to 3) straight before an FK_BCALL, each a read of a */        \
                                            /* local (push.l.v), a number constant made a value (push.i.e, */          \
                                            /* push.i or push.d and its conv) or a read of a global (push.g.v): */     \
                                            /* the pushes and the call in one step (target: the call's byte */         \
                                            /* offset; args: where each value comes from; aux: the highest */          \
                                            /* global slot read plus one, 0 for none; slot, mode, next and */          \
                                            /* VMF_DROP copied from the call's record) */                              \
    X(LOCALS_BCALL_SELF, locals_bcall_self) /* a FK_LOCALS_BCALL one of whose pushes reads a variable of self */       \
    X(LK_ADD_CALL, lk_add_call)             /* local or argument + constant passed as the last argument of the */      \
                                            /* call.i */                                                               \
    X(LK_SUB_CALL, lk_sub_call)             /* that follows (next: the call) */                                        \
    X(CALL, call_script)                    /* call.i of a script by id (slot: the argument count, next: past */       \
                                            /* the call); the loop remembers the callee here (callee, aux) */          \
    X(POPENV, fast_popenv)                  /* popenv that goes on with the block: the body's start decoded */         \
                                            /* (target) */                                                             \
    X(ARG_SET_BT, arg_set_bt)               /* FK_LK_SET_BT and FK_LK_SET_BF of an argument (VMF_ARG; slot: its */     \
                                            /* number) */                                                              \
    X(ARG_SET_BF, arg_set_bf)               /* whose both ways on lie inside the words (if (argument0 < 2)) */         \
    X(ARG_ADD_CALL, arg_add_call)           /* FK_LK_ADD_CALL and FK_LK_SUB_CALL of an argument (slot: its */          \
                                            /* number); */                                                             \
    X(ARG_SUB_CALL, arg_sub_call)           /* with VMF_CALL1 the call is of a script with that one argument */        \
                                            /* (f(n - 1)) */                                                           \
    X(LK_MOD_QUOTIENT, lk_mod_quotient)     /* FK_LK_OP of a mod by any other constant that is not a zero */           \
                                            /* divisor, by one division where that is exact (modQuotient) */           \
    X(SELF_READ, self_read)                 /* push.v self.v alone: slot the instance variable's slot or, with */      \
                                            /* VMF_SELF_FIELD, the id of a built-in variable that is a plain */        \
                                            /* field */                                                                \
    X(SELF_K_OP, self_k_op)                 /* self.v (as FK_SELF_READ) with a constant by an operation (mode: */      \
                                            /* VM_RealOpOf); the result goes on as accR */                             \
    X(SELF_K_SET, self_k_set)               /* self.v compared with a constant; the bool goes on */                    \
    X(SELF_K_SET_BT, self_k_set_bt)         /* ... and a bt or bf straight after (if (x > 100)) */                     \
    X(SELF_K_SET_BF, self_k_set_bf)                                                                                    \
    X(SELF_STORE_K, self_store_k)   /* a number constant (converted to a value) stored into self.v (x = */             \
                                    /* 0): k the real stored, slot as FK_SELF_READ */                                  \
    X(SELF_POP, self_pop)           /* pop.v.v self.v of the value on top (x = x + hspeed): slot as */                 \
                                    /* FK_SELF_READ */                                                                 \
    X(EXIT, fast_exit)              /* exit without an operand */                                                      \
    X(LOCALS_BCALL1, locals_bcall1) /* a FK_LOCALS_BCALL whose values are all locals' and all of the */                \
                                    /* call's */                                                                       \
    X(LOCALS_BCALL2, locals_bcall2) /* arguments (f(a), f(a, b), f(a, b, c)): one kind for each count */               \
    X(LOCALS_BCALL3, locals_bcall3)                                                                                    \
    X(LOCALS_BCALL2_1, locals_bcall2_1) /* ... or the call's arguments and one value beneath them (s += */             \
                                        /* f(a), */                                                                    \
    X(LOCALS_BCALL3_2, locals_bcall3_2) /* s += f(a, b)): by the count of pushes and of arguments */                   \
    X(SELF_VV_ADD_ST, self_vv_add_st)   /* self.a = self.a + self.b (x += hspeed), a an instance variable */           \
                                        /* or a float */                                                               \
    X(SELF_VV_SUB_ST, self_vv_sub_st)   /* field (slot, flags, field as FK_SELF_READ), b an instance */                \
                                        /* variable or a field (selfPair.source: its slot or the field's */            \
                                        /* offset; VMF_SELF_B_FIELD, VMF_SELF_B_INT); with VMF_THEN_BRANCH */          \
                                        /* the comparison of a with a constant and a forward bt or bf */               \
                                        /* follow (aux: the comparison's record as VM_FastOpOffset gives */            \
                                        /* it, its constant there; mode: its kind; selfPair.whenHolds: */              \
                                        /* where it goes on when it holds, next when not) */                           \
    X(VAR_READ, var_read)               /* push.v of a whole variable, not a built-in one, through other, */           \
                                        /* local-else-self, global-else-self, an object's index or an */               \
                                        /* instance id (in the word, or popped: VMF_POPS_INSTANCE; the */              \
                                        /* id bit: VMF_INSTANCE_ID): slot its id, mode the instance type */            \
    X(VAR_WRITE, var_write)             /* pop.v.v of the same forms, the same fields */                               \
    X(NEAR_READ, near_read)             /* FK_VAR_READ through other or global-else-self (mode), */                    \
                                        /* whose instance is the context's own: target the slot */                     \
    X(GLOBAL_ADD_ST, global_add_st)     /* global.v = global.v + constant (a read of either form, */                   \
                                        /* stored back by pop.v.v global): slot the global's slot */                   \
    X(GLOBAL_SUB_ST, global_sub_st)                                                                                    \
    X(GLOBAL_MUL_ST, global_mul_st)                                                                                    \
    X(PUSH_INT, push_int)                       /* push.i or push.i.e of a whole number that the word */               \
                                                /* after it takes from the stack (no operation with a */               \
                                                /* constant): the int32 pushed (slot: its bits) */                     \
    X(ENGINE_READ, engine_read)                 /* push.v self.v or push.b.v of a built-in variable whose */           \
                                                /* getter reads an engine-wide whole number and nothing else */        \
                                                /* (room, score, lives): it is read in place (engineInt; */            \
                                                /* VMF_NO_INSTANCE for push.b.v) */                                    \
    X(ELEMENT_READ, element_read)               /* push.v of an array element (the index popped) of a variable */      \
                                                /* through self, global, local or any FK_VAR_READ type, the same */    \
                                                /* fields */                                                           \
    X(ELEMENT_WRITE, element_write)             /* pop.v.v of an array element, the same forms and fields */           \
    X(BUILTIN_READ, builtin_read)               /* push.v self.v of a built-in variable read by its getter (not */     \
                                                /* a plain field, not an argument), or push.b.v (VMF_NO_INSTANCE): */  \
                                                /* slot its id */                                                      \
    X(LOCALS_BCALL2_1_ADD, locals_bcall2_1_add) /* a FK_LOCALS_BCALL2_1 or 3_2 with VMF_ADD_STORE whose value */       \
                                                /* beneath the */                                                      \
    X(LOCALS_BCALL3_2_ADD, locals_bcall3_2_add) /* arguments is a read of the very local the pop.v.v stores into (s */ \
                                                /* += f(a), s += f(a, b) as compiled) */                               \
    X(LOCALS_BCALL1_K, locals_bcall1_k)         /* FK_LOCALS_BCALL1 to 3_2 and the two _ADD ones (in */                \
    X(LOCALS_BCALL2_K, locals_bcall2_k)         /* their order) of a built-in whose quick form looks at the */         \
    X(LOCALS_BCALL3_K, locals_bcall3_k)         /* arguments' kinds itself (quickOnNumbers, as the table */            \
    X(LOCALS_BCALL2_1_K, locals_bcall2_1_k)     /* stands when the words are decoded; the step keeps the */            \
    X(LOCALS_BCALL3_2_K, locals_bcall3_2_k)     /* quick form only while it still does): the step tries it */          \
    X(LOCALS_BCALL2_1_ADD_K, locals_bcall2_1_add_k) /* without a look at the arguments' kinds, only at a */            \
    X(LOCALS_BCALL3_2_ADD_K, locals_bcall3_2_add_k) /* value beneath them */                                           \
    X(BUILTIN_FLAG_STEP, builtin_flag_step)         /* a FK_LOCALS_BCALL or FK_LOCALS_BCALL_SELF of all the call's */  \
                                                    /* arguments, whose built-in has a step form (BuiltinStepForm) */  \
    X(BUILTIN_FIELD1_STEP, builtin_field1_step)     /* of this kind (a flag set, one or two fields of self set, a */   \
    X(BUILTIN_FIELD2_STEP, builtin_field2_step)     /* comparison): the loop does the form with the arguments where */ \
    X(BUILTIN_COMPARE_STEP, builtin_compare_step)   /* they lie, the same fields; a comparison whose answer a */       \
                                                    /* conv.v.b and a bt or bf take has VMF_THEN_BRANCH */             \
                                                    /* (VMF_BRANCH_BT for a bt; VMF_FORWARD) */                        \
    VM_OBJECT_FAST_KINDS(X)

// The object runtime's reads and stores of locals' objects (VM_ExecFused.inc, object steps).
#define VM_OBJECT_FAST_KINDS(X)                                                                                       \
    X(LOCAL_ELEMENT, local_element)           /* push.l.v a, push.l.v k, push.v objectkey: a real element of */       \
                                              /* an Array by a real key, into accR (slot: a's slot, target: k's) */   \
    X(L_ELEMENT, l_element)                   /* push.l.v s before an FK_LOCAL_ELEMENT's words and a value */         \
                                              /* operation of the two (s + a[k]): slot s, target a, aux k, mode */    \
                                              /* the operation (VM_RealOpOf); the result into accR, or with */        \
                                              /* VMF_SAME_SLOT stored back into s by the pop.v.v after it */          \
    X(LOCAL_FIELD, local_field)               /* push.l.v o, push.v object.v: a real of the object's own slot, */     \
                                              /* into accR (slot: o's slot, target: the variable's slot) */           \
    X(L_FIELD, l_field)                       /* push.l.v s before an FK_LOCAL_FIELD's words and a value */           \
                                              /* operation (s + o.v): slot s, target o, aux the variable's slot, */   \
                                              /* mode the operation; VMF_SAME_SLOT as FK_L_ELEMENT */                 \
    X(LOCAL_FIELD_STORE, local_field_store)   /* push.l.v o, push.l.v x, pop.v.v object.v (o.v = x): slot o, */       \
                                              /* target x, aux the variable's slot */                                 \
    X(L_ELEMENT_ADD_SAME, l_element_add_same) /* FK_L_ELEMENT of an add stored back into s (s = s + a[k]): slot s, */ \
                                              /* target a, mode k, args.localsNeeded the highest of the */            \
                                              /* three slots plus one, nextAt the record after the store */           \
    X(METHOD_CALL, method_call)               /* push.l.v o, push.l.v o, push.v object.m, callv.v N after N */        \
                                              /* pushed arguments (o.m(...)), and a popz.v after it */                \
                                              /* (VMF_DROP): slot o, target the variable's id, mode N */

enum VMFastKind : uint32_t {
    FK_PLAIN = 0,
#define VM_FAST_KIND_ENUM(name, label) FK_##name,
    VM_FAST_KINDS(VM_FAST_KIND_ENUM)
#undef VM_FAST_KIND_ENUM
        FK_COUNT
};

// What happens to a real result waiting to be placed before a word (the accumulator), each with
// the run loop's label that places it. AK_PUSH (0) pushes it as a real value (acc_out) and
// AK_STORE stores it into a local; the operand kinds after them give it to an operation, a
// return, a call or a drop (the run loop tests the first two before its switch over the rest).
//   X(name, label)
#define VM_ACC_OPERAND_KINDS(X)                                                                               \
    X(VV_ADD, acc_vv_add) /* right operand of a value operation with a real value beneath */                  \
    X(VV_SUB, acc_vv_sub)                                                                                     \
    X(VV_MUL, acc_vv_mul)                                                                                     \
    X(VV_DIV, acc_vv_div)                                                                                     \
    X(VV_OP, acc_vv_op) /* ... by any other operation (mode: VM_RealOpOf) */                                  \
    X(VV_SET, acc_vv_set)                                                                                     \
    X(K_ADD, acc_k_add) /* left operand of an operation with the constant pushed next */                      \
    X(K_SUB, acc_k_sub)                                                                                       \
    X(K_MUL, acc_k_mul)                                                                                       \
    X(K_DIV, acc_k_div)                                                                                       \
    X(K_OP, acc_k_op) /* ... by any other operation (mode: VM_RealOpOf) */                                    \
    X(K_SET, acc_k_set)                                                                                       \
    X(RET, acc_ret)               /* ret.v: returned at once from a called script */                          \
    X(CALL, acc_call)             /* call.i: pushed as the call's last argument, the call made at once */     \
    X(DROP, acc_drop)             /* popz.v: dropped */                                                       \
    X(VV_ADD_RET, acc_vv_add_ret) /* AK_VV_ADD whose sum ret.v returns at once (f(n - 1) + f(n - 2)): next */ \
                                  /* is at the ret.v */
#define VM_ACC_KINDS(X)                                                              \
    X(STORE, acc_store) /* pop.v.v to a local without index: stored into the slot */ \
    VM_ACC_OPERAND_KINDS(X)

enum VMAccKind : uint32_t {
    AK_PUSH = 0,
#define VM_ACC_KIND_ENUM(name, label) AK_##name,
    VM_ACC_KINDS(VM_ACC_KIND_ENUM)
#undef VM_ACC_KIND_ENUM
        AK_COUNT
};

// Whether a waiting real goes only into an operation (a value operation, a comparison, a drop):
// its number is all that is read of it, so the flags a value would carry do not matter there.
inline bool VM_AccReadsNumberOnly(uint32_t acc) {
    return (acc >= AK_VV_ADD && acc <= AK_K_SET) || acc == AK_DROP || acc == AK_VV_ADD_RET;
}

enum : uint32_t {
    VMF_STORE = 1,  // a constant operation of the accumulator is stored next into local slot
    VMF_JUMP = 2,   // a b follows the fused store: it goes to aux
    VMF_ARG = 4,    // the fused read is of one of the running code's arguments, not a local
    VMF_LOOP = 8,   // the b of a fused store (VMF_JUMP) goes to the test of a loop on the stored
                    // local: a FK_LK_SET_BF (or, with VMF_LOOP_BT, FK_LK_SET_BT) record of its slot
    VMF_LOOP_BT = 16,
    VMF_SET_LOCAL = 32,          // FK_L_LK: the result is stored next into local slot aux
    VMF_WHOLE_K = 64,            // FK_L_LK: the constant is a whole number, 1 <= |k| < 2^53 (mod divides
                                 // by it as an integer)
    VMF_SAME_SLOT = 128,         // a fused store goes into the local the step read first (i = i + 1,
                                 // s = s + i mod 7), which the step has found to be a plain real
    VMF_MOD_MAGIC = 256,         // FK_L_LK: the mod's constant divides by a multiply (modMagic)
    VMF_DROP = 512,              // FK_BCALL, FK_METHOD_CALL: the call's result is dropped by the popz.v after it
                                 // (FK_BCALL: only where a word follows the popz.v)
    VMF_CALL1 = 1024,            // FK_ARG_ADD_CALL, FK_ARG_SUB_CALL: the call is a FK_CALL of one argument
    VMF_SELF_FIELD = 2048,       // the FK_SELF_ kinds: slot is a built-in variable's id (a plain field)
    VMF_SELF_INT = 4096,         // ... whose field is an int32 (else a float)
    VMF_ADD_STORE = 8192,        // FK_BCALL: an add.v.v (AK_VV_ADD) and a pop.v.v into a local (AK_STORE)
                                 // follow the call (s += f(...)): the call's step may run them
    VMF_FORWARD = 16384,         // FK_SELF_K_SET_BT, FK_SELF_K_SET_BF and their steps by comparison kind,
                                 // FK_BUILTIN_COMPARE_STEP with VMF_THEN_BRANCH: the branch goes
                                 // forward, and both ways on lie inside the words
    VMF_BRANCH_BT = 32768,       // FK_BUILTIN_COMPARE_STEP with VMF_THEN_BRANCH: the branch is a bt (else bf)
    VMF_SELF_B_FIELD = 65536,    // FK_SELF_VV_: the second variable is a plain field of the instance
    VMF_SELF_B_INT = 131072,     // ... an int32 one (else a float)
    VMF_THEN_BRANCH = 262144,    // FK_SELF_VV_: the comparison and its branch follow in the step;
                                 // FK_BUILTIN_COMPARE_STEP: a conv.v.b and a bt or bf take the
                                 // answer straight after the call (whose next is the conv.v.b)
    VMF_POPS_INSTANCE = 524288,  // FK_VAR_READ, FK_VAR_WRITE: the instance is taken from the stack
    VMF_INSTANCE_ID = 1048576,   // ... and 100000 added to it (an instance id)
    VMF_NO_INSTANCE = 2097152,   // FK_BUILTIN_READ: push.b.v, whose getter runs without an instance
};

// The slot of a fused read of an argument (VMF_ARG): the argument's number with the top bit set,
// so that it is never a local's slot.
constexpr uint32_t VM_ARG_SLOT = 0x80000000u;

struct VMFastOp {
    const void* label;  // runs the sequence that starts at this word
    uint32_t acc;       // VMAccKind: what a real result waiting before this word does
    union {
        uint32_t aux;    // target of a b that follows a fused store (VMF_JUMP); g_VMCodeEpoch of a
                         // script call's remembered callee; g_InstanceIdEpoch of a FK_VAR_ step's
                         // remembered instance; g_BuiltinQuickEpoch of a remembered quick form
                         // (FK_LOCALS_BCALL1 to 3_2_ADD_K, whose values are all locals')
        uint32_t nextAt; // FK_L_LK stored into its first local (VMF_SAME_SLOT, whose store slot is
                         // slot): the record at next as VM_FastOpOffset gives it
    };
    uint32_t word;      // the word itself
    uint32_t slot;      // local slot of a fused read or store
    uint32_t next;      // byte offset past the fused sequence (fall-through of a fused branch)
    uint32_t target;    // byte offset a fused branch goes to when taken
    uint32_t mode;      // comparison kind of a fused comparison, or the operation (VM_RealOpOf)
    uint32_t flags;     // VMF_ bits
    union {
        double k;       // constant of a fused sequence
        BuiltinQuick quick;  // FK_LOCALS_BCALL1 to 3_2_ADD_K: the built-in's quick form (or null), as the
                             // step found it in the table while aux equals g_BuiltinQuickEpoch
        CCode* callee;  // a script call's callee, remembered while aux equals g_VMCodeEpoch
        CInstance* instance;  // FK_VAR_: the instance the id in target reached, remembered while
                              // aux equals g_InstanceIdEpoch
        const int32_t* engineInt;  // FK_ENGINE_READ: the number the variable's getter reads
        struct {
            uint32_t count;   // FK_LOCALS_BCALL, FK_LOCALS_BCALL_SELF: the number of values its step pushes (1 to 3)
            uint32_t beyond;  // and the bytes of the call's arguments beneath them (16 each)
        } pushes;
        struct {
            uint32_t source;     // FK_SELF_VV_: the second variable (its slot or field offset)
            uint32_t whenHolds;  // and, with VMF_THEN_BRANCH, where to go on when the test holds
        } selfPair;
    };
    union {
        VMModMagic modMagic;  // FK_L_LK with VMF_MOD_MAGIC, FK_LK_MOD_MAGIC, FK_LK_REM_MAGIC
        VMModQuotient modQuotient;  // FK_LK_MOD_QUOTIENT
        struct {
            double k;              // FK_LK_ADD_LOOP, FK_LK_SUB_LOOP: the loop test's constant (its
            uint32_t whenTrueAt;   // comparison kind in mode) and the records where the loop goes
            uint32_t whenFalseAt;  // on when the comparison holds and when it does not (as
                                   // VM_FastOpOffset gives them)
        } loop;
        struct {
            uint32_t from[3];       // FK_LOCALS_BCALL: the source of each pushed value, in push order
                                    // (VM_ArgumentFrom)
            uint32_t localsNeeded;  // the highest local slot read plus one (0: none)
        } args;
        uint64_t value[2];  // the record of the conv of a constant that a FK_LOCALS_BCALL pushes:
                            // the value the two words push, as its 16 bytes
        struct {
            int32_t offset;      // the FK_SELF_ kinds with VMF_SELF_FIELD: the field's offset in the
                                 // instance (its kind in VMF_SELF_INT) and, for the steps that
            void (*storeReal)(CInstance*, double);  // store, the store of a real behind its setter
        } field;
        struct {
            const VMFastOp* ops;  // FK_CALL: the remembered callee's records (trusted as callee
            uint32_t startAt;     // is), the offset of its first (as VM_FastOpOffset gives it)
            uint32_t size;        // and the size of its words
        } calleeCode;
    };
};
// One record a cache line, found by a shift.
static_assert(sizeof(VMFastOp) == 64, "a pre-decoded record is 64 bytes");

// The source of a value that a FK_LOCALS_BCALL pushes, as a byte offset with its base in the two
// low bits (VM_FROM_BASE): a local's slot from the locals' slots, a constant's value (a record's
// value) from the records' start, a global's slot from the global object's slots, or a variable
// of self (VM_FROM_SELF): one of its slots (the byte offset from its first), or with
// VM_FROM_SELF_FIELD a built-in variable that is a plain field (its offset in the instance
// shifted left by 2, VM_FROM_SELF_INT for an int32 one, else a float).
enum : uint32_t {
    VM_FROM_LOCAL = 0,
    VM_FROM_CONSTANT = 1,
    VM_FROM_GLOBAL = 2,
    VM_FROM_SELF = 3,
    VM_FROM_BASE = 3,
    VM_FROM_SELF_INT = 1u << 30,
    VM_FROM_SELF_FIELD = 1u << 31,
};
constexpr uint32_t VM_ArgumentFrom(uint32_t base, uint32_t offset) { return offset | base; }

// The run loop's code addresses by kind, and its dispatch table by word key. (The accumulator
// kinds are switched on instead: a value that only lives from one fused step to the next then
// stays in a register.)
// The pairs of operations that FK_L_LK runs with code of their own, without a switch on the
// operation (the others run through VM_RealOperation): the constant's operation (the first) by
// VM_L_LK_FIRST, the value operation (the second) by VM_L_LK_SECOND.
constexpr uint32_t VM_L_LK_FIRST[] = {VMOP_ADD, VMOP_SUB, VMOP_MUL, VMOP_MOD};
constexpr uint32_t VM_L_LK_SECOND[] = {VMOP_ADD, VMOP_SUB};

struct VMFastLabels {
    void* const* table;  // VM_DISPATCH_KEYS entries, by VM_DispatchKey
    const void* fused[FK_COUNT];
    const void* localPair[4][2];  // FK_L_LK by its pair of operations (null: the general one)
    const void* localPairSame[4][2];  // ... stored into the first local (VMF_SAME_SLOT)
    const void* modMagicSame[2];      // ... a mod by a multiply (VMF_MOD_MAGIC), add or sub after
                                      // it, stored into the first local
    const void* selfBranch[2][7];     // FK_SELF_K_SET_BT ([0]) and FK_SELF_K_SET_BF ([1]) by the
                                      // comparison kind (CMP_LT ... CMP_GT), which they test alone
    const void* selfStepBranch[2][2][7];  // a self step stored back (FK_SELF_ADD_ST or SUB: [0];
                                          // the FIELD ones on a float field: [1]), by add ([0]) or
                                          // sub ([1]), with the comparison of the stored variable
                                          // and its forward branch after it, by the comparison kind
};

// The records of size bytes of words (plus the padding words past the end, which are "exit"):
// cached in buffer when it holds exactly these words, otherwise made in *owned (freed and
// replaced on the next call). Null only when memory ran out.
const VMFastOp* VM_FastOpsFor(VMBuffer* buffer, const uint32_t* words, int32_t size, const VMFastLabels& labels,
                              VMFastOp** owned);
// The same for the debug loop's labels, cached in the buffer's debug fields.
const VMFastOp* VM_DebugFastOpsFor(VMBuffer* buffer, const uint32_t* words, int32_t size, const VMFastLabels& labels,
                                   VMFastOp** owned);

// The record of the word at byte offset pc, a multiple of 4 as every instruction's length is:
// one shift and an add from pc, the fewest steps between one record's next and the next record.
__attribute__((always_inline)) inline const VMFastOp* VM_FastOpAt(const VMFastOp* fast, uint32_t pc) {
    return reinterpret_cast<const VMFastOp*>(reinterpret_cast<const char*>(fast) +
                                             static_cast<uintptr_t>(pc) * (sizeof(VMFastOp) / 4));
}

// A successor kept as the byte offset of its record from the first record: the step that goes on
// there finds the record with one add (no shift from pc on the way from one record to the next,
// which the steps of a tight loop wait on), and the pc beside it with a shift that nothing waits on.
constexpr uint32_t VM_FastOpOffset(uint32_t pc) { return pc * static_cast<uint32_t>(sizeof(VMFastOp) / 4); }
constexpr uint32_t VM_FastOpPc(uint32_t at) { return at / static_cast<uint32_t>(sizeof(VMFastOp) / 4); }
__attribute__((always_inline)) inline const VMFastOp* VM_FastOpAtOffset(const VMFastOp* fast, uint32_t at) {
    return reinterpret_cast<const VMFastOp*>(reinterpret_cast<const char*>(fast) + at);
}
