// Streaming of compressed sounds (Ogg data in memory) and streamed sounds (Ogg files beside the
// game): four threads decode 64 KB at a time into two AL buffers per source. Every source of
// the pool has one channel, owned by thread (source mod 4) as its channel (source div 4). The
// main thread talks to a channel only through its command byte under the thread's lock.
#pragma once

#include "audio/Audio_OggMemory.h"
#include "foundation/Mutex.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

class Thread;
struct CAudioAsset;
struct CAudioVoice;

constexpr int32_t kOggBufferBytes = 65536;

enum OggCommand : uint8_t {
    OGG_CMD_START = 1,
    OGG_CMD_LOOP = 2,
    OGG_CMD_SEEK = 16,
    OGG_CMD_STOP = 8,
};

struct SOggChannel {
    OggVorbis_File vf;
    int32_t channels = 0;
    int32_t rate = 0;
    uint8_t* block = nullptr;  // 128 KB: two 64 KB halves
    int32_t nextHalf = 0;
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    int32_t sourceIndex = -1;
    CAudioAsset* sound = nullptr;
    OggMemorySource memory;
    FILE* file = nullptr;
    int32_t state = 0;  // 0 idle, 1 playing, 2 looping, 3 finishing
    bool buffersCreated = false;
    // Shared with the main thread: under the thread's lock, or atomic where the main thread
    // reads them without it.
    std::atomic<bool> active{false};
    uint8_t command = 0;
    CAudioAsset* pendingSound = nullptr;
    std::atomic<int32_t> finishedBuffers{0};
    int32_t seekTarget = 0;              // milliseconds
    std::atomic<float> seekPosition{0};  // seconds
    std::atomic<bool> pausePending{false};
    std::atomic<bool> sourceStarted{false};  // the thread has played the source since the start
    float lastGain = 1.0f;
    int64_t totalSamples = INT64_MAX;
};

// The text a decoding thread writes for the main thread to log, under its owner's lock.
struct COggMessages {
    char message[2048] = {};
    size_t length = 0;
    bool pending = false;
    Mutex* lock = nullptr;

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Hands the pending text to `out` (under the lock) and forgets it.
    template <class Fn>
    void Take(Fn out);
};

// Opens a channel's decoder on its sound: the resolved file of a streamed sound, the Ogg data
// of any other. False (with the reason in `log`) when it cannot be opened.
bool OggChannel_OpenDecoder(SOggChannel& ch, COggMessages& log);
// Decodes up to 64 KB into `out`; at the end of the data a looping channel starts again, unless
// it has just started again and still gave nothing (data without samples ends). The bytes
// decoded; 0 at the end or on a decoder error (logged).
int32_t OggChannel_Decode(SOggChannel& ch, uint8_t* out, bool loop, COggMessages& log);
// Under the owner's lock, once per pass of a decoding thread: copies each channel's command into
// the snapshot and clears it; a channel with a command takes its pending sound and seek target.
void OggChannels_TakeCommands(SOggChannel* channels, int32_t count, uint8_t* snapshot);
// Closes the decoder and its file.
void OggChannel_CloseDecoder(SOggChannel& ch);

// The number of channels each streaming thread has: ceil(source count / 4).
int32_t COggAudio_ChannelsPerThread();

// Starts, stops, seeks, pauses and resumes the channel of a source; all on the main thread.
bool COggAudio_Create(int32_t threadCount, int32_t sourceCount);
// The channel index (source div 4), or -1 when the sound cannot be played (a streamed sound
// without a file).
int32_t COggAudio_PlaySound(int32_t sourceIndex, CAudioAsset* sound, bool loop, float startSeconds);
void COggAudio_StopChannel(int32_t sourceIndex);
void COggAudio_SeekChannel(int32_t sourceIndex, float seconds);
void COggAudio_PauseChannel(int32_t sourceIndex);
void COggAudio_ResumeChannel(int32_t sourceIndex);
// Whether a pause is waiting for the channel's source to start.
bool COggAudio_PausePending(int32_t sourceIndex);
// The channel of a source when its thread runs, else null.
SOggChannel* COggAudio_FindChannel(int32_t sourceIndex);
// Seconds into its sound of the source's channel, from the buffers it has finished and the
// samples its source has played of the current one; false without a channel or a known rate.
bool COggAudio_ChannelPosition(int32_t sourceIndex, const CAudioAsset* sound, int32_t samplesPlayed, double* seconds);
// Reads the length, rate, channels and total samples of a sound once. False when the sound
// cannot be opened.
bool COggAudio_ReadInfo(CAudioAsset* sound);
// Step 4 of the tick: messages of the threads, and voices whose channel has ended are freed.
void COggAudio_Tick();
// Whether an active channel plays the sound (or is about to).
bool COggAudio_NamesSound(const CAudioAsset* sound);
// Ends the decoding threads and their channels (the sync groups that decode on them end first).
void COggAudio_Shutdown();

// Resolves a streamed sound's file in the game folder (kept when it exists).
void Audio_ResolveStreamPath(CAudioAsset* sound);

template <class Fn>
void COggMessages::Take(Fn out) {
    lock->Lock();
    if (pending) {
        out(message);
        length = 0;
        message[0] = '\0';
        pending = false;
    }
    lock->Unlock();
}
