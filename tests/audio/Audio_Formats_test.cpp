// The checks in front of the libraries: WAV images before the WAV reader, Ogg data read through
// the decoder's memory callbacks, and the size of a whole decoded Ogg sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GameBuilder_Audio.h"
#include "audio/Audio_OggMemory.h"
#include "audio/Audio_Wav.h"

namespace {

// Stores the value low byte first, as RIFF fields are laid out, over bytes that must already
// exist. The image keeps its length, so a test can damage one field and leave the rest valid.
void Set32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
void Set16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}
// The pointer borrows the string's buffer, so the string must outlive it and must not be resized
// meanwhile.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A tone image: RIFF(0) WAVE(8) "fmt "(12) format(20) channels(22) rate(24) bits(34)
// "data"(36) size(40) samples(44).
std::string Tone() { return Wav_Tone(440, 0.01, 8000, 2); }

}  // namespace

TEST(AudioWav, ImagesThatCannotPlayAreRefused) {
    struct Case {
        const char* what;
        std::string image;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh valid tone, so a refusal can only come from the one change
    // made to it.
    auto with = [](auto change) {
        std::string s = Tone();
        change(s);
        return s;
    };
    cases.push_back({"too short for its head", Tone().substr(0, 11)});
    cases.push_back({"not RIFF", with([](std::string& s) { s[0] = 'X'; })});
    cases.push_back({"not WAVE", with([](std::string& s) { s[8] = 'X'; })});
    cases.push_back({"cut inside the format chunk", Tone().substr(0, 30)});
    cases.push_back({"format chunk shorter than 16", with([](std::string& s) { Set32(s, 16, 12); })});
    // Added to the chunk's body offset in signed 32 bits, this size would wrap: 20 + 0x7FFFFFF0 =
    // 0x80000004, which is negative and would pass a plain end check.
    cases.push_back({"format chunk past the end", with([](std::string& s) { Set32(s, 16, 0x7FFFFFF0); })});
    cases.push_back({"24-bit samples", with([](std::string& s) { Set16(s, 34, 24); })});
    cases.push_back({"three channels", with([](std::string& s) { Set16(s, 22, 3); })});
    cases.push_back({"no channels", with([](std::string& s) { Set16(s, 22, 0); })});
    cases.push_back({"float samples", with([](std::string& s) { Set16(s, 20, 3); })});
    // Only the format tag changes, so the bits field still says 16; mu-law is accepted with 8 bits
    // in a later test.
    cases.push_back({"16-bit mu-law", with([](std::string& s) { Set16(s, 20, 7); })});
    cases.push_back({"rate 0", with([](std::string& s) { Set32(s, 24, 0); })});
    // Both chunks stay whole and only their order changes: the format chunk is 24 bytes, an 8-byte
    // head and a 16-byte body.
    cases.push_back({"data before format", with([](std::string& s) {
                         const std::string fmt = s.substr(12, 24), data = s.substr(36);
                         s = s.substr(0, 12) + data + fmt;
                     })});
    cases.push_back({"no data chunk", Tone().substr(0, 36)});
    // Forty bytes keep the "data" tag but lose the size field that follows it.
    cases.push_back({"a chunk head cut at the end", Tone().substr(0, 40)});
    for (const Case& c : cases) {
        WavImageInfo info;
        EXPECT_FALSE(Wav_Check(Bytes(c.image), c.image.size(), info)) << c.what;
        std::vector<uint8_t> copy;
        const uint8_t* image = nullptr;
        // Starts at 1 so that the zero expected below proves the refusal wrote it.
        size_t size = 1;
        EXPECT_FALSE(Wav_PlayableImage(Bytes(c.image), c.image.size(), copy, image, size)) << c.what;
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(size, 0u);
    }
}

TEST(AudioWav, DataPastTheEndIsCutToWholeFramesOnACopy) {
    // 16-bit stereo: 4 bytes a frame. The data chunk claims more than is there, and the image
    // ends 3 bytes into a frame.
    std::string s = Tone();
    // The size field still claims the full tone while 43 bytes of samples remain: 43 / 4 gives 10
    // whole frames, 40 bytes.
    s.resize(44 + 4 * 10 + 3);
    WavImageInfo info;
    ASSERT_TRUE(Wav_Check(Bytes(s), s.size(), info));
    EXPECT_TRUE(info.cut);
    EXPECT_EQ(info.dataOffset, 44u);
    EXPECT_EQ(info.dataLength, 40u);

    const std::string before = s;
    std::vector<uint8_t> copy;
    const uint8_t* image = nullptr;
    size_t size = 0;
    ASSERT_TRUE(Wav_PlayableImage(Bytes(s), s.size(), copy, image, size));
    EXPECT_EQ(s, before) << "the game's bytes stay as they are";
    ASSERT_EQ(size, 44u + 40u);
    const std::string made(reinterpret_cast<const char*>(image), size);
    EXPECT_EQ(made.substr(0, 4), "RIFF");
    EXPECT_EQ(static_cast<uint8_t>(made[40]), 40);  // the data size tells the truth
    // The RIFF size leaves out its own 8-byte head: 84 - 8 = 76.
    EXPECT_EQ(static_cast<uint8_t>(made[4]), 36 + 40);
    EXPECT_EQ(made.substr(44), s.substr(44, 40));
}

TEST(AudioWav, ChunksAroundTheSoundAreSkippedAndMuLawIsTaken) {
    // A LIST chunk of odd length (with its pad byte) before the format, mu-law 8-bit mono.
    std::string s = Tone();
    std::string list = "LIST";
    // The explicit length 4 keeps the zero bytes of the size field, which would otherwise end the
    // literal early. The size says 3, without the pad byte.
    list += std::string("\x03\x00\x00\x00", 4) + "abc" + std::string(1, '\0');
    s.insert(12, list);
    // The format chunk moves from 12 to 24, so the fields below are addressed from its head: the
    // tag at 20 becomes fmt + 8.
    const size_t fmt = 12 + list.size();
    Set16(s, fmt + 8, 7);
    Set16(s, fmt + 10, 1);
    Set16(s, fmt + 22, 8);
    WavImageInfo info;
    ASSERT_TRUE(Wav_Check(Bytes(s), s.size(), info));
    EXPECT_EQ(info.format, 7);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_FALSE(info.cut);
    // 24 + 24 + 8 = 56, the first sample after the moved format chunk and the data head.
    EXPECT_EQ(info.dataOffset, fmt + 24 + 8);
}

TEST(AudioOggMemory, ReadSeekAndTellStayInsideTheData) {
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    OggMemorySource src{data, 10, 0};
    uint8_t out[16] = {};
    // The result counts bytes, not items as fread does: two items of 4 give 8.
    EXPECT_EQ(Ogg_MemRead(out, 4, 2, &src), 8u);
    EXPECT_EQ(out[7], 7);
    EXPECT_EQ(Ogg_MemRead(out, 1, 16, &src), 2u);
    EXPECT_EQ(Ogg_MemRead(out, 1, 16, &src), 0u);
    EXPECT_EQ(Ogg_MemTell(&src), 10);

    // A seek just past the end fails but leaves the position at the end, 10. When the sum itself
    // would overflow, as 5 + INT64_MAX does, the position stays at 5.
    struct Case {
        int64_t start;
        int64_t offset;
        int whence;
        int result;
        int64_t position;
    } cases[] = {
        {5, 2, SEEK_SET, 0, 2},   {5, 3, SEEK_CUR, 0, 8},   {5, 0, SEEK_END, 0, 10},
        {5, 10, SEEK_SET, 0, 10}, {5, 11, SEEK_SET, -1, 10}, {5, 6, SEEK_CUR, -1, 10},
        // Before the data: refused, and the position stays.
        {5, -1, SEEK_SET, -1, 5}, {5, -6, SEEK_CUR, -1, 5}, {5, INT64_MIN, SEEK_CUR, -1, 5},
        {5, INT64_MAX, SEEK_CUR, -1, 5}, {5, 0, 42, -1, 5},
    };
    for (const Case& c : cases) {
        // Set again for each row, since even a failed seek can move the position.
        src.position = c.start;
        EXPECT_EQ(Ogg_MemSeek(&src, c.offset, c.whence), c.result) << c.offset << " whence " << c.whence;
        EXPECT_EQ(src.position, c.position) << c.offset << " whence " << c.whence;
    }
}

// The size is frames times channels times 2 bytes. Zero is a valid answer for an empty sound, so
// refusal is -1.
TEST(AudioOggMemory, DecodedSizeIsRefusedWhenItCannotBeABuffer) {
    EXPECT_EQ(Ogg_PcmBytes(0, 1), 0);
    EXPECT_EQ(Ogg_PcmBytes(1000, 1), 2000);
    EXPECT_EQ(Ogg_PcmBytes(1000, 2), 4000);
    EXPECT_EQ(Ogg_PcmBytes(1000, 6), 4000);  // more than two channels are taken as stereo
    EXPECT_EQ(Ogg_PcmBytes(-1, 2), -1);
    EXPECT_EQ(Ogg_PcmBytes(INT32_MAX / 4, 2), int64_t(INT32_MAX / 4) * 4);
    // 536870912 frames of 4 bytes make 2147483648, one more than INT32_MAX; the row above stops at
    // 2147483644.
    EXPECT_EQ(Ogg_PcmBytes(INT32_MAX / 4 + 1, 2), -1);
    // Multiplying this count would overflow even 64 bits, so the limit has to be applied to the
    // frames beforehand.
    EXPECT_EQ(Ogg_PcmBytes(INT64_MAX, 2), -1);
    // Data that is no Ogg stream decodes to nothing.
    const uint8_t junk[64] = {'O', 'g', 'g', 'S'};
    // The data opens with a real page tag followed by zeros, so looking at the first four bytes
    // alone would not refuse it.
    OggPcm pcm;
    EXPECT_FALSE(Ogg_DecodeAll(junk, sizeof junk, "junk", pcm));
    EXPECT_EQ(pcm.samples, nullptr);
}
