/*
 * Streams Ogg Vorbis sounds into audio sources from a small pool of worker threads, each serving
 * its own share of the sources. Callers leave a command in a channel under the thread's lock; the
 * thread collects the commands at the start of a pass, then opens, seeks, refills or stops
 * channels without holding it. Each open channel keeps two buffers in rotation on its source. When
 * a channel ends, the thread clears its active flag and COggAudio_Tick frees the voice.
 * COggAudio_Create must come first, and a thread starts only when one of its sources first plays a
 * sound.
 */
#include "audio/Audio_Ogg.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Voice.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Mutex.h"
#include "foundation/Thread.h"
#include "foundation/Timing.h"
#include "host/Host_Audio.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kStride = 4;

struct OggStreamThread : COggMessages {
    // Written and read under the lock; the thread looks at it once a pass.
    bool quit = false;
    // True while the channels, the snapshot and the lock exist. The functions that reach into a
    // channel test it first.
    bool started = false;
    SOggChannel* channels = nullptr;
    int32_t count = 0;
    int32_t index = 0;
    // One command byte for each channel, copied under the lock so that the slow decoding can run
    // after it is released.
    uint8_t* snapshot = nullptr;
    Thread* thread = nullptr;
    std::atomic<bool> running{false};

    // The flag changes under the lock so that COggAudio_NamesSound sees it in step with the
    // channel's sound pointers.
    void SetActive(SOggChannel& ch, bool active) {
        lock->Lock();
        ch.active.store(active);
        lock->Unlock();
    }
};

OggStreamThread* s_threads = nullptr;
int32_t s_threadCount = 0;
// The source count rounded up to a multiple of the thread count, so that every thread gets equally
// many channels.
int32_t s_channelTotal = 0;
int32_t s_sourceCount = 0;

// A channel whose source name is 0 gets no buffers and no block, and Thread_Proc passes over it.
// The block holds two halves, one for each buffer.
void Channel_Init(SOggChannel& ch, int32_t sourceIndex) {
    ch.sourceIndex = sourceIndex;
    ch.source = Audio_SourceName(sourceIndex);
    if (ch.source == 0) return;
    HostAudio().GenBuffers(2, ch.buffers);
    ch.buffersCreated = ch.buffers[0] != 0 && ch.buffers[1] != 0;
    ch.block = static_cast<uint8_t*>(std::malloc(2 * kOggBufferBytes));
}

void Channel_Destroy(SOggChannel& ch) {
    if (ch.buffersCreated) HostAudio().DeleteBuffers(2, ch.buffers);
    ch.buffersCreated = false;
    std::free(ch.block);
    ch.block = nullptr;
}

// Call it after SourceStop: stopping marks the queued buffers as processed, and OpenAL gives back
// only processed ones.
void Channel_UnqueueAll(SOggChannel& ch) {
    int32_t queued = 0;
    HostAudio().GetSourcei(ch.source, kAudioBuffersQueued, &queued);
    while (queued-- > 0) {
        uint32_t b = 0;
        HostAudio().SourceUnqueueBuffers(ch.source, 1, &b);
    }
}

// State 0 means that no decoder is open, so a second stop returns early and never clears a decoder
// twice. The source lets go of its buffers before the decoder closes.
void Channel_Stop(SOggChannel& ch) {
    if (ch.state == 0) return;
    HostAudio().SourceStop(ch.source);
    Channel_UnqueueAll(ch);
    OggChannel_CloseDecoder(ch);
    ch.state = 0;
    ch.finishedBuffers.store(0);
}

// Decodes into the next half and uploads it to the buffer; the bytes decoded (0 at the end of
// the data or on an error).
int32_t Channel_Fill(OggStreamThread& t, SOggChannel& ch, uint32_t buffer, bool loop) {
    uint8_t* half = ch.block + ch.nextHalf * kOggBufferBytes;
    const int32_t total = OggChannel_Decode(ch, half, loop, t);
    if (total > 0)
        HostAudio().BufferData(buffer, ch.channels == 1 ? kAudioFormatMono16 : kAudioFormatStereo16, half, total,
                               ch.rate);
    // The halves alternate even when nothing was decoded; Channel_QueueAndPlay sets the turn back
    // to the first.
    ch.nextHalf ^= 1;
    return total;
}

// Fills both buffers from the current decoder position, queues what they got and plays. False
// when there was no data at all.
bool Channel_QueueAndPlay(OggStreamThread& t, SOggChannel& ch) {
    // The loop flag comes from the state, so the caller has to set the state before this runs.
    const bool loop = ch.state == 2;
    ch.nextHalf = 0;
    if (Channel_Fill(t, ch, ch.buffers[0], loop) <= 0) return false;
    const int32_t second = Channel_Fill(t, ch, ch.buffers[1], loop);
    // A sound that fits in the first buffer leaves the second empty, and then only one is queued.
    HostAudio().SourceQueueBuffers(ch.source, second > 0 ? 2 : 1, ch.buffers);
    HostAudio().SourcePlay(ch.source);
    return true;
}

// Each way out without a playing source clears the active flag, because otherwise COggAudio_Tick
// would keep the voice for good.
void Channel_Open(OggStreamThread& t, SOggChannel& ch, bool loop, int32_t seekMs) {
    if (!OggChannel_OpenDecoder(ch, t)) {
        t.SetActive(ch, false);
        return;
    }
    // State 1 plays once and 2 loops; Channel_Refill sets 3 when the decoder has no more to give
    // but queued buffers may still be playing.
    ch.state = loop ? 2 : 1;
    ch.finishedBuffers.store(0);
    // Looping is the decoder's business, not the source's.
    HostAudio().Sourcei(ch.source, kAudioBuffer, 0);
    int32_t attached = 0;
    HostAudio().GetSourcei(ch.source, kAudioBuffer, &attached);
    if (attached != 0) t.Log("AL Error %x detaching buffer", kAudioInvalidOperation);
    HostAudio().Sourcei(ch.source, kAudioLooping, kAudioFalse);
    if (seekMs > 0) ov_time_seek(&ch.vf, seekMs);
    if (!Channel_QueueAndPlay(t, ch)) {
        Channel_Stop(ch);
        t.SetActive(ch, false);
        return;
    }
    // This order pairs with COggAudio_PauseChannel, which stores the pending pause and then looks
    // at sourceStarted again. Whichever side comes second sees the other's store, so a pause made
    // at this moment is not lost. If both sides pause the source, the second call changes nothing.
    ch.sourceStarted.store(true);
    // A pause that came before the source started.
    if (ch.pausePending.exchange(false)) HostAudio().SourcePause(ch.source);
}

// Both buffers hold sound from the old position, so they are taken back and filled again from the
// new one. The count of finished buffers restarts because COggAudio_ChannelPosition adds it to the
// seek position.
void Channel_Seek(OggStreamThread& t, SOggChannel& ch, int32_t ms) {
    if (ch.state == 0) return;
    int32_t state = 0;
    HostAudio().GetSourcei(ch.source, kAudioSourceState, &state);
    // Channel_QueueAndPlay starts the source, so a paused one has to be remembered here and paused
    // again afterwards.
    const bool paused = state == kAudioPaused;
    HostAudio().SourceStop(ch.source);
    Channel_UnqueueAll(ch);
    ch.finishedBuffers.store(0);
    ov_time_seek(&ch.vf, ms);
    if (!Channel_QueueAndPlay(t, ch)) {
        Channel_Stop(ch);
        t.SetActive(ch, false);
        return;
    }
    HostAudio().Sourcei(ch.source, kAudioSampleOffset, 0);
    if (paused) HostAudio().SourcePause(ch.source);
}

// Takes back each buffer the source has played, fills it with the next data and queues it again. A
// buffer that gets no data stays off the queue, and the channel closes only once the source has
// played what is left.
void Channel_Refill(OggStreamThread& t, SOggChannel& ch, bool loop) {
    int32_t processed = 0;
    HostAudio().GetSourcei(ch.source, kAudioBuffersProcessed, &processed);
    while (processed-- > 0) {
        uint32_t b = 0;
        HostAudio().SourceUnqueueBuffers(ch.source, 1, &b);
        if (b == 0) break;
        ch.finishedBuffers.fetch_add(1);
        if (Channel_Fill(t, ch, b, loop) == 0)
            ch.state = 3;
        else
            HostAudio().SourceQueueBuffers(ch.source, 1, &b);
    }
    int32_t state = 0;
    HostAudio().GetSourcei(ch.source, kAudioSourceState, &state);
    if (state != kAudioStopped) return;
    if (ch.state == 3) {
        Channel_Stop(ch);
        t.SetActive(ch, false);
    } else {
        // The source ran dry before this pass came although the decoder still has data, so it is
        // started again on the refilled buffers.
        HostAudio().SourcePlay(ch.source);
    }
}

int32_t Thread_Proc(Thread* self) {
    OggStreamThread& t = *static_cast<OggStreamThread*>(self->GetUserData());
    for (;;) {
        const int64_t begin = Timing_Time();
        t.lock->Lock();
        const bool quit = t.quit;
        OggChannels_TakeCommands(t.channels, t.count, t.snapshot);
        t.lock->Unlock();
        if (quit) break;
        for (int32_t k = 0; k < t.count; ++k) {
            SOggChannel& ch = t.channels[k];
            const uint8_t cmd = t.snapshot[k];
            // Skips a channel that has no source, and one that is closed with nothing asked of it.
            if (ch.source == 0 || (cmd == 0 && ch.state == 0)) continue;
            // A start also stops first, which closes the decoder of whatever the channel was
            // playing before.
            if ((cmd & OGG_CMD_START) != 0 || cmd == OGG_CMD_STOP) Channel_Stop(ch);
            // A stop ends the channel even when it had not opened yet: its voice must be freed.
            if (cmd == OGG_CMD_STOP) t.SetActive(ch, false);
            if ((cmd & OGG_CMD_START) != 0)
                Channel_Open(t, ch, (cmd & OGG_CMD_LOOP) != 0, (cmd & OGG_CMD_SEEK) != 0 ? ch.seekTarget : 0);
            else if ((cmd & OGG_CMD_SEEK) != 0)
                Channel_Seek(t, ch, ch.seekTarget);
            // The state is read again here because the commands above may have opened or closed
            // the channel.
            if (ch.state != 0) Channel_Refill(t, ch, ch.state == 2);
        }
        const int64_t spent = static_cast<int64_t>((Timing_Time() - begin) * 0.001);
        // A pass aims at 16 ms: one that took 5 ms sleeps for 11, and one that took 20 goes
        // straight on.
        const int64_t wait = 16 - spent;
        if (wait > 0) Thread::Sleep(static_cast<int32_t>(wait));
    }
    // Channels still open at quit close their decoders here, on the thread that used them, before
    // DestroyChannels frees the buffers.
    for (int32_t k = 0; k < t.count; ++k) {
        SOggChannel& ch = t.channels[k];
        if (ch.state != 0) {
            Channel_Stop(ch);
            t.SetActive(ch, false);
        }
    }
    t.running.store(false);
    return 0;
}

// Must not run while the thread does, since the thread uses all of this without checks. It is
// called after a join or when the thread could not start.
void DestroyChannels(OggStreamThread& t) {
    for (int32_t k = 0; k < t.count; ++k) Channel_Destroy(t.channels[k]);
    delete[] t.channels;
    t.channels = nullptr;
    delete[] t.snapshot;
    t.snapshot = nullptr;
    delete t.lock;
    t.lock = nullptr;
}

// Does nothing for a thread already started. After a failure the channels are gone but the thread
// object stays, so the next sound played can try again.
bool StartThread(OggStreamThread& t) {
    if (t.started) return true;
    const int32_t count = s_channelTotal / s_threadCount;
    if (count <= 0 || count > 65536) return false;
    const size_t n = static_cast<size_t>(count);
    t.count = count;
    t.channels = new SOggChannel[n];
    t.snapshot = new uint8_t[n]();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t source = t.index + kStride * k;
        // Rounding up can leave channels without a source. With 4 threads and 30 sources each
        // thread has 8 channels, and the last one of thread 2 would be source 30, which does not
        // exist.
        if (source < s_sourceCount) Channel_Init(t.channels[k], source);
    }
    t.lock = new Mutex("OggMutex");
    t.quit = false;
    if (t.thread == nullptr) t.thread = new Thread();
    t.running.store(true);
    // The channels, the snapshot and the lock are ready before this call, because the new thread
    // uses them at once.
    if (!t.thread->Start(Thread_Proc, &t)) {
        t.running.store(false);
        g_pRunnerLog->Output("Error %d creating ogg thread\n", t.thread->GetLastError());
        DestroyChannels(t);
        return false;
    }
    t.started = true;
    return true;
}

// Sources are dealt out in turn: with 4 threads, source 6 belongs to thread 2 (6 % 4) and is its
// channel 1 (6 / 4).
OggStreamThread* ThreadOf(int32_t sourceIndex) {
    if (s_threads == nullptr || sourceIndex < 0 || sourceIndex >= s_sourceCount) return nullptr;
    return &s_threads[sourceIndex % s_threadCount];
}

// Null until the source's thread has started, so pausing or asking about a source that never
// streamed has no effect.
SOggChannel* StartedChannel(int32_t sourceIndex) {
    OggStreamThread* t = ThreadOf(sourceIndex);
    if (t == nullptr || !t->started) return nullptr;
    return &t->channels[sourceIndex / s_threadCount];
}

}  // namespace

bool COggAudio_Create(int32_t threadCount, int32_t sourceCount) {
    COggAudio_Shutdown();
    if (threadCount <= 0) threadCount = 4;
    s_threadCount = threadCount;
    s_sourceCount = sourceCount > 0 ? sourceCount : 0;
    // With 4 threads, 30 sources give 4 * ((30 + 3) / 4) = 32 channels.
    s_channelTotal = threadCount * ((s_sourceCount + threadCount - 1) / threadCount);
    s_threads = new OggStreamThread[static_cast<size_t>(threadCount)];
    for (int32_t i = 0; i < threadCount; ++i) s_threads[i].index = i;
    return true;
}

// Worker threads add their text here and COggAudio_Tick prints it later. One message is cut at 255
// characters, and what no longer fits in the shared buffer is dropped. It takes the lock itself.
void COggMessages::Log(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lock->Lock();
    const size_t n = std::strlen(text);
    const size_t room = sizeof message - 1 - length;
    const size_t take = n < room ? n : room;
    std::memcpy(message + length, text, take);
    length += take;
    message[length] = '\0';
    pending = true;
    lock->Unlock();
}

// Opens the channel's sound from its file when streamed, otherwise from its Ogg data in memory. On
// false no file is left open and the channel's state is untouched.
bool OggChannel_OpenDecoder(SOggChannel& ch, COggMessages& log) {
    CAudioAsset* sound = ch.sound;
    if (sound == nullptr) return false;
    if (sound->streamed) {
        ch.file = std::fopen(sound->resolvedPath.c_str(), "rb");
        if (ch.file == nullptr) {
            log.Log("Could not open Ogg file %s\n", sound->resolvedPath.c_str());
            return false;
        }
        if (const int r = ov_open(ch.file, &ch.vf, nullptr, 0); r < 0) {
            // A failed ov_open leaves the file to the caller; after a successful one ov_clear
            // closes it.
            std::fclose(ch.file);
            ch.file = nullptr;
            log.Log("ov_open error %d\n", r);
            return false;
        }
    } else {
        // The decoder keeps a pointer to this source, so it lives in the channel for as long as
        // the decoder is open.
        ch.memory = OggMemorySource{sound->oggData, sound->oggLength, 0};
        if (const int r = ov_open_callbacks(&ch.memory, &ch.vf, nullptr, 0, Ogg_MemCallbacks()); r < 0) {
            log.Log("ov_open_callbacks error %d\n", r);
            return false;
        }
    }
    const vorbis_info* vi = ov_info(&ch.vf, -1);
    ch.channels = vi != nullptr ? vi->channels : 1;
    ch.rate = vi != nullptr ? static_cast<int32_t>(vi->rate) : 44100;
    return true;
}

// The caller holds the lock. Sound and seek target are copied only along with a command, so a
// sound newly written by COggAudio_PlaySound does not disturb the one being decoded. The target is
// in whole milliseconds: 1.5 seconds becomes 1500.
void OggChannels_TakeCommands(SOggChannel* channels, int32_t count, uint8_t* snapshot) {
    for (int32_t k = 0; k < count; ++k) {
        SOggChannel& ch = channels[k];
        snapshot[k] = ch.command;
        if (ch.command != 0) {
            ch.sound = ch.pendingSound;
            ch.seekTarget = static_cast<int32_t>(ch.seekPosition.load() * 1000.0f);
        }
        ch.command = 0;
    }
}

void OggChannel_CloseDecoder(SOggChannel& ch) {
    // This also closes the file of a streamed sound, so the pointer is only forgotten below.
    ov_clear(&ch.vf);
    ch.file = nullptr;
}

// ov_read may return less than asked, so it is called until the buffer is full or the data ends. A
// looping sound goes back to the start within the same buffer, which leaves no gap. A read error
// gives 0 and drops what this call had decoded.
int32_t OggChannel_Decode(SOggChannel& ch, uint8_t* out, bool loop, COggMessages& log) {
    int32_t total = 0;
    bool rewound = false;
    while (total < kOggBufferBytes) {
        int bitstream = 0;
        const long n = ov_read(&ch.vf, reinterpret_cast<char*>(out + total), kOggBufferBytes - total, &bitstream);
        if (n > 0) {
            total += static_cast<int32_t>(n);
            rewound = false;
            continue;
        }
        if (n < 0) {
            log.Log("ov_read error: %d\n", static_cast<int>(n));
            return 0;
        }
        // An end met again straight after a rewind means the stream yields nothing; without this
        // test an empty looping sound would never leave the loop.
        if (!loop || rewound) break;
        const int r = ov_raw_seek(&ch.vf, 0);
        if (r != 0) {
            log.Log("ov_raw_seek error %d\n", r);
            break;
        }
        rewound = true;
    }
    return total;
}

int32_t COggAudio_ChannelsPerThread() { return s_threadCount > 0 ? s_channelTotal / s_threadCount : 0; }

// A file that is not found leaves resolvedPath as it was; for a sound without one
// COggAudio_PlaySound then reports the failure.
void Audio_ResolveStreamPath(CAudioAsset* sound) {
    if (sound == nullptr || sound->fileName.empty()) return;
    const std::string path = LoadSave_ResolveBundlePath(sound->fileName.c_str());
    if (!path.empty() && LoadSave_FileExists(path.c_str())) sound->resolvedPath = path;
}

// Returns the channel's index within its thread, or -1. The sound is not audible yet on return:
// the thread opens it on a later pass, and a failure there shows only in the log and the active
// flag.
int32_t COggAudio_PlaySound(int32_t sourceIndex, CAudioAsset* sound, bool loop, float startSeconds) {
    if (sound->streamed && sound->resolvedPath.empty()) {
        g_pRunnerLog->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
        return -1;
    }
    OggStreamThread* t = ThreadOf(sourceIndex);
    if (t == nullptr || !StartThread(*t)) return -1;
    SOggChannel& ch = t->channels[sourceIndex / s_threadCount];
    t->lock->Lock();
    ch.command = static_cast<uint8_t>(OGG_CMD_START | (loop ? OGG_CMD_LOOP : 0) | (startSeconds > 0.0f ? OGG_CMD_SEEK : 0));
    ch.seekPosition.store(startSeconds > 0.0f ? startSeconds : 0.0f);
    ch.pendingSound = sound;
    // Set here and not by the thread, otherwise COggAudio_Tick could free the voice before its
    // channel has opened.
    ch.active.store(true);
    ch.finishedBuffers.store(0);
    ch.sourceStarted.store(false);
    ch.pausePending.store(false);
    t->lock->Unlock();
    return sourceIndex / s_threadCount;
}

void COggAudio_StopChannel(int32_t sourceIndex) {
    OggStreamThread* t = ThreadOf(sourceIndex);
    if (t == nullptr || !t->started) return;
    t->lock->Lock();
    // Replaces the whole command, so a start the thread has not yet taken is dropped.
    t->channels[sourceIndex / s_threadCount].command = OGG_CMD_STOP;
    t->lock->Unlock();
}

void COggAudio_SeekChannel(int32_t sourceIndex, float seconds) {
    OggStreamThread* t = ThreadOf(sourceIndex);
    if (t == nullptr || !t->started) return;
    SOggChannel& ch = t->channels[sourceIndex / s_threadCount];
    t->lock->Lock();
    // Added to the command so that a start still waiting is kept and opens at the new position.
    ch.command = static_cast<uint8_t>(ch.command | OGG_CMD_SEEK);
    ch.seekPosition.store(seconds);
    t->lock->Unlock();
}

void COggAudio_PauseChannel(int32_t sourceIndex) {
    SOggChannel* ch = StartedChannel(sourceIndex);
    if (ch == nullptr) return;
    // Until the thread has started the source the pause waits for it.
    if (!ch->sourceStarted.load()) {
        ch->pausePending.store(true);
        if (!ch->sourceStarted.load()) return;
        ch->pausePending.store(false);
    }
    int32_t state = 0;
    HostAudio().GetSourcei(ch->source, kAudioSourceState, &state);
    if (state == kAudioPlaying) HostAudio().SourcePause(ch->source);
}

void COggAudio_ResumeChannel(int32_t sourceIndex) {
    SOggChannel* ch = StartedChannel(sourceIndex);
    if (ch == nullptr) return;
    // Cleared first, so that a sound whose source has not started yet will simply begin to play.
    ch->pausePending.store(false);
    int32_t state = 0;
    HostAudio().GetSourcei(ch->source, kAudioSourceState, &state);
    if (state == kAudioPaused) HostAudio().SourcePlay(ch->source);
}

bool COggAudio_PausePending(int32_t sourceIndex) {
    SOggChannel* ch = StartedChannel(sourceIndex);
    return ch != nullptr && ch->pausePending.load();
}

SOggChannel* COggAudio_FindChannel(int32_t sourceIndex) { return StartedChannel(sourceIndex); }

// Fills in length, rate, channels and sample count by opening a decoder of its own, apart from any
// channel's.
bool COggAudio_ReadInfo(CAudioAsset* sound) {
    if (sound == nullptr) return false;
    OggVorbis_File vf;
    OggMemorySource memory;
    if (sound->streamed) {
        if (sound->resolvedPath.empty()) Audio_ResolveStreamPath(sound);
        if (sound->resolvedPath.empty()) {
            g_pRunnerLog->Output("can't find file for %s at %s\n", sound->fileName.c_str(),
                                 LoadSave_ResolveBundlePath(sound->fileName.c_str()).c_str());
            return false;
        }
        FILE* f = std::fopen(sound->resolvedPath.c_str(), "rb");
        if (f == nullptr) return false;
        if (ov_open(f, &vf, nullptr, 0) < 0) {
            std::fclose(f);
            return false;
        }
    } else {
        if (sound->oggData == nullptr || sound->oggLength <= 0) return false;
        memory = OggMemorySource{sound->oggData, sound->oggLength, 0};
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, Ogg_MemCallbacks()) < 0) return false;
    }
    const vorbis_info* vi = ov_info(&vf, -1);
    const int64_t total = ov_pcm_total(&vf, -1);
    const int32_t rate = vi != nullptr ? static_cast<int32_t>(vi->rate) : 0;
    // The total counts samples for one channel, so 88200 at a rate of 44100 is 2 seconds in mono
    // and stereo alike. An unknown total or rate gives length 0.
    sound->length = (total == OV_EINVAL || total < 0 || rate <= 0) ? 0.0f : static_cast<float>(static_cast<double>(total) / rate);
    sound->sampleRate = rate;
    sound->channels = vi != nullptr ? vi->channels : 1;
    sound->totalSamples = total;
    ov_clear(&vf);
    return true;
}

// Adds the buffers already played, the samples played since and the position of the last seek or
// start. A loop is not wrapped, so the result can exceed the sound's length. False when there is
// no started channel or the sound's rate is unknown.
bool COggAudio_ChannelPosition(int32_t sourceIndex, const CAudioAsset* sound, int32_t samplesPlayed, double* seconds) {
    SOggChannel* ch = COggAudio_FindChannel(sourceIndex);
    if (ch == nullptr || sound->sampleRate <= 0) return false;
    const int32_t channels = sound->channels > 0 ? sound->channels : 1;
    // Samples are 16 bits, so a stereo frame takes 4 bytes and a mono one 2.
    const double perBuffer = static_cast<double>(kOggBufferBytes) / (channels * 2);
    *seconds = (perBuffer * ch->finishedBuffers.load() + samplesPlayed) / sound->sampleRate + ch->seekPosition.load();
    return true;
}

void COggAudio_Tick() {
    if (s_threads == nullptr) return;
    const int32_t voices = Audio_VoiceCount();
    for (int32_t i = 0; i < s_threadCount; ++i) {
        OggStreamThread& t = s_threads[i];
        if (!t.started) continue;
        t.Take([&](const char* text) { g_pRunnerLog->Output("(%d): %s", t.index, text); });
        for (int32_t k = 0; k < t.count; ++k) {
            const int32_t source = t.index + kStride * k;
            // Source numbers rise with k, so the rest of this thread's channels have no voice
            // either.
            if (source >= voices) break;
            CAudioVoice* v = Audio_VoiceAt(source);
            // The flag is atomic: the thread clears it after it has stopped the channel.
            if (v != nullptr && v->active && v->streamed && !t.channels[k].active.load()) Audio_FreeVoice(v);
        }
    }
}

// Counts the sound being decoded as well as one whose start the thread has not taken yet, since
// both will be read. The lock keeps the two pointers from changing during the test.
bool COggAudio_NamesSound(const CAudioAsset* sound) {
    if (s_threads == nullptr) return false;
    for (int32_t i = 0; i < s_threadCount; ++i) {
        OggStreamThread& t = s_threads[i];
        if (!t.started) continue;
        bool named = false;
        t.lock->Lock();
        for (int32_t k = 0; k < t.count && !named; ++k) {
            const SOggChannel& ch = t.channels[k];
            named = ch.active.load() && (ch.sound == sound || ch.pendingSound == sound);
        }
        t.lock->Unlock();
        if (named) return true;
    }
    return false;
}

void COggAudio_Shutdown() {
    if (s_threads == nullptr) return;
    for (int32_t i = 0; i < s_threadCount; ++i) {
        OggStreamThread& t = s_threads[i];
        if (t.started) {
            t.lock->Lock();
            t.quit = true;
            t.lock->Unlock();
            // The thread is joined before its channels go, and only after the lock is released,
            // because it needs the lock to see the quit flag.
            t.thread->WaitForExit();
            DestroyChannels(t);
            t.started = false;
        }
        delete t.thread;
        t.thread = nullptr;
    }
    delete[] s_threads;
    s_threads = nullptr;
    s_threadCount = 0;
}
