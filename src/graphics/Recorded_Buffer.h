// The recorded geometry of one 3-D model drawn with one texture: the runs the 3-D builder
// submitted while the model recorded, kept as three plain lists (triangles, lines, points) and
// drawn from device vertex buffers made at the first draw.
#pragma once

#include "graphics/Graphics_Batch.h"

#include <cstdint>

// The recorded colour of a buffer whose geometry has no vertex in the draw colour.
constexpr uint32_t kRecordedNeverRecolour = 1;

struct RecordedList {
    Vertex36* vertices = nullptr;
    DynamicVertexBuffer* device = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

struct RecordedPrimitiveBuffer {
    RecordedPrimitiveBuffer* next = nullptr;
    RecordedPrimitiveBuffer* previous = nullptr;
    uint32_t recordedColour = static_cast<uint32_t>(-2);
    // The texture value the model was drawn with; resolved again at every draw, so that a
    // texture freed since the recording is never bound.
    int64_t texture = -1;
    RecordedList triangles, lines, points;

    // Appends a run of n vertices of a primitive kind, converted to its plain list. Strips and
    // fans too short for one primitive add nothing.
    void Append(int32_t kind, int32_t n, const Vertex36* v);
    // Gives every vertex in the recorded colour the new colour (bit 0 cleared).
    void Recolour(uint32_t colour);
    // Draws the lists translated by (x, y, z) (device buffers made when missing).
    void Draw(float x, float y, float z);
    void ReleaseBuffers();
    // Releases the device buffers and frees the lists.
    void Free();

    // Room for k more vertices (k > 0), k added to count; k = -1 trims to exactly count.
    static bool Grow(RecordedList& list, int32_t k);
};

// The model recording the 3-D builder's runs (none while no model records).
extern RecordedPrimitiveBuffer* g_RecordingTarget;
