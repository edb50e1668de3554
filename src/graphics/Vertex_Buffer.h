// Script vertex buffers: vertices of a script's own vertex format written element by element,
// then submitted to the batch as one primitive or frozen into a device buffer drawn without
// copying. The buffers live in a table addressed by index.
#pragma once

#include <cstdint>

struct DynamicVertexBuffer;
struct VertexFormat;
struct VertexBufferView;

struct VertexBuffer {
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;           // bytes of complete vertices
    int32_t elementsWritten = 0;  // unchecked writers: elements of the current vertex
    int32_t elementCount = 0;     // of the format being written
    uint32_t mask = 0;            // checked writers: elements of the current vertex
    int32_t vertexCount = 0;
    bool frozen = false;
    VertexFormat* writing = nullptr;
    VertexFormat* contents = nullptr;
    DynamicVertexBuffer* device = nullptr;
    // The format a frozen buffer draws with (held, so that deleting the format keeps it).
    VertexFormat* frozenFormat = nullptr;

    // Makes the device buffer from the contents and frees the data; false leaves it as it was.
    bool Freeze();
    void Destroy();
};

VertexBuffer* VertexBuffer_Get(int32_t index);
// A new buffer of capacity bytes in the first free slot; its index.
int32_t VertexBuffer_Create(int32_t capacity);
void VertexBuffer_Delete(int32_t index);
void VertexBuffer_FreeAll();
bool VertexBuffer_View(int index, VertexBufferView* out);
// A format goes: no buffer writes in it any more, and only a frozen buffer keeps it.
void VertexBuffer_ForgetFormat(const VertexFormat* format);
// Release mode: the writers, submit and freeze without their error reports.
void VertexBuilder_SetChecking(bool checked);

void InitVertexBufferFunctions();
