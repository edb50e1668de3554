/*
 * Hands callers room for vertices and turns what they wrote into device draws, with the open batch
 * described by g_Batch. GraphicsAllocVerts extends that batch when a request matches it; otherwise
 * GraphicsFlush draws it through Graphics_DrawBatch and a new batch starts in the ring, a listed
 * buffer or the memory block. Device buffers are filled under a lock that stays open while the
 * batch grows and is closed just before the draw. VertexBufferList_EndFrame readies the buffers
 * for the next frame and drops an open batch undrawn, so a flush has to come before it.
 */
#include "graphics/Graphics_Batch.h"
#include "vm/Profiler.h"

#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateCache.h"
#include "host/Host_Device.h"
#include "vm/Code_Error.h"
#include "graphics/Vertex_Format.h"

#include <cstdlib>
#include <cstring>

GraphicsBatchState g_Batch;

namespace {

// With kNodeBytes set, a node's lockStart, used and capacity count bytes; without it they count
// vertices. Code that reads them has to test the flag first.
constexpr uint32_t kNodeLocked = 1, kNodeDynamic = 2, kNodeLockedThisFrame = 4, kNodeBytes = 8;

// 0 means the key is not one of the three fixed sizes; callers then treat it as a vertex-format
// id.
uint32_t FvfOfKey(int32_t key) {
    switch (key) {
    case 16: return kHostFVF_XYZ_Diffuse;
    case 24: return kHostFVF_XYZ_Diffuse_Tex1;
    case 36: return kHostFVF_XYZ_Normal_Diffuse_Tex1;
    default: return 0;
    }
}

// An unknown layout gives 0, which GraphicsAllocVerts takes as a request it cannot draw.
int32_t SizeOfLayout(int32_t layout) {
    switch (static_cast<uint32_t>(layout)) {
    case kHostFVF_XYZ_Diffuse: return 16;
    case kHostFVF_XYZ_Diffuse_Tex1: return 24;
    case kHostFVF_XYZ_Normal_Diffuse_Tex1: return 36;
    default: break;
    }
    VertexFormatInfo info{};
    if ((layout & kVertexFormatIdBit) && VertexFormat_Info(layout, &info)) return info.size;
    return 0;
}

// Puts the layout of a batch or node on the device: a layout code, or a format's declaration.
void SetLayout(int32_t layout) {
    switch (static_cast<uint32_t>(layout)) {
    case kHostFVF_XYZ_Diffuse:
    case kHostFVF_XYZ_Diffuse_Tex1:
    case kHostFVF_XYZ_Normal_Diffuse_Tex1: Host_DeviceSetVertexLayout(g_pDevice, static_cast<uint32_t>(layout), nullptr); return;
    default: break;
    }
    // A format id that yields no information leaves the device's layout as it was.
    VertexFormatInfo info{};
    if ((layout & kVertexFormatIdBit) && VertexFormat_Info(layout, &info))
        Host_DeviceSetVertexLayout(g_pDevice, 0, info.declaration);
}

// New nodes go to the tail, so the first-fit search in GraphicsAllocVerts tries older nodes first.
void Append(DynamicVertexBuffer* node) {
    GraphicsBatchState& b = g_Batch;
    node->previous = b.tail;
    node->next = nullptr;
    if (b.tail != nullptr)
        b.tail->next = node;
    else
        b.head = node;
    b.tail = node;
}

// Only takes the node off the list; the caller still has to release and delete it. The node's own
// links become null, so a loop must read next before unlinking.
void Unlink(DynamicVertexBuffer* node) {
    GraphicsBatchState& b = g_Batch;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        b.head = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        b.tail = node->previous;
    node->previous = node->next = nullptr;
}

// Measures what was written since the lock: a listed buffer of 36-byte vertices with lockStart 100
// and used 150 gives 1800 bytes.
size_t WrittenBytes(const DynamicVertexBuffer* node) {
    const int32_t count = node->used - node->lockStart;
    if (count <= 0) return 0;
    return (node->flags & kNodeBytes) ? static_cast<size_t>(count) : static_cast<size_t>(count) * node->vertexSize;
}

// Does nothing on an unlocked node, so callers need not ask first. Only the bytes from lockStart
// to used are reported as written, though the lock ran to the buffer's end.
void UnlockNode(DynamicVertexBuffer* node) {
    if (!(node->flags & kNodeLocked)) return;
    Host_VertexBufferUnlock(node->buffer, WrittenBytes(node));
    node->flags &= ~kNodeLocked;
    node->lockedPointer = nullptr;
}

// Locks from the first unused place to the end of the buffer, so later requests can join the batch
// under the same lock. lockStart keeps where the batch begins, which the draw needs once used has
// moved on. On failure lockedPointer is null and the node stays unlocked.
void LockNode(DynamicVertexBuffer* node) {
    if (node->flags & kNodeLocked) return;
    const bool bytes = (node->flags & kNodeBytes) != 0;
    const size_t offset = bytes ? static_cast<size_t>(node->used) : static_cast<size_t>(node->used) * node->vertexSize;
    const size_t total = bytes ? static_cast<size_t>(node->capacity) : static_cast<size_t>(node->capacity) * node->vertexSize;
    node->lockStart = node->used;
    uint32_t flags = 0;
    const bool dynamic = (node->flags & kNodeDynamic) != 0;
    // The frame's first lock of a listed buffer may discard its contents, because
    // VertexBufferList_EndFrame has set used back to 0. The ring skips this branch, as its
    // position carries over from one frame to the next.
    if (!bytes && !(node->flags & kNodeLockedThisFrame)) {
        node->flags |= kNodeLockedThisFrame;
        flags = dynamic ? kHostLockDiscard : 0;
    } else if (dynamic) {
        // A later lock adds behind vertices that earlier draws may still be reading, so it
        // promises not to overwrite them. At offset 0, as after the ring wraps, it discards
        // instead.
        flags = offset > 0 ? kHostLockNoOverwrite : kHostLockDiscard;
    }
    void* p = Host_VertexBufferLock(node->buffer, offset, total > offset ? total - offset : 0, flags);
    node->lockedPointer = static_cast<uint8_t*>(p);
    if (p != nullptr) node->flags |= kNodeLocked;
}

DynamicVertexBuffer* NewNode(int32_t layout, int32_t size, uint32_t flags) {
    DynamicVertexBuffer* node = new DynamicVertexBuffer;
    DynamicVertexBuffer::Create(node, layout, size, flags);
    Append(node);
    // Backdating lets the search for a free buffer pick this node again within the same frame: in
    // frame 10 it gets 3, and 3 + 4 < 10.
    node->lastFrame = g_Batch.frame - 7;
    return node;
}

// A scratch area for a batch that could not get device memory: the writer's vertices go nowhere.
uint8_t* Scratch(size_t bytes) {
    // Shared by the requests that fail, so a pointer from an earlier call is stale once a larger
    // request replaces the area.
    static uint8_t* s_scratch = nullptr;
    static size_t s_size = 0;
    if (bytes > s_size) {
        std::free(s_scratch);
        s_scratch = static_cast<uint8_t*>(std::malloc(bytes));
        s_size = s_scratch != nullptr ? bytes : 0;
    }
    return s_scratch;
}

// Capacity for a batch of `need` bytes that may grow further: the block capacity doubled
// until it holds twice the batch; 0 past the growth bound.
int64_t GrownCapacity(int64_t capacity, int64_t need) {
    // The bound is tested on twice the need, so a batch above 33554432 bytes gets 0. With a
    // capacity of 294912 and a need of 300000, the loop stops at 1179648, the first doubling to
    // reach 600000.
    if (need * 2 > kBatchGrowLimit) return 0;
    while (capacity < need * 2) capacity *= 2;
    return capacity;
}

// The open batch in the memory block lacks room for n more vertices: the block grows, keeping
// the vertices written so far. False past the growth bound.
bool GrowBlockForBatch(int32_t n) {
    GraphicsBatchState& b = g_Batch;
    const int64_t capacity = GrownCapacity(b.blockCapacity, (static_cast<int64_t>(b.blockUsed) + n) * b.vertexSize);
    if (capacity == 0) return false;
    // The block may move here, so a pointer handed out earlier for this batch must no longer be
    // written through. The fields change only on success.
    void* block = MemoryManager::ReAlloc(b.block, static_cast<uint32_t>(capacity), __FILE__, __LINE__);
    if (block == nullptr) return false;
    b.block = static_cast<uint8_t*>(block);
    b.blockCapacity = static_cast<int32_t>(capacity);
    return true;
}

}  // namespace

// A value outside 0 to 2 selects the shared ring.
void Graphics_SetVertexBufferMethod(int32_t method) {
    g_Batch.method = (method >= 0 && method <= 2) ? method : 0;
}

// Leftover vertices are dropped: 7 vertices make 2 listed triangles, 5 triangles in a strip or
// fan, or 1 quad. Too few can give a negative count (an empty line strip gives -1), so callers
// test for zero or less.
int32_t Graphics_PrimitiveCount(int32_t kind, int32_t n) {
    switch (kind) {
    case PR_POINTLIST: return n;
    case PR_LINELIST: return n / 2;
    case PR_LINESTRIP: return n - 1;
    case PR_TRIANGLELIST: return n / 3;
    case PR_TRIANGLESTRIP:
    case PR_TRIANGLEFAN: return n - 2;
    case PR_QUADLIST: return n / 4;
    default: return 0;
    }
}

// Returns the place where the caller writes n vertices. Use it before the next call, which may
// draw the batch or move its storage. The n vertices count as written at once, so any left
// unfilled must be given back with GraphicsReleaseVerts.
void* GraphicsAllocVerts(int32_t kind, TextureObject* texture, int32_t key, int32_t n) {
    GraphicsBatchState& b = g_Batch;
    if (n < 0) n = 0;
    // A pending render state bars merging, because the vertices already in the batch belong to the
    // old state.
    if (texture == b.texture && kind == b.kind && key == b.key && g_RenderStateCache.anyDirty == 0 && !b.noMerge) {
        const int32_t vs = b.vertexSize;
        if (b.method == 2) {
            if ((static_cast<int64_t>(b.blockUsed) + n) * vs <= b.blockCapacity || GrowBlockForBatch(n)) {
                uint8_t* p = b.block + static_cast<size_t>(b.blockUsed) * vs;
                b.blockUsed += n;
                return p;
            }
        } else if (b.current != nullptr && b.current->lockedPointer != nullptr) {
            DynamicVertexBuffer* node = b.current;
            if (node->flags & kNodeBytes) {
                // Past the ring's end the batch is drawn as it stands and goes on at the ring's
                // start below (in a larger ring only when this request alone exceeds the ring).
                if (static_cast<int64_t>(node->used) + static_cast<int64_t>(n) * vs <= node->capacity) {
                    // The locked pointer stands for lockStart, not for the buffer's start, so the
                    // offset is taken relative to it.
                    uint8_t* p = node->lockedPointer + (node->used - node->lockStart);
                    node->used += n * vs;
                    return p;
                }
            } else if (static_cast<int64_t>(node->used) + n <= node->capacity) {
                uint8_t* p = node->lockedPointer + static_cast<size_t>(node->used - node->lockStart) * vs;
                node->used += n;
                return p;
            }
        }
    }

    // The old batch must be drawn before its kind, texture and key are overwritten below, since
    // the flush reads them from g_Batch.
    GraphicsFlush();
    b.kind = kind;
    b.texture = texture;
    b.key = key;
    b.fvf = FvfOfKey(key);
    // Fixed keys are stored under their layout code and format ids as they are; a listed buffer is
    // reused only for an equal value.
    const int32_t layout = b.fvf != 0 ? static_cast<int32_t>(b.fvf) : key;
    b.vertexSize = b.fvf != 0 ? key : SizeOfLayout(key);
    const int32_t vs = b.vertexSize;
    // Vertices appended to a strip or fan would connect to the earlier ones, so a second request
    // must not join it.
    b.noMerge = kind == PR_LINESTRIP || kind == PR_TRIANGLESTRIP || kind == PR_TRIANGLEFAN;
    const int64_t bytes = static_cast<int64_t>(n) * vs;
    if (vs <= 0 || bytes > 0x40000000) {
        // An unknown layout or an absurd request draws nothing.
        b.kind = -1;
        b.noMerge = true;
        return Scratch(static_cast<size_t>(bytes > 0 && bytes <= 0x40000000 ? bytes : 16));
    }

    if (b.method == 2) {
        // No batch is open after the flush, so the block is replaced without copying. The doubling
        // stays within 32 bits: from 294912, a request at the limit of 1073741824 bytes ends at
        // 1207959552.
        if (b.block == nullptr || b.blockCapacity < bytes) {
            MemoryManager::Free(b.block);
            while (b.blockCapacity < bytes) b.blockCapacity *= 2;
            b.block = static_cast<uint8_t*>(MemoryManager::Alloc(b.blockCapacity, __FILE__, __LINE__, true));
        }
        b.blockUsed = n;
        return b.block;
    }

    DynamicVertexBuffer* node = nullptr;
    if (b.method == 0) {
        // A ring too small for this single request is replaced: 12500 vertices of 24 bytes need
        // 300000 bytes, so 294912 doubles to 589824.
        if (b.ring != nullptr && b.ring->capacity < bytes) {
            Unlink(b.ring);
            DynamicVertexBuffer::Release(b.ring);
            delete b.ring;
            b.ring = nullptr;
        }
        if (b.ring == nullptr) {
            while (b.ringCapacity < bytes) b.ringCapacity *= 2;
            b.ring = NewNode(0, b.ringCapacity, kNodeDynamic | kNodeBytes);
            // The ring holds vertices of any size; its node's vertex size is not used.
            b.ring->vertexSize = 1;
        }
        node = b.ring;
        // Wraps to the start: with 294000 of 294912 bytes used, 60 vertices of 24 bytes would end
        // at 295440. The unlock makes LockNode take a new lock, as it returns at once on a locked
        // node.
        if (node->used + bytes > node->capacity) {
            UnlockNode(node);
            node->used = 0;
        }
    } else {
        for (DynamicVertexBuffer* it = b.head; it != nullptr; it = it->next) {
            // A buffer rests after the frame that wrote it: one used in frame 10 is taken again
            // from frame 15. During its own frame the older lastFrame still stands, so several
            // batches can share it while it has room.
            if (it->layout == layout && it->used + n <= it->capacity && it->lastFrame + 4 < b.frame) {
                node = it;
                break;
            }
        }
        if (node == nullptr) node = NewNode(layout, n > b.minimumNodeSize ? n : b.minimumNodeSize, kNodeDynamic);
    }
    b.current = node;
    LockNode(node);
    // With no kind and no current node, the next flush has nothing to draw and the caller writes
    // into scratch memory.
    if (node->lockedPointer == nullptr) {
        b.kind = -1;
        b.noMerge = true;
        b.current = nullptr;
        return Scratch(static_cast<size_t>(bytes > 0 ? bytes : 16));
    }
    uint8_t* p;
    if (node->flags & kNodeBytes) {
        p = node->lockedPointer + (node->used - node->lockStart);
        node->used += static_cast<int32_t>(bytes);
    } else {
        p = node->lockedPointer + static_cast<size_t>(node->used - node->lockStart) * vs;
        node->used += n;
    }
    return p;
}

// Gives back the unused end of the latest request, so the next merge writes over it. In the ring,
// 2 vertices of 24 bytes take 48 off used. It stops at lockStart, since what lies before belongs
// to batches already drawn.
void GraphicsReleaseVerts(int32_t n) {
    GraphicsBatchState& b = g_Batch;
    if (b.kind < 0 || n <= 0) return;
    if (b.method == 2) {
        b.blockUsed = n > b.blockUsed ? 0 : b.blockUsed - n;
    } else if (b.current != nullptr) {
        DynamicVertexBuffer* node = b.current;
        const int32_t back = (node->flags & kNodeBytes) ? n * b.vertexSize : n;
        node->used = node->used - back < node->lockStart ? node->lockStart : node->used - back;
    }
}

void GraphicsFlush() {
    GraphicsBatchState& b = g_Batch;
    if (b.kind >= 0) {
        CProfilerScope marker(PHASE_GraphicsFlush);
        Graphics_SetTexture(g_BaseTextureStage, b.texture);
        if (b.method == 2) {
            Graphics_DrawBatch(b.kind, b.blockUsed, b.block, b.key);
            b.blockUsed = 0;
        } else if (b.current != nullptr) {
            DynamicVertexBuffer* node = b.current;
            const int32_t count = (node->flags & kNodeBytes) ? (node->used - node->lockStart) / b.vertexSize
                                                             : node->used - node->lockStart;
            Graphics_DrawBatch(b.kind, count, nullptr, b.key);
            // Marks the buffer as full, so the next batch of this frame goes to another one
            // instead of being added behind this draw.
            if (g_Graphics.smallVertexBuffers && !(node->flags & kNodeBytes)) node->used = node->capacity;
        }
        b.kind = -1;
        b.noMerge = true;
        b.texture = nullptr;
        b.key = 0;
    }
    // Pending states reach the device only after the old batch is drawn, so they affect just what
    // follows. This runs even when no batch is open.
    g_RenderStateCache.Apply();
}

// The device takes the batcher's primitive kinds as they are.
static_assert(PR_TRIANGLEFAN == kHostPrimitiveLast && PR_QUADLIST == kHostPrimitiveQuadList);

void Graphics_DrawBatch(int32_t kind, int32_t n, const void* data, int32_t key) {
    const int32_t count = Graphics_PrimitiveCount(kind, n);
    GraphicsBatchState& b = g_Batch;
    // The unlock precedes the count test so that a batch with too few vertices for one primitive
    // still lets go of its buffer.
    if (b.method != 2 && b.current != nullptr) UnlockNode(b.current);
    if (count <= 0 || g_pDevice == nullptr) return;
    const uint32_t fvf = FvfOfKey(key);
    if (b.method == 2) {
        SetLayout(fvf != 0 ? static_cast<int32_t>(fvf) : key);
        Host_DeviceDrawUP(g_pDevice, kind, count, data, b.vertexSize);
    } else {
        DynamicVertexBuffer* node = b.current;
        if (node == nullptr) return;
        if (node->flags & kNodeBytes) {
            SetLayout(fvf != 0 ? static_cast<int32_t>(fvf) : key);
            // In the ring lockStart is already a byte offset; in the branch below it is a vertex
            // index and has to be multiplied by the vertex size.
            Host_DeviceDraw(g_pDevice, kind, count, node->buffer, static_cast<size_t>(node->lockStart), b.vertexSize);
        } else {
            SetLayout(node->layout);
            Host_DeviceDraw(g_pDevice, kind, count, node->buffer,
                            static_cast<size_t>(node->lockStart) * node->vertexSize, node->vertexSize);
        }
    }
    ++b.drawCalls;
}

void Graphics_DrawVertexBuffer(int32_t kind, int32_t n, TextureObject* texture, DynamicVertexBuffer* node,
                               HostVertexDecl* declaration) {
    if (node == nullptr || n <= 0) return;
    // Earlier batched drawing has to land first. The flush also binds the batch's texture to the
    // same stage, so this buffer's texture is set after it.
    GraphicsFlush();
    Graphics_SetTexture(g_BaseTextureStage, texture);
    const int32_t count = Graphics_PrimitiveCount(kind, n);
    if (count <= 0 || g_pDevice == nullptr) return;
    UnlockNode(node);
    if (declaration != nullptr)
        Host_DeviceSetVertexLayout(g_pDevice, 0, declaration);
    else
        SetLayout(node->layout);
    Host_DeviceDraw(g_pDevice, kind, count, node->buffer, static_cast<size_t>(node->lockStart) * node->vertexSize,
                    node->vertexSize);
    ++g_Batch.drawCalls;
}

void VertexBufferList_EndFrame() {
    GraphicsBatchState& b = g_Batch;
    for (DynamicVertexBuffer* node = b.head; node != nullptr; node = node->next) {
        UnlockNode(node);
        if (node->flags & kNodeLockedThisFrame) {
            // Writing starts at the front again when the buffer is next picked; lastFrame below
            // starts its rest.
            if (!(node->flags & kNodeBytes)) node->used = 0;
            node->lastFrame = b.frame;
            node->flags &= ~kNodeLockedThisFrame;
        }
    }
    ++b.frame;
    b.current = nullptr;
    b.kind = -1;
    b.noMerge = true;
    if (g_Graphics.smallVertexBuffers) b.minimumNodeSize = 4096;
}

void VertexBufferList_FreeAll() {
    GraphicsBatchState& b = g_Batch;
    // The ring is in this list too, so the loop frees it and only its pointer is left to clear.
    while (b.head != nullptr) {
        DynamicVertexBuffer* node = b.head;
        Unlink(node);
        DynamicVertexBuffer::Release(node);
        delete node;
    }
    b.ring = nullptr;
    b.current = nullptr;
    b.kind = -1;
    b.noMerge = true;
    b.texture = nullptr;
    MemoryManager::Free(b.block);
    // blockCapacity is kept, and the null block makes the next request allocate at least that size
    // again.
    b.block = nullptr;
    b.blockUsed = 0;
}

void DynamicVertexBuffer::Create(DynamicVertexBuffer* node, int32_t layout, int32_t size, uint32_t flags) {
    node->layout = layout;
    node->vertexSize = SizeOfLayout(layout);
    if (flags & kNodeBytes) node->flags |= kNodeBytes;
    const int64_t bytes = (flags & kNodeBytes) ? size : static_cast<int64_t>(size) * node->vertexSize;
    node->capacity = size;
    HostVertexBuffer* buffer = nullptr;
    if (bytes > 0 && bytes <= 0x7FFFFFFF) {
        buffer = Host_VertexBufferCreate(g_pDevice, static_cast<size_t>(bytes), (flags & kNodeDynamic) != 0);
        // The flag records what the device granted. After the fallback to an ordinary buffer it
        // stays clear, and LockNode then asks for no discard.
        if (buffer != nullptr && (flags & kNodeDynamic)) node->flags |= kNodeDynamic;
        if (buffer == nullptr) buffer = Host_VertexBufferCreate(g_pDevice, static_cast<size_t>(bytes), false);
    }
    if (buffer == nullptr) {
        Error_Fatal("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total size of %d KB\n",
                    static_cast<int32_t>(bytes), g_Batch.buffersMade, static_cast<int32_t>(g_Batch.bytesMade / 1024));
        return;
    }
    node->buffer = buffer;
    ++g_Batch.buffersMade;
    g_Batch.bytesMade += bytes;
}

// A size above the capacity is cut to it and still returns 1, so the result does not tell whether
// everything was copied.
int32_t DynamicVertexBuffer::Update(DynamicVertexBuffer* node, const void* bytes, int32_t size) {
    if (node == nullptr || (node->flags & kNodeLocked) || bytes == nullptr || node->buffer == nullptr) return 0;
    const int32_t capacityBytes = (node->flags & kNodeBytes) ? node->capacity : node->capacity * node->vertexSize;
    if (size > capacityBytes) size = capacityBytes;
    if (size <= 0) return 0;
    void* p = Host_VertexBufferLock(node->buffer, 0, static_cast<size_t>(size),
                                    (node->flags & kNodeDynamic) ? kHostLockDiscard : 0);
    if (p == nullptr) {
        Code_Error("Error: Could not update vertex buffer", false);
        return 0;
    }
    std::memcpy(p, bytes, static_cast<size_t>(size));
    Host_VertexBufferUnlock(node->buffer, static_cast<size_t>(size));
    return 1;
}

// Frees the device buffer only; taking the node off the list and deleting it are left to the
// caller.
void DynamicVertexBuffer::Release(DynamicVertexBuffer* node) {
    if (node == nullptr) return;
    Host_VertexBufferRelease(node->buffer);
    node->buffer = nullptr;
    node->flags &= ~kNodeLocked;
    node->lockedPointer = nullptr;
}
