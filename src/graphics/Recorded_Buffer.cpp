/*
 * Collects the vertices a model submits into plain triangle, line and point lists and draws them
 * from device buffers. Append unrolls each run and makes room through Grow; Draw moves the world
 * matrix, and DrawList uploads a list the first time it is needed. The lists in memory are the
 * source and the device buffers copies of them, so ReleaseBuffers may drop the copies and the next
 * Draw makes them anew.
 */
#include "graphics/Recorded_Buffer.h"

#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Transform.h"
#include "host/Host_Device.h"

#include <cstring>

RecordedPrimitiveBuffer* g_RecordingTarget = nullptr;

namespace {

void ReleaseList(RecordedList& list) {
    if (list.device == nullptr) return;
    DynamicVertexBuffer::Release(list.device);
    delete list.device;
    list.device = nullptr;
}

void FreeList(RecordedList& list) {
    ReleaseList(list);
    MEM_FREE(list.vertices);
    list = RecordedList{};
}

void DrawList(RecordedList& list, int32_t kind, TextureObject* texture) {
    if (list.vertices == nullptr || list.count <= 0) return;
    if (Graphics_PrimitiveCount(kind, list.count) < 1) return;
    if (list.device == nullptr) {
        // Spare room from the doubling in Grow is given back just before the upload.
        RecordedPrimitiveBuffer::Grow(list, -1);
        auto* node = new DynamicVertexBuffer;
        DynamicVertexBuffer::Create(node, static_cast<int32_t>(kHostFVF_XYZ_Normal_Diffuse_Tex1), list.count, 0);
        // On failure list.device stays null, so the next draw tries again.
        if (node->buffer == nullptr) {
            delete node;
            return;
        }
        DynamicVertexBuffer::Update(node, list.vertices, list.count * static_cast<int32_t>(sizeof(Vertex36)));
        list.device = node;
    }
    Graphics_DrawVertexBuffer(kind, list.count, texture, list.device);
}

}  // namespace

bool RecordedPrimitiveBuffer::Grow(RecordedList& list, int32_t k) {
    if (k == 0) return true;
    if (k < 0) {
        if (k != -1 || list.count == list.capacity) return true;
        auto* trimmed = static_cast<Vertex36*>(MEM_ALLOC(sizeof(Vertex36) * size_t(list.count > 0 ? list.count : 1)));
        if (list.count > 0) std::memcpy(trimmed, list.vertices, sizeof(Vertex36) * size_t(list.count));
        MEM_FREE(list.vertices);
        list.vertices = trimmed;
        list.capacity = list.count;
        return true;
    }
    const int64_t wanted = int64_t(list.count) + k;
    // The limit of 2^26 vertices also keeps the doubled capacity below 2^27, well inside int32_t.
    if (wanted > (1 << 26)) return false;
    if (wanted > list.capacity) {
        // The first run sets the capacity exactly and later ones double it: 6 vertices plus 9 need
        // 15, so 6 goes to 12 and then 24.
        int64_t capacity = list.capacity == 0 ? k : list.capacity;
        while (capacity < wanted) capacity *= 2;
        auto* grown = static_cast<Vertex36*>(MEM_ALLOC(sizeof(Vertex36) * size_t(capacity)));
        if (list.count > 0) std::memcpy(grown, list.vertices, sizeof(Vertex36) * size_t(list.count));
        MEM_FREE(list.vertices);
        list.vertices = grown;
        list.capacity = static_cast<int32_t>(capacity);
    }
    list.count += k;
    return true;
}

void RecordedPrimitiveBuffer::Append(int32_t kind, int32_t n, const Vertex36* v) {
    if (n <= 0) return;
    // Strips and fans shorter than one primitive reserve a count of 0 or less: nothing is added.
    auto reserve = [](RecordedList& list, int64_t k) -> Vertex36* {
        if (k <= 0 || k > INT32_MAX || !Grow(list, static_cast<int32_t>(k))) return nullptr;
        // Grow has already added k to count, so the new vertices begin at count - k; the caller
        // must fill all k of them.
        return list.vertices + (list.count - k);
    };
    switch (kind) {
    case PR_LINELIST:
        if (Vertex36* out = reserve(lines, n)) std::memcpy(out, v, sizeof(Vertex36) * size_t(n));
        break;
    case PR_LINESTRIP:
        // Each pair of neighbours becomes a line: 4 vertices give 3 lines, which take 6 vertices.
        if (Vertex36* out = reserve(lines, 2 * int64_t(n - 1)))
            for (int32_t k = 0; k + 1 < n; ++k) {
                *out++ = v[k];
                *out++ = v[k + 1];
            }
        break;
    case PR_TRIANGLELIST:
        if (Vertex36* out = reserve(triangles, n)) std::memcpy(out, v, sizeof(Vertex36) * size_t(n));
        break;
    case PR_TRIANGLESTRIP:
        if (Vertex36* out = reserve(triangles, 3 * int64_t(n - 2)))
            for (int32_t k = 0; k + 2 < n; ++k) {
                // Winding alternates along a strip, so odd triangles are written backwards to face
                // the same way as the even ones: vertices 0 to 3 give 0, 1, 2 and 3, 2, 1.
                if ((k & 1) == 0) {
                    *out++ = v[k];
                    *out++ = v[k + 1];
                    *out++ = v[k + 2];
                } else {
                    *out++ = v[k + 2];
                    *out++ = v[k + 1];
                    *out++ = v[k];
                }
            }
        break;
    case PR_TRIANGLEFAN:
        // The triangles share v[0]: 5 vertices give 0, 1, 2, then 0, 2, 3, then 0, 3, 4.
        if (Vertex36* out = reserve(triangles, 3 * int64_t(n - 2)))
            for (int32_t k = 1; k + 1 < n; ++k) {
                *out++ = v[0];
                *out++ = v[k];
                *out++ = v[k + 1];
            }
        break;
    default:
        if (Vertex36* out = reserve(points, n)) std::memcpy(out, v, sizeof(Vertex36) * size_t(n));
        break;
    }
}

void RecordedPrimitiveBuffer::Recolour(uint32_t colour) {
    if (recordedColour & 1u) return;
    const uint32_t c = colour & ~1u;
    if (c == recordedColour) return;
    for (RecordedList* list : {&triangles, &lines, &points})
        for (int32_t i = 0; i < list->count; ++i)
            if (list->vertices[i].colour == recordedColour) list->vertices[i].colour = c;
    // The device copies still hold the old colour; dropping them makes the next draw upload the
    // changed vertices.
    ReleaseBuffers();
    recordedColour = c;
}

void RecordedPrimitiveBuffer::Draw(float x, float y, float z) {
    if (g_pDevice == nullptr) return;
    // Work queued earlier belongs under the old world matrix, so it goes out before the matrix
    // changes.
    GraphicsFlush();
    Matrix saved, moved, translation;
    Graphics_GetTransform(TRANSFORM_WORLD, saved);
    Matrix_Identity(translation);
    translation.m[12] = x;
    translation.m[13] = y;
    translation.m[14] = z;
    Matrix_Multiply(moved, translation, saved);
    Graphics_SetTransform(TRANSFORM_WORLD, moved);
    Graphics_MarkWorldChanged();
    const bool repeat = Texture_GetRepeat();
    Texture_SetRepeat(true);
    TextureObject* object = Primitive_TextureObject(texture);
    DrawList(triangles, PR_TRIANGLELIST, object);
    DrawList(lines, PR_LINELIST, object);
    DrawList(points, PR_POINTLIST, object);
    // Keeps the next run of primitives from joining a batch begun before this draw.
    g_Batch.kind = -1;
    g_Batch.noMerge = true;
    Texture_SetRepeat(repeat);
    Graphics_SetTransform(TRANSFORM_WORLD, saved);
    Graphics_MarkWorldChanged();
}

void RecordedPrimitiveBuffer::ReleaseBuffers() {
    ReleaseList(triangles);
    ReleaseList(lines);
    ReleaseList(points);
}

// The lists end up empty and usable again; the buffer object itself stays with its owner.
void RecordedPrimitiveBuffer::Free() {
    FreeList(triangles);
    FreeList(lines);
    FreeList(points);
}
