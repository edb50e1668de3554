/*
 * Lets the Ogg Vorbis decoder read a byte image in memory as if it were a file, and decodes a
 * whole image into one PCM block. The callbacks share an OggMemorySource and change nothing in it
 * but the position, so two open decoders need two sources. Ogg_DecodeAll puts a source on its
 * stack, sizes the block from the decoder's frame total, then reads until the block is full or the
 * decoder stops.
 */
#include "audio/Audio_OggMemory.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(KORVANE_SANITIZE) || defined(KORVANE_FUZZ)
// The Ogg Vorbis decoder leaks small blocks on some damaged streams; those leaks are the
// library's own and are not reported. Every other leak still is.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisidec\n"; }
#endif

size_t Ogg_MemRead(void* destination, size_t size, size_t count, void* source) {
    OggMemorySource* s = static_cast<OggMemorySource*>(source);
    if (s == nullptr || s->data == nullptr || size == 0 || count == 0) return 0;
    const int64_t left = s->length - s->position;
    if (left <= 0) return 0;
    // size x count in 64 bits: the decoder asks for a few kilobytes at most.
    const uint64_t want = (count > UINT64_MAX / size) ? UINT64_MAX : static_cast<uint64_t>(size) * count;
    // With 100 bytes left and 4096 asked for, 100 are copied and returned; the next call returns
    // 0, which the decoder takes as the end of the data.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(want, static_cast<uint64_t>(left)));
    std::memcpy(destination, s->data + s->position, n);
    s->position += static_cast<int64_t>(n);
    return n;
}

int Ogg_MemSeek(void* source, ogg_int64_t offset, int whence) {
    OggMemorySource* s = static_cast<OggMemorySource*>(source);
    if (s == nullptr) return -1;
    int64_t target = 0;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        // The position is never negative, so only a positive offset can overflow the sum.
        if ((offset > 0 && s->position > INT64_MAX - offset)) return -1;
        target = s->position + offset;
        break;
    case SEEK_END:
        target = s->length;
        break;
    default:
        return -1;
    }
    if (target < 0) return -1;
    // With length 100 and position 40, SEEK_CUR by 70 gives 110: the position becomes 100 and the
    // answer is -1.
    if (target > s->length) {
        s->position = s->length;
        return -1;
    }
    s->position = target;
    return 0;
}

// Nothing to release: the source only points at data that its creator owns.
int Ogg_MemClose(void*) { return 0; }

long Ogg_MemTell(void* source) {
    OggMemorySource* s = static_cast<OggMemorySource*>(source);
    return s != nullptr ? static_cast<long>(s->position) : -1;
}

const ov_callbacks& Ogg_MemCallbacks() {
    static const ov_callbacks kCallbacks = {Ogg_MemRead, Ogg_MemSeek, Ogg_MemClose, Ogg_MemTell};
    return kCallbacks;
}

int64_t Ogg_PcmBytes(int64_t totalFrames, int channels) {
    const int64_t frame = channels == 1 ? 2 : 4;
    // Dividing the limit keeps the product from overflowing: stereo passes up to 536870911 frames,
    // which is 2147483644 bytes.
    if (totalFrames < 0 || totalFrames > INT32_MAX / frame) return -1;
    return totalFrames * frame;
}

bool Ogg_DecodeAll(const uint8_t* data, int64_t length, const char* name, OggPcm& out) {
    out = OggPcm();
    if (data == nullptr || length <= 0) return false;
    if (name == nullptr) name = "";
    g_pRunnerLog->Output("Decoding ogg %s ...\n", name);
    OggMemorySource source{data, length, 0};
    OggVorbis_File vf;
    const int opened = ov_open_callbacks(&source, &vf, nullptr, 0, Ogg_MemCallbacks());
    if (opened < 0) {
        g_pRunnerLog->Output("Error %d opening ogg stream for %s\n", opened, name);
        return false;
    }
    const vorbis_info* vi = ov_info(&vf, -1);
    const int channels = (vi != nullptr && vi->channels == 1) ? 1 : 2;
    const int64_t total = ov_pcm_total(&vf, -1);
    const int64_t bytes = Ogg_PcmBytes(total, channels);
    if (bytes < 0 || vi == nullptr) {
        // A total the decoder cannot have (negative, or more than a buffer can hold) is
        // refused as a failed allocation would be.
        const long long told = total < 0 ? static_cast<long long>(total) * (channels == 1 ? 2 : 4)
                                         : (total > INT64_MAX / 4 ? INT64_MAX : total * (channels == 1 ? 2 : 4));
        g_pRunnerLog->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n", told, name);
        ov_clear(&vf);
        return false;
    }
    // The extra byte keeps the request above zero when the total is 0 frames.
    uint8_t* samples = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(bytes) + 1));
    int64_t got = 0;
    int bitstream = 0;
    while (got < bytes) {
        // One read asks for at most 1 MB, so the room fits the int parameter; ov_read usually
        // returns far less, hence the loop.
        const int64_t room = std::min<int64_t>(bytes - got, 1 << 20);
        const long n = ov_read(&vf, reinterpret_cast<char*>(samples + got), static_cast<int>(room), &bitstream);
        if (n <= 0) {
            if (n < 0) g_pRunnerLog->Output("ov_read error: %d\n", static_cast<int>(n));
            break;
        }
        got += n;
    }
    // A short decode is logged but still succeeds: `bytes` then tells how much of the block holds
    // samples.
    if (got != bytes)
        g_pRunnerLog->Output("Ogg unexpected decompressed size: %lld (expected: %lld)\n", static_cast<long long>(got),
                             static_cast<long long>(bytes));
    out.samples = samples;
    out.bytes = got;
    // vi points into the decoder's own data, so the rate is read before ov_clear.
    out.rate = static_cast<int32_t>(vi->rate);
    out.channels = channels;
    ov_clear(&vf);
    return true;
}
