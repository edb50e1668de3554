// WAV images of sound assets: the check in front of the WAV reader, then the reader itself on
// what passed (the reader trusts sizes inside an image, so it may only see checked images).
#include "audio/Audio_Wav.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device != nullptr ? alcCreateContext(device, nullptr) : nullptr;
    if (context != nullptr) alcMakeContextCurrent(context);
    alutInitWithoutContext(nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    WavImageInfo info;
    const bool ok = Wav_Check(data, size, info);
    if (ok && (info.dataOffset > size || info.dataLength > size - info.dataOffset)) __builtin_trap();
    std::vector<uint8_t> copy;
    const uint8_t* image = nullptr;
    size_t imageSize = 0;
    if (Wav_PlayableImage(data, size, copy, image, imageSize) != ok) __builtin_trap();
    if (!ok) return 0;
    ALuint buffer = alutCreateBufferFromFileImage(image, static_cast<ALsizei>(imageSize));
    if (buffer != AL_NONE) alDeleteBuffers(1, &buffer);
    return 0;
}
