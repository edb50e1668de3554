// Binary buffers: a block of bytes with a read/write position, typed little-endian reads and
// writes, seeking, peeks and pokes, whole-file save and load, base64 and digests, resizing,
// copying and filling. Buffers are created by scripts (buffer_* built-ins), file handles,
// asynchronous loaders and other subsystems; scripts address them through the buffer table.
#pragma once

#include <cstdint>

#include "data/Table_FreeIds.h"
#include "vm/RValue.h"

enum BufferKind : int32_t {
    buffer_fixed = 0,
    buffer_grow = 1,
    buffer_wrap = 2,
    buffer_fast = 3,
    buffer_vbuffer = 4,
};

enum BufferDataType : int32_t {
    buffer_u8 = 1,
    buffer_s8 = 2,
    buffer_u16 = 3,
    buffer_s16 = 4,
    buffer_u32 = 5,
    buffer_s32 = 6,
    buffer_f16 = 7,
    buffer_f32 = 8,
    buffer_f64 = 9,
    buffer_bool = 10,
    buffer_string = 11,
    buffer_u64 = 12,
    buffer_text = 13,
};

// Bytes a value of the type occupies: 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0 for types 1..13;
// 0 for anything else (string and text depend on the value).
int32_t Buffer_TypeSize(int32_t type);

// No buffer grows beyond this, whatever a script or a file asks for: a script number must never
// make the runner allocate gigabytes. Creation, resizing, growth by writes and copies are
// refused above it.
constexpr int32_t Buffer_MaxSize = 0x10000000;  // 256 MiB

class IBuffer {
public:
    // A new zero-filled buffer. The alignment used is the smallest power of two not below
    // (alignment AND 511), so 1 to 512. A size outside 0..Buffer_MaxSize, or past the memory
    // budget of script data, is taken as 0.
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // Over existing memory: data and storage are the given pointer, not realigned.
    IBuffer(void* data, int32_t size, int32_t kind, int32_t alignment, bool ownsStorage);
    // The empty buffer: no storage, size 0, alignment 1, kind grow.
    IBuffer();
    virtual ~IBuffer();

    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed write at the (aligned) position: 0 done, -1 a type it cannot write, -2 no room.
    virtual int32_t Write(int32_t type, const RValue* value);
    // Typed read at the (aligned) position into out: 0 done, -1 outside the buffer (out holds
    // -3.0) or an unreadable type (out holds 0).
    virtual int32_t Read(int32_t type, RValue* out);
    // base 0 start, 1 relative, 2 end; returns the new position.
    virtual int32_t Seek(int32_t base, int32_t offset);
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    virtual void Poke(int32_t offset, int32_t type, const RValue* value);
    // Writes offset..offset+size (size < 0: all) as a file on the save side; true when written.
    virtual bool Save(const char* fileName, int32_t offset, int32_t size);
    // Reads a file (save side first, then bundle side) into the buffer at destOffset.
    virtual bool Load(const char* fileName, int32_t srcOffset, int32_t size, int32_t destOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t destOffset, int32_t size);
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    // Returns the new used size. A size outside 0..Buffer_MaxSize, or past the memory budget,
    // changes nothing.
    virtual int32_t Resize(int32_t newSize);
    virtual void Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset);
    virtual void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride,
                      bool clearPadding);
    // Surface transfers: through g_BufferSurfaceHooks (nothing without them). Pixels are four
    // bytes each, B, G, R, A as the texture stores them.
    virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowGap);
    virtual void SetSurface(int32_t surface, int32_t offset, int32_t ignored);

    // Plain byte transfer (file handles, network, archives): no alignment; returns bytes moved.
    int32_t WriteBytes(const void* data, int32_t elementSize, int32_t count);
    int32_t ReadBytes(void* dest, int32_t elementSize, int32_t count);
    // Write of type string (a null text writes a single NUL); returns Write's result.
    int32_t WriteString(const char* text);
    // Read of type string; a new tracked copy of the text, or null when nothing was read.
    char* ReadString();

    // Grows (or shrinks) to exactly newSize for byte copies; false when refused.
    bool GrowTo(int64_t needed);
    // A grow buffer's growth for a write ending at end: the size doubles until it holds end (a
    // buffer of size 0 first takes firstEnd, where its first write ended). False when it cannot.
    bool GrowByDoubling(int64_t end, int64_t firstEnd);
    // Whether copies into this buffer (Load, Base64Decode, Copy) grow it to fit: the grow kind,
    // and an empty buffer of a kind that does not wrap. Offsets into a wrap buffer are taken
    // round its size, so an empty one has nowhere to put bytes and is not grown to some offset.
    bool CountsAsGrowable() const { return m_Kind == buffer_grow || (m_Size == 0 && m_Kind != buffer_wrap); }

    void* m_pStorage = nullptr;  // the allocation holding the bytes
    int32_t m_AllocSize = 0;     // size + alignment
    uint8_t* m_pData = nullptr;  // first byte: storage rounded up to the alignment
    int32_t m_Size = 0;          // usable bytes
    int32_t m_Alignment = 1;     // power of two, 1..512
    int32_t m_Kind = buffer_grow;
    int32_t m_Position = 0;      // where the next Write or Read happens
    int32_t m_UsedSize = 0;      // high-water mark of writes, never above size
    int32_t m_WrapOffset = 0;    // wrap kind: (wraps x size) mod alignment
    int32_t m_InUseCount = 0;    // buffer_delete refuses while above 0
    RValue m_Scratch;            // passes strings in and out of WriteString/ReadString
    bool m_OwnsStorage = true;

protected:
    void AlignPosition();
    void RaiseUsed(int64_t end);
};

// What the surface transfers need of the graphics layer (filled at start-up; null: no surfaces).
struct BufferSurfaceHooks {
    // The size of an existing surface; false when there is none.
    bool (*size)(int32_t surface, int32_t* width, int32_t* height);
    // Its pixels, width x height x 4 bytes (null on failure; freed with MemoryManager::Free).
    uint8_t* (*read)(int32_t surface);
    void (*write)(int32_t surface, const uint8_t* pixels);
};
extern BufferSurfaceHooks g_BufferSurfaceHooks;

// The class of the kinds fixed, grow, wrap and vbuffer.
class Buffer_Standard : public IBuffer {
public:
    Buffer_Standard(int32_t size, int32_t kind, int32_t alignment) : IBuffer(size, kind, alignment) {}
    Buffer_Standard(void* data, int32_t size, int32_t kind, int32_t alignment, bool owns)
        : IBuffer(data, size, kind, alignment, owns) {}
    Buffer_Standard() = default;
    ~Buffer_Standard() override = default;
};

// The byte-only class of kind fast: u8 writes, reads, peeks and pokes with one bound test, no
// alignment and no used-size bookkeeping.
class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int32_t size, int32_t kind, int32_t alignment) : IBuffer(size, kind, alignment) {}
    ~Buffer_Fast() override = default;
    int32_t Write(int32_t type, const RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// Copies size bytes (size < 0: all of the source) from source + srcOffset into dest at destOffset,
// following the grow and wrap rules of each side. Returns the destination offset just after the
// copy, or -1 when nothing could be copied.
int32_t Buffer_CopyFromMemory(IBuffer* dest, const void* src, int64_t srcLength, int32_t srcOffset,
                              int32_t size, int32_t destOffset, bool grow, bool destWrap,
                              bool srcWrap);

// The same offset, size and wrap rules between two plain memory blocks (no growing).
int32_t Memory_CopyWrapped(void* dest, int32_t destLength, int32_t destOffset, const void* src,
                           int32_t srcLength, int32_t srcOffset, int32_t size, bool destWrap,
                           bool srcWrap);

// ---- The buffer table: ids handed to scripts, lowest free id first. ----
struct BufferTable {
    int32_t size = 0;
    IBuffer** slots = nullptr;
    CFreeIds freeIds;  // every null slot is among these
};
extern BufferTable g_BufferTable;

int32_t Buffer_NewIndex();
// A new buffer in the lowest free slot; returns its id. A kind outside 0..4 reports a fatal
// error and returns the id with its slot left empty. A size outside 0..Buffer_MaxSize, or one
// the memory budget of script data cannot hold, is refused: -1, no id taken.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
int32_t Buffer_CreateFromMemory(void* data, int32_t size, bool owns);
IBuffer* Buffer_Get(int32_t id);
void Buffer_Delete(int32_t id);
// Deletes every buffer and frees the table (game end, tests).
void Buffer_FreeAll();
