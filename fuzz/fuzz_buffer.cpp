// Buffers over outside bytes: base64 text decoded into buffers of every kind, file contents
// loaded into buffers at arbitrary offsets, and typed reads, peeks, seeks and digests over
// arbitrary bytes. Nothing may read or write outside a buffer or fail to end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Fuzz_Reader.h"
#include "data/Buffer.h"
#include "foundation/MemoryManager.h"
#include "vm/RValue.h"

namespace {

struct Reader : FuzzReader {
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return static_cast<int32_t>(v);
    }
    // Small offsets most of the time; sometimes the edges of the 32-bit range and of the
    // largest buffer size, where positions could wrap (kept to values that do not make a grow
    // buffer allocate hundreds of megabytes on every run).
    int32_t Offset() {
        uint8_t b = Byte();
        if (b < 0xF0) return static_cast<int32_t>(b) - 16;
        static const int32_t edges[] = {INT32_MAX, INT32_MIN, INT32_MAX - 3, INT32_MIN + 1,
                                        Buffer_MaxSize, Buffer_MaxSize - 16 + 1, -Buffer_MaxSize, 1 << 30,
                                        -(1 << 30), 65536, -65536, 4099};
        if (b < 0xFC) return edges[Byte() % (sizeof edges / sizeof edges[0])];
        return Int() % 8192;
    }
    // Sizes for digests, encodings and fills: small, since each touches every byte it is
    // asked for, and a decode or load may have grown the buffer to hundreds of megabytes.
    int32_t Size() { return static_cast<int32_t>(Byte()) * 4 - 64; }
    // A negative size means the whole buffer: only for small ones (a write at the edge offsets
    // can have grown a buffer to its largest size, and one fill of every value in it takes
    // seconds here).
    int32_t DigestSize(const IBuffer* b) {
        int32_t s = Size();
        return s < 0 && b->m_Size > (1 << 16) ? -s : s;
    }
    // Fills and copies round a wrap buffer cost only what stays in it: any size.
    int32_t SizeFor(const IBuffer* b) { return b->m_Kind == buffer_wrap ? Offset() : DigestSize(b); }
};

IBuffer* MakeBuffer(Reader& r) {
    int32_t kind = r.Byte() % 4;
    int32_t size = r.Byte();
    int32_t alignment = r.Byte() % 9;
    alignment = 1 << alignment;
    if (kind == buffer_fast) return new Buffer_Fast(size, kind, alignment);
    return new Buffer_Standard(size, kind, alignment);
}

void Digests(IBuffer* b, Reader& r) {
    RValue out;
    RValue_InitReal(&out, 0.0);
    b->MD5(&out, r.Offset(), r.DigestSize(b));
    b->SHA1(&out, r.Offset(), r.DigestSize(b));
    b->Base64Encode(&out, r.Offset(), r.DigestSize(b));
    RValue_Release(&out);
}

void Base64IntoBuffer(Reader& r) {
    IBuffer* b = MakeBuffer(r);
    int32_t offset = r.Offset();
    int32_t size = r.Offset();
    std::string text(reinterpret_cast<const char*>(r.p), r.n);
    b->Base64Decode(text.c_str(), offset, size);
    Digests(b, r);
    delete b;
    // As buffer_base64_decode does it: an empty buffer filled by the decode.
    IBuffer* fresh = new Buffer_Standard();
    fresh->Base64Decode(text.c_str(), 0, -1);
    delete fresh;
}

void LoadIntoBuffer(Reader& r) {
    IBuffer* b = MakeBuffer(r);
    int32_t srcOffset = r.Offset();
    int32_t size = r.Offset();
    int32_t destOffset = r.Offset();
    bool grow = b->CountsAsGrowable();
    Buffer_CopyFromMemory(b, r.p, static_cast<int32_t>(r.n), srcOffset, size, destOffset, grow,
                          b->m_Kind == buffer_wrap, false);
    Digests(b, r);
    delete b;
}

void TypedAccess(Reader& r) {
    uint8_t kind = r.Byte() % 4;
    uint8_t alignment = static_cast<uint8_t>(1u << (r.Byte() % 10));
    uint8_t ops = r.Byte();
    // The rest of the input is the buffer's contents; the ops come from its start too.
    IBuffer* b = kind == buffer_fast ? static_cast<IBuffer*>(new Buffer_Fast(static_cast<int32_t>(r.n), kind, alignment))
                                     : new Buffer_Standard(static_cast<int32_t>(r.n), kind, alignment);
    if (r.n > 0) std::memcpy(b->m_pData, r.p, r.n);
    RValue v;
    RValue_InitReal(&v, 0.0);
    for (int i = 0; i < ops % 64; ++i) {
        uint8_t op = r.Byte();
        int32_t type = r.Byte() % 15;
        switch (op % 8) {
            case 0: b->Read(type, &v); break;
            case 1: b->Seek(r.Byte() % 4, r.Offset()); break;
            case 2: b->Peek(r.Offset(), type, &v); break;
            case 3: b->Write(type, &v); break;
            case 4: b->Poke(r.Offset(), type, &v); break;
            case 5: b->Fill(r.Offset(), r.SizeFor(b), type, &v, static_cast<int8_t>(r.Byte()), r.Byte() & 1); break;
            case 6: {
                char* s = b->ReadString();
                MemoryManager::Free(s);
                break;
            }
            default: b->Copy(r.Offset(), r.SizeFor(b), b, r.Offset()); break;
        }
    }
    RValue_Release(&v);
    delete b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{{data, size}};
    switch (r.Byte() % 3) {
        case 0: Base64IntoBuffer(r); break;
        case 1: LoadIntoBuffer(r); break;
        default: TypedAccess(r); break;
    }
    return 0;
}
