// WAV file images of sound assets, checked before the audio library's WAV reader sees them:
// that reader trusts the sizes inside an image and reads past the end of a short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What a checked image holds.
struct WavImageInfo {
    uint16_t format = 0;        // 1 PCM, 7 mu-law
    uint16_t channels = 0;      // 1 or 2
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0; // 8 or 16 (PCM), 8 (mu-law)
    uint64_t dataOffset = 0;    // of the first sample byte in the image
    uint64_t dataLength = 0;    // whole frames only
    bool cut = false;           // the data chunk ran past the end of the image and was cut
};

// Checks a WAV image: "RIFF" ... "WAVE", every chunk head inside the image, a whole "fmt "
// chunk (PCM of 8 or 16 bits or mu-law of 8 bits, one or two channels, a sample rate above 0)
// before the "data" chunk, and every chunk before "data" wholly inside the image. A data chunk
// that runs past the end is cut to the whole frames present (info.cut). False when the image
// cannot be played.
bool Wav_Check(const uint8_t* image, size_t size, WavImageInfo& info);

// The image the WAV reader is given: the image itself when it passed the check uncut, or a
// copy whose data chunk (and RIFF size) say the cut length. Empty with false when the check
// fails.
bool Wav_PlayableImage(const uint8_t* image, size_t size, std::vector<uint8_t>& copy, const uint8_t*& outImage,
                       size_t& outSize);
