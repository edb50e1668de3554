// Runs of one code entry for many instances in turn, as a dispatch's walk over the instances of
// an object makes them: the context, its value-stack block, its base frame record and the error
// hooks are set up once for the walk, and each run binds only self, other and a fresh start.
// Every run behaves as Code_Execute(self, other, code, nullptr) does; a run that needs what the
// general door alone does (the debugger, a pending exception, nesting at the limit) goes through
// that door instead.
#pragma once

#include <cstdint>

#include "vm/VM_Context.h"
#include "vm/VM_WalkNode.h"

class CCode;
class CInstance;
class QVObjectBase;

struct VMRunPass {
    VMContext ctx{};          // its stack is null while nothing is prepared
    CCode* code = nullptr;
    int32_t localsCount = 0;  // slots of the locals object each run gets (0: none)
    QVObjectBase* ownLocals = nullptr;  // those of the run under way
};

// The instances of a walk whose runs follow one another inside the run loop: when a run ends at
// its exit or the end of its words, the loop takes the walk's following instance and starts the
// code again on it (as self and other) without leaving. The loop takes the instance of node
// itself when the node's stamp is below limit, and asks next otherwise; next answers null when
// the walk ends or its next instance must run another way, and the loop then leaves. It leaves
// without asking when the next run would need the general door.
struct VMRunWalk {
    CInstance* (*next)(VMRunWalk* walk) = nullptr;
    // The node of the walk's next instance, which the loop moves on past each instance it takes
    // itself, and the bound below which a node's stamp lets it do so. The walk's owner keeps the
    // bound, and sets it on every call of next: a write of what next looks at beyond the stamps
    // moves the run gate, which sends the loop to next before its next quick step.
    ObjectInstanceNode* node = nullptr;
    uint64_t limit = 0;
    // Where in an instance the line that its runs read besides its first lies: both are asked
    // for, for the instance after the one the loop takes.
    int32_t aheadOffset = 0;
    // Kept by the run loop while the walk runs.
    VMRunPass* pass = nullptr;
    int32_t withMark = 0;
    // What the last full switch between runs set the loop's state for: the run gate then (0:
    // none yet), the first instruction, the locals each run gets, and the code's pre-decoded
    // records (which stay while the gate, which the code epoch moves, does).
    uint32_t gate = 0;
    uint32_t startPc = 0;
    int32_t localsCount = 0;
    const void* records = nullptr;
    const void* firstRecord = nullptr;  // the record of the first instruction
};

// Prepares runs of code. False, with nothing held, when every run of it takes the general door
// (no words, not yet checked or refused, the object runtime, tracing or code listing on): the
// caller then runs it the usual way.
bool VM_BeginRunPass(VMRunPass* pass, CCode* code);
// One run of the prepared code on self and other (VM_BeginRunPass answered true); with a walk,
// the runs on the instances its next hands over follow in the same loop.
void VM_RunInPass(VMRunPass* pass, CInstance* self, CInstance* other, VMRunWalk* walk = nullptr);
// Gives back what VM_BeginRunPass took.
void VM_EndRunPass(VMRunPass* pass);
