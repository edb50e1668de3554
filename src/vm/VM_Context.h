// The interpreter context: one running code block with its own value stack, chained to the
// context that started it; the call frame that a script call places on that stack; the
// interpreter's globals; and the entry points of the run loop and the object collector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/RValue.h"
#include "vm/VM_RunGate.h"
#include "vm/VM_Settings.h"

class CInstance;
class QVObjectBase;
struct VMBuffer;
class CCode;
struct VMRunWalk;

struct VMContext {
    VMContext* child;         // context started from this one while it runs
    VMContext* parent;        // context current when this one started
    uint8_t* stack;           // value-stack block (tracked; only what is written is read)
    int32_t localsGiven;      // non-zero when the locals object belongs to the caller
    QVObjectBase* locals;     // one slot per local variable
    CInstance* self;
    CInstance* other;
    const uint32_t* words;    // code words of the running entry
    CCode* entry;             // the running entry (code, words, lines, source and name are its)
    uint8_t* stackStart;      // the current frame record; values above belong to the caller
    VMBuffer* code;
    int32_t stackSize;        // bytes in the block
    int32_t pc;               // byte offset of the next instruction
    int32_t callDepth;        // script call frames open on this stack
    int32_t codeSize;         // bytes of the running entry's words
    int32_t instructionStart; // byte offset of the instruction being executed
    int32_t stopped;          // set when an error stopped the run: frames are unwound, no result
    int32_t returnedValue;    // "ret" at call depth 0 left the run's 16-byte result at the top
    int32_t argCount;         // arguments copied to the top of the block by VMExec
    // The walk whose instances the plain loop runs the code on one after another (null: one
    // run); see VM_RunInPass.
    VMRunWalk* walk;
};

// One script call on the value stack, directly below the call's arguments. Positions inside
// the stack are distances from the top of the block, so they survive the block's growth.
struct VMCallFrame {
    int32_t pc;               // caller's pc (after the call)
    int32_t argCount;         // caller's argument count
    int32_t stackStart;       // caller's stackStart as a distance from the top; -1 when none
    int32_t argPosition;      // caller's argument pointer as a distance from the top
    CInstance* self;
    CInstance* other;
    // The caller's code entry: its buffer, words, size, line table, source and name are the
    // entry's, so one pointer restores them all. Null in the base record that ends the walk.
    CCode* entry;
    QVObjectBase* locals;
    QVObjectBase* argumentsObject;
    void* tryHandlers;        // exception handlers opened in this call; null at the start
    int32_t localsGiven;
    // The caller's pre-decoded records, for the plain loop to go on with at once on return;
    // trusted only while resumeEpoch equals g_VMCodeEpoch (0: not kept, the loop looks them up).
    uint32_t resumeEpoch;
    const void* resumeOps;
};

// Value-stack sizes: the first block and the least growth (the limits are in g_VMSettings).
constexpr int32_t VM_STACK_INITIAL = 16384;
constexpr int32_t VM_STACK_GROWTH = 16384;
constexpr int32_t VM_STACK_LOW_WATER = 1024;

// Interpreter globals.
extern VMContext* g_pCurrentExec;   // innermost running context
extern int32_t g_VMArgCount;        // argument count of the running code (argument_count)
extern RValue* g_VMArgs;            // its arguments (argument0 ...)
extern bool g_VMObjectRuntime;      // the object runtime is on
extern VMGateFlag g_VMDebuggerAttached;  // a remote debugger is attached: the debug loop runs
extern int32_t g_VMLocalsCount;     // locals count of the game's variable chunk
// Moves on whenever what a script id leads to may have changed: scripts loaded, prepared or
// freed, the script lookup replaced, a code buffer's pre-decoded records replaced or freed, the
// profiler's recording started (calls then open markers, which no remembered way does). The
// plain loop remembers a call's callee (and a caller's records) together with the value it had
// then, and trusts what it remembered only while the value is the same. Never 0.
extern uint32_t g_VMCodeEpoch;
inline void VM_CodeChanged() {
    if (++g_VMCodeEpoch == 0) g_VMCodeEpoch = 1;
    VM_RunGateMoved();
}

// The interpreter's seams within its own floor: each holds the vm's own function from the start
// (the script list, the variable names, the global object; no extensions or debugger are built
// yet) and is there for tests, which put their own in place and put it back after.
struct VMHooks {
    // The code entry of script index i, with its name; null when there is no such script.
    CCode* (*scriptCode)(int32_t index, const char** name);
    // Extension function call (id - 500000); answers false when there is no such function.
    bool (*extensionCall)(int32_t id, int32_t argc, RValue* args, RValue* result);
    // Name of a variable id in the context of a code entry (instance type, id).
    const char* (*variableName)(const char* codeName, int32_t instanceType, int32_t id);
    // The global object (global variables' slots), or null.
    QVObjectBase* (*globalObject)();
    // Debugger: called every 20000 instructions while attached, and on a break trap.
    void (*debugTick)();
    void (*debugBreak)(VMContext* context);
};
extern VMHooks g_VMHooks;

// Runs code on self and other. result may be null; null locals makes the run's own; argc
// arguments are copied onto the new stack; flags bit 0 puts self at the head of the scope
// chain; argumentsObject goes to local slot 0 while the object runtime is on.
void VMExec(CCode* code, CInstance* self, CInstance* other, RValue* result, QVObjectBase* locals = nullptr,
            int32_t argc = 0, RValue* args = nullptr, uint32_t flags = 0, QVObjectBase* argumentsObject = nullptr);
// VMExec without a result, locals, arguments or flags (the run of an event).
void VM_RunCode(CCode* code, CInstance* self, CInstance* other);
// The plain loop and the debug loop.
void VMRunLoop(VMContext* context, RValue* result);
void VMRunLoopDebug(VMContext* context, RValue* result, bool freeLocals);
// Makes sure at least need bytes are free below sp (growing the block, keeping every value's
// distance from the top); answers the moved sp, or null after reporting the stack limit.
uint8_t* VM_GrowStack(uint8_t* sp, VMContext* context, int32_t need = 16);
// A locals object of count slots, unset, with no scope link.
QVObjectBase* VM_AllocLocals(int32_t count);
// Stops a context after an error: its loop leaves at once, unwinding every open script frame.
void VM_StopContext(VMContext* context);

// Enters a script: fills a frame below the arguments and switches the context to the callee.
// Answers the new stack pointer (null when the call could not be made and was reported).
uint8_t* VM_CallScript(CCode* script, const char* scriptName, int32_t argc, uint8_t* args, VMContext* context,
                       QVObjectBase* locals, QVObjectBase* argumentsObject);
// Pops the current frame and leaves the real 0 as the call's result.
uint8_t* VM_ReturnFromScript(uint8_t* sp, VMContext* context);

// The object collector: between steps, while the object runtime is on. With an object:
// answers whether it is garbage (nothing freed). Without: frees every unreachable object.
bool GC_Collect(QVObjectBase* object = nullptr);
// An object of the table by its slot, as it was when it was noted.
struct GCCandidate {
    int32_t index;
    QVObjectBase* object;
};
// Frees those of the candidates that still hold their slot and that nothing reaches from the
// roots; every other object is left alone (whatever made the candidates knows they were its own).
void GC_CollectAmong(const GCCandidate* candidates, size_t count);
// Roots beyond the built-in ones (data-structure contents, persistent rooms, instances of the
// current room, the global object): each source marks through mark(value) for every value it
// holds and markObject(object) for every object.
struct GCMarker {
    uint8_t* marks;
    int32_t length;
    void Value(const RValue* value);
    void Object(QVObjectBase* object);
};
typedef void (*GCRootSource)(GCMarker& marker);
void GC_AddRootSource(GCRootSource source);
void GC_RemoveRootSource(GCRootSource source);
extern int32_t g_GCCollections;
// The collector inside a long event: the plain loop's branch poll (every 4096th branch) calls it
// with its stack pointer. Once the memory in use has grown enough since the last collection, it
// collects, when this branch is a point where every object the event can still reach is a root
// or is reached from one; at any other point it waits for a later poll.
void GC_BranchSafePoint(VMContext* context, const uint8_t* sp);
// Set while the outermost run is the code of an event or a creation code (Code_Execute with no
// run under it).
extern bool g_VMOuterEventRun;
