// The buffer operations that reach outside the buffer's bytes: files, base64 and digests.
#include <cstdio>
#include <cstring>

#include "data/Buffer.h"
#include "data/Buffer_Value.h"
#include "foundation/Base64.h"
#include "foundation/LoadSave.h"
#include "foundation/MD5.h"
#include "foundation/MemoryManager.h"
#include "foundation/SHA1.h"
#include "host/Host_Signals.h"

namespace {

// The range of Save and Base64Encode: no wrapping, offset clamped into the buffer, a negative
// size meaning the whole buffer, cut at the end.
void ClampRange(const IBuffer* b, int32_t& offset, int32_t& size) {
    int64_t o = offset;
    if (o > static_cast<int64_t>(b->m_Size) - 1) o = static_cast<int64_t>(b->m_Size) - 1;
    if (o < 0) o = 0;
    int64_t n = size < 0 ? b->m_Size : size;
    if (n > b->m_Size - o) n = b->m_Size - o;
    if (n < 0) n = 0;
    offset = static_cast<int32_t>(o);
    size = static_cast<int32_t>(n);
}

// Runs fn over the digest range in pieces: the wrap kind wraps round as often as the size asks,
// other kinds stop at the end. False when the buffer is empty (no range at all), or when a stop
// signal came while going round (the game is ending; the digest is not finished).
template <typename F>
bool ForDigestRange(const IBuffer* b, int32_t offset, int32_t size, F&& fn) {
    if (b->m_Size <= 0 || b->m_pData == nullptr) return false;
    int64_t n = size < 0 ? b->m_Size : size;
    int64_t o = offset;
    if (b->m_Kind == buffer_wrap) {
        o %= b->m_Size;
        if (o < 0) o += b->m_Size;
        // Going round a small buffer many times: the bytes from o on are laid out for whole laps
        // in a block of at least kDigestBlock bytes, handed over a block at a time, so that a
        // small buffer costs no more per byte than a large one.
        constexpr int64_t kDigestBlock = 1 << 16;
        const uint8_t* from = b->m_pData + o;
        uint8_t* block = nullptr;
        int64_t lap = b->m_Size;
        if (o + n > b->m_Size && b->m_Size < kDigestBlock) {
            lap = (kDigestBlock + b->m_Size - 1) / b->m_Size * b->m_Size;
            if (lap > n) lap = n;
            block = static_cast<uint8_t*>(MEM_ALLOC(lap));
            Memory_CopyWrapped(block, static_cast<int32_t>(lap), 0, b->m_pData, b->m_Size, static_cast<int32_t>(o),
                               static_cast<int32_t>(lap), false, true);
            from = block;
            o = 0;
        }
        while (n > 0) {
            if (Host_StopPending()) {
                MemoryManager::Free(block);
                return false;
            }
            // The first piece runs to the end of a lap; the others are whole laps from its start.
            int64_t room = lap - o;
            int64_t chunk = room < n ? room : n;
            fn(from, static_cast<size_t>(chunk));
            n -= chunk;
            from = block != nullptr ? block : b->m_pData;
            o = 0;
        }
        MemoryManager::Free(block);
        return true;
    }
    if (o > static_cast<int64_t>(b->m_Size) - 1) o = static_cast<int64_t>(b->m_Size) - 1;
    if (o < 0) o = 0;
    if (n > b->m_Size - o) n = b->m_Size - o;
    if (n > 0) fn(b->m_pData + o, static_cast<size_t>(n));
    return true;
}

bool HasWebScheme(const char* name) {
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

}  // namespace

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t size) {
    if (fileName == nullptr) return false;
    ClampRange(this, offset, size);
    static const uint8_t kNothing = 0;
    const void* bytes = size > 0 ? static_cast<const void*>(m_pData + offset) : &kNothing;
    // The whole-file writer reports a failed write (full disk, refused path) as false.
    return LoadSave_WriteSaveFile(fileName, bytes, size);
}

bool IBuffer::Load(const char* fileName, int32_t srcOffset, int32_t size, int32_t destOffset) {
    if (fileName == nullptr || HasWebScheme(fileName)) return false;
    int64_t length = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(fileName))
        bytes = static_cast<uint8_t*>(LoadSave_ReadSaveFile(fileName, &length));
    else if (LoadSave_BundleFileExists(fileName))
        bytes = static_cast<uint8_t*>(LoadSave_ReadBundleFile(fileName, &length));
    if (bytes == nullptr) return false;
    bool grow = CountsAsGrowable();
    int32_t after = Buffer_CopyFromMemory(this, bytes, length, srcOffset, size, destOffset, grow,
                                          m_Kind == buffer_wrap, false);
    MemoryManager::Free(bytes);
    // A buffer that should have grown to hold the file but could not (the file is larger than
    // any buffer may be) has not loaded it.
    if (after < 0 && grow && length > 0) return false;
    return true;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size) {
    ClampRange(this, offset, size);
    int64_t capacity = (static_cast<int64_t>(size) + 2) / 3 * 4 + 1;
    char* text = static_cast<char*>(MEM_ALLOCZ(capacity));
    Base64_Encode(size > 0 ? m_pData + offset : nullptr, size, text);
    BufferValue_SetText(out, text, -1);
    MemoryManager::Free(text);
}

bool IBuffer::Base64Decode(const char* text, int32_t destOffset, int32_t size) {
    if (text == nullptr) return false;
    size_t textLength = std::strlen(text);
    if (textLength > static_cast<size_t>(Buffer_MaxSize) / 3 * 4) return false;
    int32_t capacity = Base64_DecodeCapacity(static_cast<int32_t>(textLength));
    uint8_t* bytes = static_cast<uint8_t*>(MEM_ALLOCZ(capacity));
    Base64_Decode(text, capacity, bytes, false);
    // The whole capacity goes in: the decoded bytes and the zero bytes after them.
    bool grow = CountsAsGrowable();
    int32_t after = Buffer_CopyFromMemory(this, bytes, capacity, 0, size, destOffset, grow, m_Kind == buffer_wrap, false);
    MemoryManager::Free(bytes);
    if (after < 0 && grow) return false;
    return true;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size) {
    MD5Context ctx;
    MD5_Init(&ctx);
    if (!ForDigestRange(this, offset, size, [&](const uint8_t* p, size_t n) { MD5_Update(&ctx, p, n); }))
        return;  // an empty buffer leaves the value as it was
    uint8_t digest[16];
    MD5_Final(digest, &ctx);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    BufferValue_SetText(out, hex, 32);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    if (!ForDigestRange(this, offset, size, [&](const uint8_t* p, size_t n) { SHA1_Input(&ctx, p, n); }))
        return;  // as MD5: an empty buffer has no range
    if (!SHA1_Result(&ctx)) return;
    char hex[41];
    for (int i = 0; i < 5; ++i) std::snprintf(hex + 8 * i, 9, "%08x", static_cast<unsigned>(ctx.messageDigest[i]));
    BufferValue_SetText(out, hex, 40);
}
