// Registration of the buffer_* built-ins.
#pragma once

#include "vm/Code_Function.h"

// Registers the 34 buffer built-ins in their fixed order (the order fixes their function ids).
// Called once at start-up among the built-in groups.
void InitBufferFunctions();

// A script vertex buffer as the buffer built-ins see it (the graphics layer fills the hook).
struct VertexBufferView {
    const unsigned char* data;  // null once frozen
    int vertexCount;
    bool frozen;
    int vertexSize;             // 0 while the buffer has no format
};
// Answers false for an unknown vertex buffer; null: no vertex buffers exist.
extern bool (*g_VertexBufferView)(int index, VertexBufferView* out);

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
