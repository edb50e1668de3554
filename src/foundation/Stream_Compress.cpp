// zlib deflate and inflate between streams in 16 KB steps, and the compressed-block format.
#include <zlib.h>

#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

namespace {

constexpr int kChunk = 16384;

// zlib's allocations for inflate come from the tracked heap, zero-filled.
voidpf TrackedAlloc(voidpf, uInt items, uInt size) {
    // The product is taken in 64 bits so that two large counts cannot wrap to a small allocation.
    // Z_NULL is zlib's sign for a failed allocation and surfaces as a memory error from inflate.
    uint64_t bytes = static_cast<uint64_t>(items) * size;
    if (bytes == 0 || bytes > static_cast<uint64_t>(INT32_MAX)) return Z_NULL;
    return MEM_ALLOCZ(bytes);
}

void TrackedFree(voidpf, voidpf p) { MEM_FREE(p); }

}  // namespace

int32_t Stream_Deflate(CStream* source, CStream* destination, int level) {
    if (source == nullptr || destination == nullptr) return -1;
    z_stream strm;
    // Zeroed zalloc and zfree select zlib's default allocator here; only the inflate side installs
    // the tracked one.
    std::memset(&strm, 0, sizeof strm);
    if (deflateInit(&strm, level) != Z_OK) return -1;
    unsigned char in[kChunk];
    unsigned char out[kChunk];
    int flush;
    do {
        int32_t n = source->ReadBuffer(in, kChunk);
        // Asked after the read, so the last chunk itself carries Z_FINISH. With 40000 bytes the
        // reads give 16384, 16384 and 7232, and the third one finishes. An empty source finishes
        // on the first pass and still produces a valid zlib stream.
        flush = source->GetRemaining() == 0 ? Z_FINISH : Z_NO_FLUSH;
        strm.avail_in = static_cast<uInt>(n);
        strm.next_in = in;
        // A completely filled out buffer may mean that more output is pending, so deflate runs
        // again until it leaves room. Only then is the input used up and in free for the next
        // chunk.
        do {
            strm.avail_out = kChunk;
            strm.next_out = out;
            deflate(&strm, flush);
            int32_t have = kChunk - static_cast<int32_t>(strm.avail_out);
            if (have > 0 && destination->WriteBuffer(out, have) != have) {
                deflateEnd(&strm);
                return -1;
            }
        } while (strm.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&strm);
    return 0;
}

int32_t Stream_Inflate(CStream* source, CStream* destination, int32_t maxOutput) {
    if (source == nullptr || destination == nullptr) return -1;
    z_stream strm;
    std::memset(&strm, 0, sizeof strm);
    strm.zalloc = TrackedAlloc;
    strm.zfree = TrackedFree;
    if (inflateInit(&strm) != Z_OK) return Z_MEM_ERROR;
    unsigned char in[kChunk];
    unsigned char out[kChunk];
    int64_t total = 0;
    int ret = Z_OK;
    do {
        std::memset(in, 0, sizeof in);
        std::memset(out, 0, sizeof out);
        int32_t n = source->ReadBuffer(in, kChunk);
        // Running out of input before the end marker leaves ret at something other than
        // Z_STREAM_END, which the final return reports as Z_DATA_ERROR.
        if (n == 0) break;
        strm.avail_in = static_cast<uInt>(n);
        strm.next_in = in;
        do {
            strm.avail_out = kChunk;
            strm.next_out = out;
            // Z_BUF_ERROR is deliberately not treated as a failure below: it only says that no
            // progress was possible, and the outer loop then supplies more input.
            ret = inflate(&strm, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_STREAM_ERROR) ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
                inflateEnd(&strm);
                return ret;
            }
            int32_t have = kChunk - static_cast<int32_t>(strm.avail_out);
            total += have;
            // Checked before the write, so destination never receives more than maxOutput bytes
            // from this call.
            if (total > maxOutput) {
                g_pRunnerLog->Output("Stream_Inflate: inflated data exceeds %d bytes\n",
                                     maxOutput);
                inflateEnd(&strm);
                return -1;
            }
            if (have > 0 && destination->WriteBuffer(out, have) != have) {
                inflateEnd(&strm);
                return -1;
            }
        } while (strm.avail_out == 0 && ret != Z_STREAM_END);
    } while (ret != Z_STREAM_END);
    inflateEnd(&strm);
    return ret == Z_STREAM_END ? 0 : Z_DATA_ERROR;
}

void CStream::WriteCompressed(CStream* other) {
    CStream empty(0);
    if (other == nullptr) other = &empty;
    int64_t saved = other->GetPosition();
    other->SetPosition(0);
    CStream* scratch = new CStream(0);
    Stream_Deflate(other, scratch, Z_DEFAULT_COMPRESSION);
    // The block length is the scratch stream's allocated length: the zlib stream followed by
    // the zero bytes its growth left after it.
    int64_t n = scratch->GetSize();
    // Example: a zlib stream of 20000 bytes arrives in scratch as writes of 16384 and 3616. The
    // second write doubles the block to 32768, so N is 32768.
    WriteInteger(static_cast<int32_t>(n));
    scratch->SetPosition(0);
    if (n > 0) CopyFrom(scratch, n, false);
    CStream::Delete(scratch);
    other->SetPosition(saved);
}

CStream* CStream::ZDecompressStream() {
    int64_t start = m_position;
    int32_t length;
    if (!ReadLength(length)) return nullptr;
    g_pRunnerLog->Output("ZDecompressStream %d\n", length);
    if (length == 0) {
        // No zlib stream is empty: a zero-length block cannot be valid.
        m_position = start;
        m_readFailed = true;
        return nullptr;
    }
    CStream view(0);
    // The borrowed view keeps inflate inside this block and moves this stream's position past all
    // of it, padding included. Inflating from this stream directly would leave the position
    // wherever the last 16 KB read ended.
    view.CopyFrom(this, length, true);
    // Borrowing leaves the view's position at its end, where inflate would find nothing to read.
    view.SetPosition(0);
    CStream* result = new CStream(0);
    if (Stream_Inflate(&view, result) != 0) {
        CStream::Delete(result);
        m_position = start;
        m_readFailed = true;
        return nullptr;
    }
    g_pRunnerLog->Output("Done ZDecompressStream\n");
    result->SetPosition(0);
    return result;
}
