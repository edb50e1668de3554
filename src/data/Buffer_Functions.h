// Registration of the buffer_* built-ins.
#pragma once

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
