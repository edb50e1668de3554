// Ogg Vorbis data held in memory (a compressed sound's file image) read through the decoder's
// callbacks, and whole-sound decoding into one buffer at load.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tremor/ivorbisfile.h>

// One decoder's view of the data: its own read position.
struct OggMemorySource {
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t position = 0;
};

// The four callbacks over an OggMemorySource (the datasource pointer).
size_t Ogg_MemRead(void* destination, size_t size, size_t count, void* source);
// SEEK_SET, SEEK_CUR, SEEK_END (to the end; the decoder passes offset 0). A resulting position
// below 0 answers -1 and keeps the position; one past the length is set to the length and
// answers -1; otherwise 0. Any other whence answers -1.
int Ogg_MemSeek(void* source, ogg_int64_t offset, int whence);
int Ogg_MemClose(void* source);
long Ogg_MemTell(void* source);
const ov_callbacks& Ogg_MemCallbacks();

// The PCM bytes that ov_pcm_total frames of the given channel count need (2 bytes a sample,
// mono or stereo as the decoder writes them: one channel mono, any other count stereo), or -1
// when the total is negative or the bytes would pass 2^31 - 1.
int64_t Ogg_PcmBytes(int64_t totalFrames, int channels);

// Decodes a whole Ogg image into 16-bit samples. `name` names the sound in the log lines
// ("Decoding ogg %s ...\n", "Error %d opening ogg stream for %s\n", "ERROR: failed to allocate
// buffer of %d bytes for sound %s\n", "ov_read error: %d\n", "Ogg unexpected decompressed size:
// %d (expected: %d)\n"). On success the block comes from the memory manager (the caller frees
// it with MEM_FREE) and holds `bytes` bytes at `rate` Hz in `channels` (1 or 2) channels.
struct OggPcm {
    uint8_t* samples = nullptr;
    int64_t bytes = 0;
    int32_t rate = 0;
    int32_t channels = 0;
};
bool Ogg_DecodeAll(const uint8_t* data, int64_t length, const char* name, OggPcm& out);
