/*
 * Moves bytes between callers and one heap block, with every access made at a shared position.
 * Writes go through WriteBuffer, which asks Reserve for room first, while the number and string
 * readers check what remains before they consume anything. Length-prefixed reads share ReadLength,
 * which vets the prefix before memory is allocated for the contents. A stream either owns its
 * block or borrows part of another stream's; FreeData and Reserve are where that difference
 * matters.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

namespace {

// A stream holds less than 2 GiB.
constexpr int64_t kMaxStreamSize = INT32_MAX;

}  // namespace

CStream::CStream(int32_t size)
    : m_borrowed(0), m_size(0), m_position(0), m_data(nullptr), m_readFailed(false) {
    if (size > 0) {
        m_data = static_cast<uint8_t*>(MEM_ALLOCZ(size));
        m_size = size;
    }
}

CStream::~CStream() { FreeData(); }

void CStream::Delete(CStream* stream) { delete stream; }

// Leaves an empty, owning stream but touches neither the position nor the read-failed flag;
// callers that need the position reset do so themselves.
void CStream::FreeData() {
    if (!m_borrowed && m_data != nullptr) MEM_FREE(m_data);
    m_borrowed = 0;
    m_data = nullptr;
    m_size = 0;
}

int64_t CStream::Seek(int64_t offset, int origin) {
    switch (origin) {
        case 0: m_position = offset; break;
        case 1: m_position += offset; break;
        case 2: m_position = m_size + offset; break;
        default: break;
    }
    return m_position;
}

// On true, the n bytes at the position lie inside m_data and m_size covers them. The block may
// have moved, so pointers into it taken earlier are stale.
bool CStream::Reserve(int64_t n) {
    if (n <= 0) return true;
    if (m_position < 0) return false;
    int64_t required = m_position + n;
    if (required > kMaxStreamSize) return false;
    if (m_borrowed) {
        // A view never writes into the stream it borrows from: take a private copy first.
        int64_t keep = m_size;
        // The copy covers the whole view even when the write ends before it. Zero filling gives a
        // defined gap when the position lies beyond the old end.
        uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOCZ(std::max(keep, required)));
        if (keep > 0) std::memcpy(copy, m_data, static_cast<size_t>(keep));
        // The old pointer is dropped without being freed because the block belongs to the other
        // stream.
        m_data = copy;
        m_borrowed = 0;
        m_size = std::max(keep, required);
        return true;
    }
    if (m_size - m_position >= n) return true;
    int64_t grown = std::min<int64_t>(m_size * 2, kMaxStreamSize);
    // Example: size 16, position 10 and n 10 require 20, so doubling wins and the size becomes 32.
    // With n 100 the required 110 wins, as it does for an empty stream, whose doubled size is
    // still 0.
    int64_t newSize = std::max(grown, required);
    m_data = static_cast<uint8_t*>(MEM_REALLOC(m_data, newSize));
    m_size = newSize;
    return true;
}

int32_t CStream::ReadBuffer(void* dst, int32_t n) {
    if (dst == nullptr || n <= 0) return 0;
    int64_t count = std::min<int64_t>(n, GetRemaining());
    if (count <= 0) return 0;
    std::memcpy(dst, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return static_cast<int32_t>(count);
}

int32_t CStream::WriteBuffer(const void* src, int32_t n) {
    if (src == nullptr || n <= 0) return 0;
    // The source may lie inside this stream's own block, which growth can move.
    const uint8_t* s = static_cast<const uint8_t*>(src);
    int64_t inside = -1;
    // The source is remembered as an offset, which stays valid when Reserve moves the block or
    // replaces a view with a private copy.
    if (m_data != nullptr && s >= m_data && s < m_data + m_size) inside = s - m_data;
    if (!Reserve(n)) return 0;
    if (inside >= 0) s = m_data + inside;
    // Source and target can overlap when the bytes come from this same block, which memcpy does
    // not allow.
    std::memmove(m_data + m_position, s, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int32_t CStream::ReadInteger() {
    uint8_t b[4];
    // Tested up front because ReadBuffer would otherwise consume the one to three bytes that are
    // left and move the position.
    if (GetRemaining() < 4) {
        m_readFailed = true;
        return 0;
    }
    ReadBuffer(b, 4);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
}

bool CStream::ReadBoolean() { return ReadInteger() != 0; }

double CStream::ReadReal() {
    uint8_t b[8];
    if (GetRemaining() < 8) {
        m_readFailed = true;
        return 0.0;
    }
    ReadBuffer(b, 8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void CStream::WriteInteger(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBuffer(b, 4);
}

void CStream::WriteBoolean(uint8_t value) { WriteInteger(value == 1 ? 1 : 0); }

void CStream::WriteReal(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (8 * i));
    WriteBuffer(b, 8);
}

bool CStream::ReadLength(int32_t& length) {
    int64_t start = m_position;
    length = 0;
    if (GetRemaining() < 4) {
        m_readFailed = true;
        return false;
    }
    int32_t v = ReadInteger();
    // What remains is measured after the prefix. With 10 bytes left at the start, a length of 6 is
    // accepted and 7 is refused, and the position goes back over the four prefix bytes.
    if (v < 0 || v > GetRemaining()) {
        m_position = start;
        m_readFailed = true;
        return false;
    }
    length = v;
    return true;
}

int32_t CStream::ReadString(char*& out) {
    out = nullptr;
    int32_t length;
    if (!ReadLength(length)) return -1;
    if (length == 0) return 0;
    // The extra zeroed byte is the terminator, since ReadBuffer fills only the first length bytes.
    char* text = static_cast<char*>(MEM_ALLOCZ(static_cast<int64_t>(length) + 1));
    int32_t got = ReadBuffer(text, length);
    out = text;
    return got;
}

char* CStream::ReadNewString() {
    char* text;
    // ReadString sets text on every path, to null for both an empty string and a bad length;
    // ReadFailed tells the two apart if the flag was clear before.
    ReadString(text);
    return text;
}

void CStream::WriteString(const char* text) {
    size_t len = text ? std::strlen(text) : 0;
    if (len > static_cast<size_t>(kMaxStreamSize)) return;  // cannot fit in a stream
    WriteInteger(static_cast<int32_t>(len));
    if (len > 0) WriteBuffer(text, static_cast<int32_t>(len));
}

CStream* CStream::ReadStream() {
    int32_t length;
    if (!ReadLength(length)) return nullptr;
    CStream* stream = new CStream(0);
    // The guard matters: CopyFrom takes n == 0 to mean all of other, so an empty block would
    // otherwise copy this entire stream and move its position to the end.
    if (length > 0) stream->CopyFrom(this, length, false);
    stream->m_position = 0;
    return stream;
}

int32_t CStream::CopyFrom(CStream* other, int64_t n, bool borrow) {
    if (other == nullptr || other == this || n < 0) return 0;
    if (n == 0) {
        // The whole of other, from its start.
        other->m_position = 0;
        int32_t written = 0;
        if (other->m_size > 0)
            written = WriteBuffer(other->m_data, static_cast<int32_t>(other->m_size));
        other->m_position = other->m_size;
        return written;
    }
    int64_t take = std::min(n, other->GetRemaining());
    if (borrow) {
        // Borrowing replaces whatever this stream held, unlike the copying modes, which write at
        // the position and keep the rest.
        FreeData();
        if (take > 0) {
            m_data = other->m_data + other->m_position;
            m_size = take;
            m_borrowed = 1;
        }
        m_position = take;
        other->m_position += take;
        return static_cast<int32_t>(take);
    }
    if (take <= 0) return 0;
    int32_t written = WriteBuffer(other->m_data + other->m_position, static_cast<int32_t>(take));
    // Advances by what was written, so a refused write leaves other's position where it was.
    other->m_position += written;
    return written;
}
