// The growable byte block a game save is written into: typed values appended little-endian with
// no virtual call and no script value per value, then put into their file or buffer in one
// piece. Made for a buffer, the block lays its values out exactly as that buffer's own typed
// writes would (each value starts on a multiple of the buffer's alignment, the bytes skipped
// keep what the buffer held), so the buffer ends up holding the same bytes either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class IBuffer;

class CSaveBlock {
public:
    // A block for a file: no alignment.
    CSaveBlock();
    // A block to be put at the buffer's current position by Put.
    explicit CSaveBlock(const IBuffer* target);
    ~CSaveBlock();
    CSaveBlock(const CSaveBlock&) = delete;
    CSaveBlock& operator=(const CSaveBlock&) = delete;

    void S16(int16_t v) { Value(&v, 2); }
    void S32(int32_t v) { Value(&v, 4); }
    void U32(uint32_t v) { Value(&v, 4); }
    void F32(float v) { Value(&v, 4); }
    void F64(double v) { Value(&v, 8); }
    // The text's bytes and its NUL.
    void Text(const char* text) { Value(text, std::strlen(text) + 1); }

    const uint8_t* Data() const { return m_bytes; }
    size_t Size() const { return m_size; }
    // False once the block has grown past the largest size a buffer may have.
    bool Fits() const;

    // Puts the block at the buffer's position as its typed writes would have: a grow buffer
    // grows, a fixed one must hold it all, a wrap buffer wraps round. False, with the buffer
    // untouched, when it cannot (no room, a fast buffer, a block that does not fit).
    bool Put(IBuffer* buffer) const;

private:
    void Value(const void* bytes, size_t n) {
        if (m_alignment > 1) Align();
        if (m_size + n > m_capacity) Grow(n);
        std::memcpy(m_bytes + m_size, bytes, n);
        m_size += n;
        if (m_firstEnd < 0) m_firstEnd = m_base + static_cast<int64_t>(m_size);
    }
    void Align();
    void Grow(size_t n);

    // Grown by doubling with realloc: no bytes are cleared, and a large block often grows in
    // place.
    uint8_t* m_bytes = nullptr;
    size_t m_capacity = 0;
    size_t m_size = 0;
    const IBuffer* m_target = nullptr;
    int64_t m_base = 0;       // the target's position where the block starts
    int64_t m_alignment = 1;  // the target's alignment
    int64_t m_wrapOffset = 0; // the target's wrap offset (wrap kind)
    int64_t m_firstEnd = -1;  // where the first value ends in the target
};

// Writes with write (bool (CSaveBlock&)) into a block laid out for the buffer and puts it at the
// buffer's position: false, with the buffer untouched, when either fails.
template <typename Write>
bool SaveBlock_WriteTo(IBuffer* buffer, Write write) {
    if (buffer == nullptr) return false;
    CSaveBlock block(buffer);
    return write(block) && block.Put(buffer);
}
