// Runs of one code entry for many instances in turn, as a dispatch's walk over the instances of
// an object makes them: the context, its value-stack block, its base frame record and the error
// hooks are set up once for the walk, and each run binds only self, other and a fresh start.
// Every run behaves as Code_Execute(self, other, code, nullptr) does; a run that needs what the
// general door alone does (the debugger, a pending exception, nesting at the limit) goes through
// that door instead.
#pragma once

#include <cstdint>

#include "vm/VM_Context.h"

class CCode;
class CInstance;

struct BuiltinVariableField;

// One v OP= k step of a straight code on a variable of self (see VMRunPass::straight).
struct VMStraightStep {
    double k;
    const BuiltinVariableField* field;  // a built-in variable that is a plain field; null: the
    uint32_t slot;                      // instance variable in this slot
    uint32_t op;                        // 0 add, 1 sub, 2 mul
};
constexpr int32_t VM_STRAIGHT_STEPS_MAX = 4;

struct VMRunPass {
    VMContext ctx{};          // its stack is null while nothing is prepared
    CCode* code = nullptr;
    int32_t localsCount = 0;  // slots of the locals object each run gets (0: none)
    // A code whose words are nothing but v OP= k on variables of self, then its end: a run
    // whose self holds each variable as those steps read it (a real in the instance's slot, or
    // a plain field) makes the stores without entering the run loop; any other run takes the
    // loop. 0: not such a code.
    int32_t straightCount = 0;
    bool straightFields = false;    // some step is on a field
    int32_t straightBuiltins = 0;   // the count of built-in variables its fields were found in
    VMStraightStep straight[VM_STRAIGHT_STEPS_MAX];
};

// Prepares runs of code. False, with nothing held, when every run of it takes the general door
// (no words, not yet checked or refused, the object runtime, tracing or code listing on): the
// caller then runs it the usual way.
bool VM_BeginRunPass(VMRunPass* pass, CCode* code);
// One run of the prepared code on self and other (VM_BeginRunPass answered true).
void VM_RunInPass(VMRunPass* pass, CInstance* self, CInstance* other);
// Gives back what VM_BeginRunPass took.
void VM_EndRunPass(VMRunPass* pass);
