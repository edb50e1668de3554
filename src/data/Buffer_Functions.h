// Registration of the buffer_* built-ins.
#pragma once

// Registers the 34 buffer built-ins in their fixed order (the order fixes their function ids).
// Called once at start-up among the built-in groups.
void InitBufferFunctions();

#include "vm/Code_Function.h"

// The five asynchronous save and load built-ins (buffer_save_async, buffer_load_async,
// buffer_async_group_begin, buffer_async_group_end, buffer_async_group_option) work through the
// runner's asynchronous request list, a floor above: their bodies come through this hook (a null
// entry reports that asynchronous buffer files are not available).
struct BufferAsyncHooks {
    BuiltinRoutine save;
    BuiltinRoutine load;
    BuiltinRoutine groupBegin;
    BuiltinRoutine groupEnd;
    BuiltinRoutine groupOption;
};
extern BufferAsyncHooks g_BufferAsyncHooks;
