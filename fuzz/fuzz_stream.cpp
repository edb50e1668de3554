// Memory-stream reads of hostile bytes: typed reads, strings, nested blocks, compressed blocks
// and the hex-text form. Input layout: byte 0 picks the form; for the read script, byte 1 is the
// number of operation bytes that follow and the rest is the stream's data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "runner/Runner_Globals.h"

namespace {

CStream* StreamOf(const uint8_t* data, size_t size) {
    CStream* s = new CStream(static_cast<int32_t>(size));
    if (size > 0) std::memcpy(s->GetMemory(), data, size);
    return s;
}

// A nested stream runs at most the next eight operations, keeping the work per input small.
size_t Rest(size_t i, size_t opCount) { return opCount - i - 1 < 8 ? opCount - i - 1 : 8; }

void RunScript(CStream* s, const uint8_t* ops, size_t opCount, int depth) {
    for (size_t i = 0; i < opCount; ++i) {
        switch (ops[i] % 12) {
            case 0: s->ReadInteger(); break;
            case 1: s->ReadReal(); break;
            case 2: s->ReadBoolean(); break;
            case 3: {
                char* text = nullptr;
                int32_t n = s->ReadString(text);
                if (text != nullptr && static_cast<int32_t>(std::strlen(text)) > n) std::abort();
                MEM_FREE(text);
                break;
            }
            case 4: MEM_FREE(s->ReadNewString()); break;
            case 5: {
                CStream* inner = s->ReadStream();
                if (inner != nullptr && depth < 3) RunScript(inner, ops + i + 1, Rest(i, opCount), depth + 1);
                CStream::Delete(inner);
                break;
            }
            case 6: {
                CStream* out = s->ZDecompressStream();
                if (out != nullptr && depth < 3) RunScript(out, ops + i + 1, Rest(i, opCount), depth + 1);
                CStream::Delete(out);
                break;
            }
            case 7: s->Seek(static_cast<int8_t>(ops[i]) / 12, 1); break;
            case 8: {
                char* hex = nullptr;
                s->ConvertToHex(hex);
                MEM_FREE(hex);
                break;
            }
            case 9: {
                uint8_t buf[64];
                s->ReadBuffer(buf, ops[i] % 64);
                break;
            }
            case 10: s->WriteInteger(ops[i]); break;
            case 11: {
                CStream copy(0);
                copy.CopyFrom(s, ops[i] % 32, (ops[i] & 0x80) != 0);
                copy.ReadInteger();
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_bHeadless = true;  // keep the runner log's progress lines off standard output
    if (size < 1) return 0;
    uint8_t form = data[0] % 3;
    data += 1;
    size -= 1;
    if (form == 0) {
        // A read script over the rest.
        if (size < 1) return 0;
        size_t opCount = data[0] < size - 1 ? data[0] : size - 1;
        const uint8_t* ops = data + 1;
        CStream* s = StreamOf(data + 1 + opCount, size - 1 - opCount);
        RunScript(s, ops, opCount, 0);
        CStream::Delete(s);
    } else if (form == 1) {
        // The rest as a compressed block; what inflates must survive a second round trip.
        std::vector<uint8_t> block(4 + size);
        uint32_t n = static_cast<uint32_t>(size);
        for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(n >> (8 * i));
        if (size > 0) std::memcpy(block.data() + 4, data, size);
        CStream* s = StreamOf(block.data(), block.size());
        CStream* out = s->ZDecompressStream();
        if (out != nullptr) {
            CStream packed(0);
            packed.WriteCompressed(out);
            packed.SetPosition(0);
            CStream* again = packed.ZDecompressStream();
            if (again == nullptr || again->GetSize() < out->GetSize() ||
                (out->GetSize() > 0 &&
                 std::memcmp(again->GetMemory(), out->GetMemory(), out->GetSize()) != 0))
                std::abort();
            CStream::Delete(again);
        } else if (!s->ReadFailed() || s->GetPosition() != 0) {
            std::abort();
        }
        CStream::Delete(out);
        CStream::Delete(s);
    } else {
        // The rest as hex text; decoding then encoding gives the valid prefix in upper case.
        std::vector<char> text(data, data + size);
        text.push_back('\0');
        CStream s(0);
        s.ConvertFromHex(text.data());
        s.SetPosition(s.GetSize());
        char* hex = nullptr;
        int32_t n = s.ConvertToHex(hex);
        for (int32_t i = 0; i < 2 * n; ++i) {
            char c = text[i];
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
            if (hex[i] != c) std::abort();
        }
        MEM_FREE(hex);
    }
    return 0;
}
