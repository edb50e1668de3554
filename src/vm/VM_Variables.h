// The variable and with-block instructions that reach instances: pushes and stores of
// variables through every instance type, pushes of built-in variables, and with-blocks. Each
// is an instruction handler of the run loop: (instruction word, stack pointer, operand
// pointer, context) -> new stack pointer, or null when an error stopped the run.
#pragma once

#include <cstdint>

struct VMContext;
struct RValue;
class CInstance;

// "push.v" / "pushv" of a variable operand (instance and index decoded from the operand and
// the stack).
uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
// "pop" with first type 5 or 2: the value on top, the index and the instance (when taken from
// the stack) beneath it.
uint8_t* VM_PopVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
// The reports of push.v and pop.v.v of a whole built-in variable of self whose accessor failed
// or left an error (see VM_SelfBuiltin.h): answer the stack pointer, null when the run stopped.
uint8_t* VM_EndSelfBuiltinPush(int32_t id, bool ok, RValue& out, uint8_t* sp, VMContext* context);
uint8_t* VM_EndSelfBuiltinPop(int32_t id, bool ok, uint8_t* sp, VMContext* context);
// "push.b": the value of a built-in variable with no instance.
uint8_t* VM_PushBuiltinVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);

// argument0 .. argument15 by built-in variable id: the argument number, or -1 for other ids.
// Rebuilt by VM_BuildArgumentTable whenever g_VMArgumentTableCount differs from the built-in
// variable table's count (reading an argument is the commonest built-in read of a script).
extern int8_t g_VMArgumentOf[10000];
extern int32_t g_VMArgumentTableCount;
void VM_BuildArgumentTable();

// "pushenv" and "popenv". The record a with-block keeps on the value stack is 40 bytes: a form
// tag (1 one instance, 2 two, 3 a run of the with-list), two words of the form, the saved
// other and the saved self. The instances of a block of three or more wait in the with-list,
// which is shared by every open block (each block takes the part above its base and gives it
// back when it ends), so a block allocates nothing once the list has grown.
uint8_t* VM_DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
uint8_t* VM_DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
// The record and the common popenv are in vm/VM_With.h.
constexpr int32_t VM_WITH_RECORD_SIZE = 40;
// Frees the with-list (shutdown and tests).
void VM_FreeWithList();
// Entries of the with-list in use (tests).
int32_t VM_WithListCount();
