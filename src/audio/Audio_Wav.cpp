/*
 * Walks the chunks of a WAV image and rebuilds it in one fixed layout for the WAV reader.
 * Wav_Check finds the format and the sample bytes and rejects what cannot be played;
 * Wav_PlayableImage relies on the offset and length it fills in and writes a new header and the
 * samples into the caller's vector.
 */
#include "audio/Audio_Wav.h"

#include <cstring>

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, since a byte of 128 or more shifted by 24 would not fit
// an int.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Whatever passes here has a frame of 1, 2 or 4 bytes, so the remainder taken in Wav_Check never
// divides by zero.
bool FormatPlayable(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    if (channels != 1 && channels != 2) return false;
    if (rate == 0) return false;
    if (format == 1) return bits == 8 || bits == 16;
    if (format == 7) return bits == 8;
    return false;
}

}  // namespace

bool Wav_Check(const uint8_t* image, size_t size, WavImageInfo& info) {
    info = WavImageInfo();
    if (image == nullptr || size < 12) return false;
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return false;
    const uint64_t end = size;
    bool haveFormat = false;
    uint64_t pos = 12;
    while (pos + 8 <= end) {
        const uint8_t* head = image + pos;
        // Kept in 64 bits so that adding a length near the 32-bit maximum cannot wrap the
        // position.
        const uint64_t length = U32(head + 4);
        const uint64_t body = pos + 8;
        if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return false;
            const uint64_t frame = static_cast<uint64_t>(info.channels) * (info.bitsPerSample / 8);
            uint64_t present = length;
            // A 16-bit stereo image of 101 bytes whose samples start at 44 has 57 bytes present;
            // whole frames of 4 make dataLength 56.
            if (present > end - body) {
                present = end - body;
                info.cut = true;
            }
            info.dataOffset = body;
            info.dataLength = present - present % frame;
            return true;
        }
        // Every other chunk before the data lies wholly inside the image.
        if (length > end - body) return false;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (length < 16) return false;
            info.format = U16(head + 8);
            info.channels = U16(head + 10);
            info.sampleRate = U32(head + 12);
            info.bitsPerSample = U16(head + 22);
            if (!FormatPlayable(info.format, info.channels, info.sampleRate, info.bitsPerSample)) return false;
            haveFormat = true;
        }
        // Chunks start at even offsets: a length of 5 moves on by 8 + 5 + 1 = 14 bytes.
        pos = body + length + (length & 1);
    }
    return false;
}

bool Wav_PlayableImage(const uint8_t* image, size_t size, std::vector<uint8_t>& copy, const uint8_t*& outImage,
                       size_t& outSize) {
    copy.clear();
    outImage = nullptr;
    outSize = 0;
    WavImageInfo info;
    if (!Wav_Check(image, size, info)) return false;
    // The reader gets one plain shape only: RIFF, a 16-byte format chunk and the data chunk,
    // with every size telling the truth. Chunks around them are left out.
    const uint32_t dataLength = static_cast<uint32_t>(info.dataLength);
    const uint16_t blockAlign = static_cast<uint16_t>(info.channels * (info.bitsPerSample / 8));
    copy.reserve(44 + dataLength);
    PutTag(copy, "RIFF");
    // 36 is "WAVE" (4), the format chunk (8 + 16) and the data head (8); the RIFF head's own 8
    // bytes make it 44.
    Put32(copy, 36 + dataLength);
    PutTag(copy, "WAVE");
    PutTag(copy, "fmt ");
    Put32(copy, 16);
    Put16(copy, info.format);
    Put16(copy, info.channels);
    Put32(copy, info.sampleRate);
    Put32(copy, info.sampleRate * blockAlign);
    Put16(copy, blockAlign);
    Put16(copy, info.bitsPerSample);
    PutTag(copy, "data");
    Put32(copy, dataLength);
    copy.insert(copy.end(), image + info.dataOffset, image + info.dataOffset + dataLength);
    // Points into copy, so it holds only until the caller changes or destroys that vector.
    outImage = copy.data();
    outSize = copy.size();
    return true;
}
