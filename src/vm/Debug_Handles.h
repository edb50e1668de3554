// The handles the remote debugger gives out for objects and arrays: a number of the debugger's
// own for each target, never given twice, that names the target only while it lives. A handle
// the debugger sends back finds its target, or nothing when the target is gone or the handle was
// never given (a stale or forged one); no address of the runner's memory goes over the link.
#pragma once

#include <atomic>
#include <cstdint>

struct RefArray;
class QVObjectBase;

// The handle of the target (given on first use, the same while it lives); 0 for null.
uint64_t DebugHandle_OfArray(RefArray* array);
uint64_t DebugHandle_OfObject(QVObjectBase* object);
// The live target of a handle of that kind; null for any other handle.
RefArray* DebugHandle_Array(uint64_t handle);
QVObjectBase* DebugHandle_Object(uint64_t handle);

// Targets with a handle: while 0, a freed target has nothing to forget.
extern std::atomic<int32_t> g_DebugHandleCount;
void DebugHandle_ForgetTarget(const void* target);
// A target that goes forgets its handle (the array and object frees call it).
inline void DebugHandle_Forget(const void* target) {
    if (g_DebugHandleCount.load(std::memory_order_relaxed) != 0) DebugHandle_ForgetTarget(target);
}
// Forgets every handle (the debugger went).
void DebugHandle_Reset();
