#include "data/Buffer.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "data/Buffer_Value.h"
#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"

namespace {

// The smallest power of two not below (alignment AND 511), except that exactly 512 keeps 512:
// 0 and 1024 give 1, 600 gives 128, 512 gives 512.
int32_t RoundAlignment(int32_t alignment) {
    int32_t wanted = alignment & 511;
    if (wanted == 0 && (alignment & 1023) == 512) return 512;
    int32_t a = 1;
    while (a < wanted) a <<= 1;
    return a;
}

// x modulo m into 0..m-1 (m > 0), for either sign of x.
int64_t Mod(int64_t x, int64_t m) {
    int64_t r = x % m;
    return r < 0 ? r + m : r;
}

int32_t Clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Truncation toward zero as the processor does it: NaN and anything outside the range give the
// most negative value, whose low bits are all zero.
int32_t TruncInt32(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}
int64_t TruncInt64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

float ToSingle(double d) {
    if (std::isfinite(d)) {
        if (d > FLT_MAX) return INFINITY;
        if (d < -FLT_MAX) return -INFINITY;
    }
    return static_cast<float>(d);
}

// One value in the form it takes in the buffer: a few inline bytes for the numeric types, the
// text (with or without its NUL) for string and text.
struct Encoded {
    uint8_t bytes[8];
    const uint8_t* data = nullptr;
    int64_t length = 0;
};

// 0 encoded, -1 a type (or value) that cannot be written.
int32_t Encode(int32_t type, const RValue* value, Encoded& e) {
    if (type == buffer_string || type == buffer_text) {
        const char* text = BufferValue_Text(value);
        if (text == nullptr) return -1;
        e.data = reinterpret_cast<const uint8_t*>(text);
        e.length = static_cast<int64_t>(std::strlen(text)) + (type == buffer_string ? 1 : 0);
        return 0;
    }
    e.data = e.bytes;
    if (type == buffer_u64) {
        uint64_t raw = BufferValue_Raw(value);
        std::memcpy(e.bytes, &raw, 8);
        e.length = 8;
        return 0;
    }
    double d = BufferValue_Real(value);
    switch (type) {
        case buffer_u8:
        case buffer_s8:
            e.bytes[0] = static_cast<uint8_t>(TruncInt32(d));
            e.length = 1;
            return 0;
        case buffer_u16:
        case buffer_s16: {
            uint16_t v = static_cast<uint16_t>(TruncInt32(d));
            std::memcpy(e.bytes, &v, 2);
            e.length = 2;
            return 0;
        }
        case buffer_u32: {
            uint32_t v = static_cast<uint32_t>(TruncInt64(d));
            std::memcpy(e.bytes, &v, 4);
            e.length = 4;
            return 0;
        }
        case buffer_s32: {
            int32_t v = TruncInt32(d);
            std::memcpy(e.bytes, &v, 4);
            e.length = 4;
            return 0;
        }
        case buffer_f32: {
            float v = ToSingle(d);
            std::memcpy(e.bytes, &v, 4);
            e.length = 4;
            return 0;
        }
        case buffer_f64:
            std::memcpy(e.bytes, &d, 8);
            e.length = 8;
            return 0;
        case buffer_bool:
            e.bytes[0] = d > 0.5 ? 1 : 0;
            e.length = 1;
            return 0;
        default:
            return -1;  // f16 and unknown types
    }
}

template <typename T>
double LoadAs(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<double>(v);
}

// Decodes a numeric type from n = Buffer_TypeSize(type) little-endian bytes.
double Decode(int32_t type, const uint8_t* p) {
    switch (type) {
        case buffer_u8:
        case buffer_bool:
            return p[0];
        case buffer_s8: return static_cast<int8_t>(p[0]);
        case buffer_u16: return LoadAs<uint16_t>(p);
        case buffer_s16: return LoadAs<int16_t>(p);
        case buffer_u32: return LoadAs<uint32_t>(p);
        case buffer_s32: return LoadAs<int32_t>(p);
        case buffer_f32: return LoadAs<float>(p);
        case buffer_f64: return LoadAs<double>(p);
        default:
            return 0.0;
    }
}

// Writes len bytes at offset at of a block of size bytes that wraps round (at < size), going on
// at 0 after the end as often as needed. Only the last size bytes can survive, so no more than
// size bytes are copied. Answers the offset after the write (reset to 0 on reaching the end)
// and, in crossings, how many times the end was reached.
int64_t WrapWrite(uint8_t* data, int64_t size, int64_t at, const uint8_t* src, int64_t len, int64_t* crossings) {
    if (crossings != nullptr) *crossings = (at + len) / size;
    const int64_t after = (at + len) % size;
    if (len > size) {
        at = (at + len - size) % size;
        src += len - size;
        len = size;
    }
    while (len > 0) {
        int64_t chunk = size - at < len ? size - at : len;
        std::memcpy(data + at, src, static_cast<size_t>(chunk));
        src += chunk;
        len -= chunk;
        at += chunk;
        if (at >= size) at = 0;
    }
    return after;
}

// out[0 .. filled) holds bytes that repeat with the given period (filled >= period); carries the
// repetition on to out[total - 1], copying what is done onto what follows in doubling pieces.
void RepeatPattern(uint8_t* out, int64_t filled, int64_t period, int64_t total) {
    while (filled < total) {
        int64_t span = filled / period * period;
        int64_t chunk = total - filled < span ? total - filled : span;
        std::memcpy(out + filled, out + filled - span, static_cast<size_t>(chunk));
        filled += chunk;
    }
}

// Fills out[0 .. len) with the bytes of a source of srcLength bytes from offset s on, going on
// at 0 after the source's end; answers the source offset after the last byte.
int64_t CopyRepeating(uint8_t* out, int64_t len, const uint8_t* src, int64_t srcLength, int64_t s) {
    int64_t done = 0;
    while (done < len && done < srcLength) {
        int64_t chunk = srcLength - s < len - done ? srcLength - s : len - done;
        std::memmove(out + done, src + s, static_cast<size_t>(chunk));
        done += chunk;
        s += chunk;
        if (s >= srcLength) s = 0;
    }
    if (done < len) {
        RepeatPattern(out, done, srcLength, len);
        s = (s + (len - done)) % srcLength;
    }
    return s;
}

int64_t Gcd(int64_t a, int64_t b) {
    while (b != 0) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

bool IsPeekable(int32_t type) {
    switch (type) {
        case buffer_u8: case buffer_s8: case buffer_u16: case buffer_s16: case buffer_u32:
        case buffer_s32: case buffer_f32: case buffer_f64: case buffer_bool:
            return true;
        default:
            return false;
    }
}

}  // namespace

int32_t Buffer_TypeSize(int32_t type) {
    static const int32_t sizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    if (type < 1 || type > 13) return 0;
    return sizes[type];
}

// ---------------------------------------------------------------------------------------------
// Construction

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment) {
    BufferValue_InitReal(&m_Scratch, 0.0);
    if (size < 0 || size > Buffer_MaxSize) size = 0;
    m_Alignment = RoundAlignment(alignment);
    m_Kind = kind;
    m_Size = size;
    m_AllocSize = size + m_Alignment;
    m_pStorage = MEM_ALLOCZ_BUDGETED(m_AllocSize);
    if (m_pStorage == nullptr) {
        // Past the memory budget: an empty buffer (Buffer_Create sees the size and refuses).
        m_Size = size = 0;
        m_AllocSize = m_Alignment;
        m_pStorage = MEM_ALLOCZ(m_AllocSize);
    }
    uintptr_t base = reinterpret_cast<uintptr_t>(m_pStorage);
    uintptr_t aligned = (base + static_cast<uintptr_t>(m_Alignment - 1)) & ~static_cast<uintptr_t>(m_Alignment - 1);
    m_pData = static_cast<uint8_t*>(m_pStorage) + (aligned - base);
    m_UsedSize = size;
    m_OwnsStorage = true;
}

IBuffer::IBuffer(void* data, int32_t size, int32_t kind, int32_t alignment, bool ownsStorage) {
    BufferValue_InitReal(&m_Scratch, 0.0);
    if (size < 0) size = 0;
    m_Alignment = RoundAlignment(alignment);
    m_Kind = kind;
    m_pStorage = data;
    m_pData = static_cast<uint8_t*>(data);
    m_Size = data != nullptr ? size : 0;
    m_AllocSize = m_Size;
    m_UsedSize = m_Size;
    m_OwnsStorage = ownsStorage;
}

IBuffer::IBuffer() { BufferValue_InitReal(&m_Scratch, 0.0); }

IBuffer::~IBuffer() {
    if (m_OwnsStorage) MemoryManager::Free(m_pStorage);
    m_pStorage = nullptr;
    m_pData = nullptr;
    BufferValue_Release(&m_Scratch);
}

// ---------------------------------------------------------------------------------------------
// Position bookkeeping

void IBuffer::AlignPosition() {
    int64_t a = m_Alignment;
    int64_t p = m_Position;
    if (a > 1) p = ((p + m_WrapOffset + a - 1) & ~(a - 1)) - m_WrapOffset;
    if (m_Kind == buffer_wrap && m_Size > 0 && p >= m_Size) {
        // Each wrap moves the wrap offset on by the size, modulo the alignment.
        int64_t wraps = p / m_Size;
        p -= wraps * m_Size;
        m_WrapOffset = static_cast<int32_t>(Mod(m_WrapOffset + wraps * (m_Size % a), a));
    }
    m_Position = Clamp32(p);
}

void IBuffer::RaiseUsed(int64_t end) {
    if (end > m_UsedSize) m_UsedSize = static_cast<int32_t>(end < m_Size ? end : m_Size);
    if (m_UsedSize > m_Size) m_UsedSize = m_Size;
}

bool IBuffer::GrowTo(int64_t needed) {
    if (needed < 0 || needed > Buffer_MaxSize) return false;
    if (needed <= m_Size) return true;
    Resize(static_cast<int32_t>(needed));
    return m_Size >= needed;
}

bool IBuffer::GrowByDoubling(int64_t end, int64_t firstEnd) {
    if (end <= m_Size) return true;
    if (end > Buffer_MaxSize) return false;
    // Double until it fits; a buffer of size 0 grows straight to what its first write needs, and
    // doubling never goes past the largest size allowed.
    int64_t grown = m_Size > 0 ? m_Size : firstEnd;
    if (grown <= 0) grown = end;
    while (grown < end) grown *= 2;
    if (grown > Buffer_MaxSize) grown = Buffer_MaxSize;
    Resize(static_cast<int32_t>(grown));
    // Doubling may not fit the memory budget where the exact size still does.
    if (m_Size < end) Resize(static_cast<int32_t>(end));
    return m_Size >= end;
}

// ---------------------------------------------------------------------------------------------
// Typed access

int32_t IBuffer::Write(int32_t type, const RValue* value) {
    AlignPosition();
    if (m_Position >= m_Size && m_Kind != buffer_grow) return -2;
    Encoded e;
    if (Encode(type, value, e) != 0) return -1;
    int64_t end = static_cast<int64_t>(m_Position) + e.length;
    if (end > m_Size) {
        if (m_Kind == buffer_grow) {
            if (!GrowByDoubling(end, end)) return -2;
        } else if (m_Kind != buffer_wrap) {
            return -2;
        }
    }
    if (m_Kind == buffer_wrap && end >= m_Size) {
        // Each time the position reaches the end it goes back to 0 and the wrap offset moves on
        // by the size.
        int64_t crossings = 0;
        m_Position = static_cast<int32_t>(WrapWrite(m_pData, m_Size, m_Position, e.data, e.length, &crossings));
        m_WrapOffset = static_cast<int32_t>(Mod(m_WrapOffset + Mod(crossings, m_Alignment) * (m_Size % m_Alignment), m_Alignment));
        // The write reached the end of the buffer.
        m_UsedSize = m_Size;
        return 0;
    }
    std::memcpy(m_pData + m_Position, e.data, static_cast<size_t>(e.length));
    m_Position = static_cast<int32_t>(end);
    RaiseUsed(end);
    return 0;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    BufferValue_SetReal(out, 0.0);
    AlignPosition();
    if (m_Position >= m_Size) {
        BufferValue_SetReal(out, -3.0);
        return -1;
    }
    if (type == buffer_string || type == buffer_text) {
        int64_t len = 0;
        if (m_Position < m_UsedSize) {
            const uint8_t* start = m_pData + m_Position;
            const void* nul = std::memchr(start, 0, static_cast<size_t>(m_UsedSize - m_Position));
            len = nul ? static_cast<const uint8_t*>(nul) - start : m_UsedSize - m_Position;
            BufferValue_SetText(out, reinterpret_cast<const char*>(start), len);
        } else {
            BufferValue_SetText(out, "", 0);
        }
        m_Position = Clamp32(m_Position + len + 1);
        return 0;
    }
    int32_t n = Buffer_TypeSize(type);
    if (n == 0) return -1;  // unknown type: nothing to read
    uint8_t bytes[8];
    int64_t readEnd = static_cast<int64_t>(m_Position) + n;
    if (readEnd > m_Size && m_Kind != buffer_wrap) {
        BufferValue_SetReal(out, -3.0);
        return -1;
    }
    if (m_Kind == buffer_wrap && readEnd >= m_Size) {
        int64_t p = m_Position;
        for (int32_t i = 0; i < n; ++i) {
            bytes[i] = m_pData[p++];
            if (p >= m_Size) {
                p = 0;
                m_WrapOffset = static_cast<int32_t>((m_WrapOffset + static_cast<int64_t>(m_Size)) % m_Alignment);
            }
        }
        m_Position = static_cast<int32_t>(p);
    } else {
        std::memcpy(bytes, m_pData + m_Position, static_cast<size_t>(n));
        m_Position += n;
    }
    if (type == buffer_f16) return -1;  // consumed, never decoded
    if (type == buffer_u64) {
        uint64_t raw;
        std::memcpy(&raw, bytes, 8);
        BufferValue_SetRaw(out, raw);
        return 0;
    }
    BufferValue_SetReal(out, Decode(type, bytes));
    return 0;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
        case 0:
            m_WrapOffset = 0;
            m_Position = offset > 0 ? offset : 0;
            break;
        case 1: {
            int64_t p = static_cast<int64_t>(m_Position) + offset;
            if (m_Kind == buffer_wrap) {
                if (m_Size <= 0) {
                    p = 0;
                } else {
                    // Each step back across the start takes size off the wrap offset, each step
                    // forward across the end adds it.
                    int64_t a = m_Alignment;
                    int64_t wraps = p >= 0 ? p / m_Size : -((-p + m_Size - 1) / m_Size);
                    p -= wraps * m_Size;
                    m_WrapOffset = static_cast<int32_t>(Mod(m_WrapOffset + Mod(wraps, a) * (m_Size % a), a));
                }
            } else if (p < 0) {
                p = 0;
            }
            m_Position = Clamp32(p);
            break;
        }
        case 2: {
            m_WrapOffset = 0;
            int32_t back = offset > 0 ? offset : 0;
            if (back > m_Size) back = m_Size;
            m_Position = m_Size - back;
            break;
        }
        default:
            break;
    }
    return m_Position;
}

void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
    BufferValue_SetReal(out, 0.0);
    if (offset < 0 || m_Size <= 0 || !IsPeekable(type)) return;
    int32_t n = Buffer_TypeSize(type);
    uint8_t bytes[8];
    if (m_Kind == buffer_wrap) {
        int64_t p = Mod(offset, m_Size);
        for (int32_t i = 0; i < n; ++i) {
            bytes[i] = m_pData[p++];
            if (p >= m_Size) p = 0;
        }
    } else {
        if (offset > static_cast<int64_t>(m_Size) - n) return;
        std::memcpy(bytes, m_pData + offset, static_cast<size_t>(n));
    }
    BufferValue_SetReal(out, Decode(type, bytes));
}

void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (offset < 0 || m_Size <= 0) return;
    if (type == buffer_f16 || type == buffer_u64) return;
    Encoded e;
    if (Encode(type, value, e) != 0) return;
    int64_t off = offset;
    if (m_Kind == buffer_wrap) {
        off = Mod(off, m_Size);
        WrapWrite(m_pData, m_Size, off, e.data, e.length, nullptr);
    } else {
        if (off > static_cast<int64_t>(m_Size) - e.length) return;
        std::memcpy(m_pData + off, e.data, static_cast<size_t>(e.length));
    }
    RaiseUsed(off + e.length);
}

// ---------------------------------------------------------------------------------------------
// Byte transfer

int32_t IBuffer::WriteBytes(const void* data, int32_t elementSize, int32_t count) {
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (data == nullptr || n <= 0 || n > INT32_MAX) return 0;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    int64_t pos = m_Position;
    if (m_Kind == buffer_grow) {
        if (pos < 0) pos = 0;
        if (pos + n > m_Size && !GrowTo(pos + n)) return 0;
    } else if (m_Kind == buffer_wrap) {
        if (m_Size <= 0) return 0;
        pos = Mod(pos, m_Size);
        m_Position = static_cast<int32_t>(WrapWrite(m_pData, m_Size, pos, src, n, nullptr));
        RaiseUsed(pos + n);
        return static_cast<int32_t>(n);
    } else {
        if (m_Size <= 0 || pos < 0 || pos >= m_Size) return 0;
        if (n > m_Size - pos) n = m_Size - pos;
    }
    std::memcpy(m_pData + pos, src, static_cast<size_t>(n));
    m_Position = static_cast<int32_t>(pos + n);
    RaiseUsed(pos + n);
    return static_cast<int32_t>(n);
}

int32_t IBuffer::ReadBytes(void* dest, int32_t elementSize, int32_t count) {
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (dest == nullptr || n <= 0 || n > INT32_MAX) return 0;
    uint8_t* out = static_cast<uint8_t*>(dest);
    if (m_Kind == buffer_wrap) {
        if (m_Size <= 0) return 0;
        m_Position = static_cast<int32_t>(CopyRepeating(out, n, m_pData, m_Size, Mod(m_Position, m_Size)));
        return static_cast<int32_t>(n);
    }
    int64_t pos = m_Position;
    if (pos < 0 || pos >= m_Size) return 0;
    if (n > m_Size - pos) n = m_Size - pos;
    std::memcpy(out, m_pData + pos, static_cast<size_t>(n));
    m_Position = static_cast<int32_t>(pos + n);
    return static_cast<int32_t>(n);
}

int32_t IBuffer::WriteString(const char* text) {
    BufferValue_SetText(&m_Scratch, text != nullptr ? text : "", -1);
    int32_t result = Write(buffer_string, &m_Scratch);
    BufferValue_Release(&m_Scratch);
    return result;
}

char* IBuffer::ReadString() {
    char* copy = nullptr;
    if (Read(buffer_string, &m_Scratch) == 0) {
        const char* text = BufferValue_Text(&m_Scratch);
        if (text != nullptr) copy = String_Duplicate(text);
    }
    BufferValue_Release(&m_Scratch);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Resize, copy, fill

int32_t IBuffer::Resize(int32_t newSize) {
    if (newSize < 0 || newSize > Buffer_MaxSize) return m_UsedSize;
    int32_t alloc = newSize + m_Alignment;
    void* storage = MEM_ALLOC_BUDGETED(alloc);
    if (storage == nullptr) return m_UsedSize;  // past the memory budget: nothing changes
    uintptr_t base = reinterpret_cast<uintptr_t>(storage);
    uintptr_t aligned = (base + static_cast<uintptr_t>(m_Alignment - 1)) & ~static_cast<uintptr_t>(m_Alignment - 1);
    uint8_t* data = static_cast<uint8_t*>(storage) + (aligned - base);
    int32_t keep = m_Size < newSize ? m_Size : newSize;
    if (keep > 0 && m_pData != nullptr) std::memcpy(data, m_pData, static_cast<size_t>(keep));
    std::memset(data + keep, 0, static_cast<size_t>(newSize - keep));
    if (m_OwnsStorage) MemoryManager::Free(m_pStorage);
    m_pStorage = storage;
    m_pData = data;
    m_AllocSize = alloc;
    m_Size = newSize;
    m_OwnsStorage = true;
    if (m_Position >= newSize) {
        m_Position = 0;
        m_WrapOffset = 0;
    }
    int32_t used = m_Position > m_UsedSize ? m_Position : m_UsedSize;
    m_UsedSize = used < newSize ? used : newSize;
    return m_UsedSize;
}

void IBuffer::Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset) {
    if (dest == nullptr) return;
    bool grow = dest->CountsAsGrowable();
    if (dest == this) {
        // Copying within one buffer: work from a snapshot, since growing moves the bytes.
        if (m_Size <= 0) return;
        void* snapshot = MEM_ALLOC(m_Size);
        std::memcpy(snapshot, m_pData, static_cast<size_t>(m_Size));
        Buffer_CopyFromMemory(dest, snapshot, m_Size, srcOffset, size, destOffset, grow,
                              dest->m_Kind == buffer_wrap, m_Kind == buffer_wrap);
        MemoryManager::Free(snapshot);
        return;
    }
    Buffer_CopyFromMemory(dest, m_pData, m_Size, srcOffset, size, destOffset, grow,
                          dest->m_Kind == buffer_wrap, m_Kind == buffer_wrap);
}

void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride,
                   bool clearPadding) {
    if (m_Size <= 0) return;
    if (type == buffer_f16 || type == buffer_u64) return;
    Encoded e;
    if (Encode(type, value, e) != 0 || e.length <= 0) return;
    int64_t count = size < 0 ? m_Size : size;
    int64_t start = offset;
    bool wrap = m_Kind == buffer_wrap;
    if (wrap) {
        start = Mod(start, m_Size);
    } else {
        if (start < 0 || start >= m_Size) return;
        if (count > m_Size - start) count = m_Size - start;
    }
    int64_t valueLength = e.length;
    if (stride > 0 && valueLength > stride) valueLength = stride;
    const int64_t a = m_Alignment;
    const int64_t limit = start + count;

    // Writes len bytes (or zeros) at logical offset at, wrapping for the wrap kind.
    auto put = [&](int64_t at, const uint8_t* bytes, int64_t len) {
        if (wrap && len > m_Size) {
            // Only the last m_Size bytes stay in a buffer that wraps round.
            at += len - m_Size;
            if (bytes != nullptr) bytes += len - m_Size;
            len = m_Size;
        }
        while (len > 0) {
            int64_t phys = wrap ? at % m_Size : at;
            int64_t chunk = m_Size - phys < len ? m_Size - phys : len;
            if (bytes != nullptr) {
                std::memcpy(m_pData + phys, bytes, static_cast<size_t>(chunk));
                bytes += chunk;
            } else if (clearPadding) {
                std::memset(m_pData + phys, 0, static_cast<size_t>(chunk));
            }
            RaiseUsed(phys + chunk);
            at += chunk;
            len -= chunk;
        }
    };

    int64_t cur = start;
    // With a stride every value starts one stride after the previous; otherwise values start on
    // multiples of the alignment, so a misaligned offset begins with padding.
    int64_t nextStart = stride > 0 ? start : ((start + a - 1) & ~(a - 1));
    if (!wrap && clearPadding) {
        // Every whole period (a value and its zeroed padding) is the same bytes: write the
        // leading padding and the first period, then copy what is done onto what follows,
        // doubling each time. The loop below finishes the tail exactly as it would have.
        const int64_t period = stride > 0 ? stride : ((valueLength + a - 1) & ~(a - 1));
        if (nextStart > cur) {
            int64_t padEnd = nextStart < limit ? nextStart : limit;
            put(cur, nullptr, padEnd - cur);
            cur = padEnd;
        }
        int64_t periods = cur == nextStart ? (limit - cur) / period : 0;
        if (periods > 0) {
            uint8_t* base = m_pData + cur;
            const int64_t total = periods * period;
            std::memcpy(base, e.data, static_cast<size_t>(valueLength));
            std::memset(base + valueLength, 0, static_cast<size_t>(period - valueLength));
            RepeatPattern(base, period, period, total);
            cur += total;
            nextStart = cur;
            RaiseUsed(cur);
        }
    }
    if (wrap && limit - start > m_Size && nextStart < limit) {
        // A fill longer than the buffer goes round it more than once; only the last rounds can
        // be seen, so the walk starts at a value start late enough to write just those.
        const int64_t period = stride > 0 ? stride : ((valueLength + a - 1) & ~(a - 1));
        // The walk ends at the first value start whose value no longer fits before the limit.
        const int64_t lastStart = nextStart + (limit - 1 - nextStart) / period * period;
        const int64_t end = limit - lastStart < valueLength ? lastStart : limit;
        int64_t from = -1;
        if (clearPadding || period == valueLength) {
            // Every byte before the end is written: the last m_Size of them decide the buffer.
            if (end - m_Size >= nextStart) from = nextStart + (end - m_Size - nextStart) / period * period;
        } else {
            // Only the values are written. Values starting on the same byte of the buffer write
            // the same bytes, and the starts come round to the same bytes every
            // m_Size / gcd(period, m_Size) values: the last round of values decides the buffer.
            const int64_t starts = (limit - 1 - nextStart) / period + 1;
            const int64_t keep = m_Size / Gcd(period, m_Size) + 1;
            if (starts > keep) from = nextStart + (starts - keep) * period;
        }
        if (from > cur) {
            cur = from;
            nextStart = from;
        }
    }
    while (cur < limit) {
        if (cur == nextStart) {
            // Only a whole value is written; when the rest cannot hold one the fill ends here
            // and the tail is left as it was.
            if (limit - cur < valueLength) break;
            put(cur, e.data, valueLength);
            cur += valueLength;
            nextStart = stride > 0 ? nextStart + stride : ((cur + a - 1) & ~(a - 1));
        }
        int64_t padEnd = nextStart < limit ? nextStart : limit;
        if (padEnd > cur) {
            put(cur, nullptr, padEnd - cur);
            cur = padEnd;
        }
    }
}

BufferSurfaceHooks g_BufferSurfaceHooks = {};

void IBuffer::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t rowGap) {
    int32_t w = 0, h = 0;
    if (g_BufferSurfaceHooks.size == nullptr || !g_BufferSurfaceHooks.size(surface, &w, &h) || w <= 0 || h <= 0) return;
    // Every row, with the gaps between them, must lie inside the buffer.
    const int64_t rowBytes = int64_t(w) * 4, step = rowBytes + rowGap;
    for (int64_t row = 0; row < h; row += (h > 1 ? h - 1 : 1)) {
        const int64_t at = offset + row * step;
        if (at < 0 || at + rowBytes > m_Size) return;
    }
    uint8_t* pixels = g_BufferSurfaceHooks.read(surface);
    if (pixels == nullptr) return;
    for (int64_t row = 0; row < h; ++row)
        std::memcpy(m_pData + offset + row * step, pixels + row * rowBytes, static_cast<size_t>(rowBytes));
    MemoryManager::Free(pixels);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t) {
    int32_t w = 0, h = 0;
    if (g_BufferSurfaceHooks.size == nullptr || !g_BufferSurfaceHooks.size(surface, &w, &h) || w <= 0 || h <= 0) return;
    const int64_t bytes = int64_t(w) * h * 4;
    if (offset < 0 || offset + bytes > m_Size) return;
    g_BufferSurfaceHooks.write(surface, m_pData + offset);
}

// ---------------------------------------------------------------------------------------------
// Copies between memory blocks

namespace {

// The shared part of the two copy routines once sizes and offsets are settled: both sides are
// non-empty and the offsets are inside them; a size above the destination's length only comes
// with a wrapping destination, and a size that runs past the source's end only with a wrapping
// source. Returns the destination offset after the copy. The work is bounded by the bytes that
// end up in the destination: a wrapping destination keeps only the last destLength bytes, and a
// short wrapping source is repeated by copying what is done.
int64_t CopyPieces(uint8_t* dest, int64_t destLength, int64_t destOffset, const uint8_t* src,
                   int64_t srcLength, int64_t srcOffset, int64_t size, IBuffer* usedOwner) {
    int64_t d = destOffset;
    int64_t s = srcOffset;
    int64_t left = size;
    if (left > destLength) {
        int64_t skip = left - destLength;
        d = (d + skip) % destLength;
        s = (s + skip) % srcLength;
        left = destLength;
    }
    while (left > 0) {
        int64_t chunk = destLength - d < left ? destLength - d : left;
        s = CopyRepeating(dest + d, chunk, src, srcLength, s);
        d += chunk;
        left -= chunk;
        if (usedOwner != nullptr) {
            int64_t used = d > usedOwner->m_UsedSize ? d : usedOwner->m_UsedSize;
            usedOwner->m_UsedSize = static_cast<int32_t>(used < usedOwner->m_Size ? used : usedOwner->m_Size);
        }
        if (left > 0 && d >= destLength) d = 0;
    }
    return d;
}

}  // namespace

int32_t Buffer_CopyFromMemory(IBuffer* dest, const void* src, int64_t srcLength, int32_t srcOffset,
                              int32_t size, int32_t destOffset, bool grow, bool destWrap,
                              bool srcWrap) {
    if (dest == nullptr || src == nullptr || srcLength <= 0) return -1;
    int64_t n = size < 0 ? srcLength : size;
    int64_t so = srcOffset;
    if (srcWrap) {
        so = Mod(so, srcLength);
        if (so + n <= srcLength) srcWrap = false;
    } else {
        if (so < 0) so = 0;
        if (so > srcLength - 1) so = srcLength - 1;
        if (n > srcLength - so) n = srcLength - so;
    }
    int64_t d = destOffset;
    if (!grow) {
        if (dest->m_Size <= 0) return -1;
        if (destWrap) {
            d = Mod(d, dest->m_Size);
        } else {
            if (d < 0) d = 0;
            if (d >= dest->m_Size) return -1;
            if (n > dest->m_Size - d) n = dest->m_Size - d;
        }
    } else {
        if (d < 0) d = 0;
        if (d + n > dest->m_Size) {
            if (d + n > Buffer_MaxSize) return -1;
            dest->Resize(static_cast<int32_t>(d + n));
            if (dest->m_Size < d + n) return -1;
        }
        if (dest->m_Size <= 0) return static_cast<int32_t>(d);  // nothing to copy into
    }
    if (n == 0) return static_cast<int32_t>(d);
    int64_t after = CopyPieces(dest->m_pData, dest->m_Size, d, static_cast<const uint8_t*>(src),
                               srcLength, so, n, dest);
    return static_cast<int32_t>(after);
}

int32_t Memory_CopyWrapped(void* dest, int32_t destLength, int32_t destOffset, const void* src,
                           int32_t srcLength, int32_t srcOffset, int32_t size, bool destWrap,
                           bool srcWrap) {
    if (dest == nullptr || src == nullptr || srcLength <= 0 || destLength <= 0) return -1;
    int64_t n = size < 0 ? srcLength : size;
    int64_t so = srcOffset;
    if (srcWrap) {
        so = Mod(so, srcLength);
    } else {
        if (so < 0) so = 0;
        if (so > srcLength - 1) so = srcLength - 1;
        if (n > srcLength - so) n = srcLength - so;
    }
    int64_t d = destOffset;
    if (destWrap) {
        d = Mod(d, destLength);
    } else {
        if (d < 0) d = 0;
        if (d >= destLength) return -1;
        if (n > destLength - d) n = destLength - d;
    }
    if (n == 0) return static_cast<int32_t>(d);
    return static_cast<int32_t>(CopyPieces(static_cast<uint8_t*>(dest), destLength, d,
                                           static_cast<const uint8_t*>(src), srcLength, so, n, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Fast buffers: u8 only, one bound test, no alignment or used-size bookkeeping.

int32_t Buffer_Fast::Write(int32_t type, const RValue* value) {
    if (type != buffer_u8) return -4;
    if (m_Position < 0 || m_Position >= m_Size) return -2;
    m_pData[m_Position++] = static_cast<uint8_t>(TruncInt32(BufferValue_Real(value)));
    return 0;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
    BufferValue_SetReal(out, 0.0);
    if (type != buffer_u8) return -4;
    if (m_Position < 0 || m_Position >= m_Size) return -2;
    BufferValue_SetReal(out, m_pData[m_Position++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
    BufferValue_SetReal(out, 0.0);
    if (type == buffer_u8 && offset >= 0 && offset < m_Size) BufferValue_SetReal(out, m_pData[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (type == buffer_u8 && offset >= 0 && offset < m_Size)
        m_pData[offset] = static_cast<uint8_t>(TruncInt32(BufferValue_Real(value)));
}
