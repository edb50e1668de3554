/*
 * Plays several Ogg sounds in step by mixing them into one pair of buffers on one source. The main
 * thread adds layers and leaves requests under the group's lock; SyncGroup_Proc collects them pass
 * by pass and does the decoding. A start runs Prime, which opens the layers and queues two blocks,
 * and Refill then mixes a new block for each one the source has finished. mixPosition is the
 * shared clock that tells MixAll where a layer must stand, so a layer that was silent comes back
 * in step. Destroying a group has to end its thread before freeing its memory.
 */
#include "audio/Audio_SyncGroup.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_SyncMix.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "foundation/Console.h"
#include "foundation/Thread.h"
#include "foundation/Timing.h"
#include "host/Host_Audio.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kHalfSamples = kOggBufferBytes / 2;  // 16-bit samples in one 64 KB half
// A layer below this gain is not decoded at all, which saves the thread the work; MixAll seeks
// when it gets louder.
constexpr float kAudibleGain = 0.01f;

struct CAudioSyncGroup : COggMessages {
    // Under the lock.
    bool quit = false;
    bool requestStart = false;
    bool requestStop = false;
    bool requestPause = false;
    bool requestResume = false;
    // Follows the start and stop requests, not the source: a paused group still reads as playing.
    bool playing = false;
    int32_t closeAudioGroup = -1;  // the layers decoding this audio group's sounds close
    int32_t count = 0;             // layers added, never above the capacity
    // Written by the main thread before the thread sees them.
    SOggChannel* channels = nullptr;
    int32_t capacity = 0;
    int32_t index = 0;
    bool loop = false;
    bool started = false;
    Thread* thread = nullptr;
    uint32_t source = 0;
    uint32_t buffers[2] = {0, 0};
    // Written by the thread, read by the main thread.
    std::atomic<int64_t> played{0};       // the group position of the first queued block
    std::atomic<int64_t> mixPosition{0};  // the group position of the next block to mix
    std::atomic<int32_t> restarts{0};
    // The thread's own.
    uint8_t* snapshot = nullptr;
    int16_t* mix = nullptr;  // two halves
    // One layer's decoded 64 KB: the layers are decoded and mixed one after another, so they
    // share it (it stays in the cache, where 64 buffers of their own would not).
    uint8_t* decoded = nullptr;
    int32_t half = 0;
    int32_t layers = 0;  // the layers the last start opened
    int64_t block = 0;   // samples per block, sized once a layer opens
    int32_t format = kAudioFormatStereo16;
    int32_t rate = 44100;
};

std::vector<CAudioSyncGroup*> s_groups;

CAudioSyncGroup* GroupAt(int32_t group) {
    if (group < 0 || group >= static_cast<int32_t>(s_groups.size())) return nullptr;
    return s_groups[static_cast<size_t>(group)];
}

// The mixing thread reads the sounds' gains without the lock: a change takes effect at the next
// block, ramped across it.
float GainOf(const SOggChannel& ch) { return ch.sound != nullptr ? ch.sound->gain : 0.0f; }

void SetActive(CAudioSyncGroup& g, SOggChannel& ch, bool active) {
    g.lock->Lock();
    // Written under the lock although atomic, because SyncGroup_CloseLayersOfAudioGroup judges it
    // together with pendingSound under that lock.
    ch.active.store(active);
    g.lock->Unlock();
}

void CloseDecoder(SOggChannel& ch) {
    // State 0 means no open decoder, so closing twice does nothing.
    if (ch.state == 0) return;
    OggChannel_CloseDecoder(ch);
    ch.state = 0;
}

void CloseLayer(CAudioSyncGroup& g, SOggChannel& ch) {
    // The decoder closes first: the main thread takes a false active as the sign that the sound's
    // bytes are no longer read.
    CloseDecoder(ch);
    SetActive(g, ch, false);
}

// Decodes the layer's next 64 KB and mixes it into the current half; the bytes decoded.
int32_t FillChannel(CAudioSyncGroup& g, SOggChannel& ch) {
    const int32_t bytes = OggChannel_Decode(ch, g.decoded, g.loop, g);
    if (bytes > 0) {
        const float gain = GainOf(ch);
        SyncMix_Add(g.mix + g.half * kHalfSamples, reinterpret_cast<const int16_t*>(g.decoded), bytes / 2,
                    ch.lastGain, gain);
        ch.lastGain = gain;
    }
    return bytes;
}

void MixAll(CAudioSyncGroup& g) {
    const int64_t position = g.mixPosition.load();
    for (int32_t k = 0; k < g.layers; ++k) {
        SOggChannel& ch = g.channels[k];
        if (ch.state == 0) continue;
        const int64_t total = ch.totalSamples;
        // A layer without samples, or past its end in a group that does not loop, has ended.
        if (total <= 0 || (!g.loop && position >= total)) {
            CloseLayer(g, ch);
            continue;
        }
        if (GainOf(ch) < kAudibleGain || !ch.active.load()) continue;
        ch.finishedBuffers.fetch_add(1);
        // Wraps the group's clock into this layer's length: at position 114688 a loop of 100000
        // samples has to stand at 14688, so layers of different lengths loop on their own. The
        // seek matters after skipped blocks, when the decoder stood still while the clock moved
        // on.
        const int64_t target = position % total;
        if (ov_pcm_tell(&ch.vf) != target) ov_pcm_seek(&ch.vf, target);
        if (FillChannel(g, ch) <= 0) {
            ch.state = 3;
            CloseLayer(g, ch);
        }
    }
}

void OpenLayer(CAudioSyncGroup& g, SOggChannel& ch) {
    CloseDecoder(ch);
    if (ch.sound == nullptr) return;
    ch.lastGain = GainOf(ch);
    if (!OggChannel_OpenDecoder(ch, g)) {
        SetActive(g, ch, false);
        return;
    }
    SetActive(g, ch, true);
    ch.state = 2;
    ch.finishedBuffers.store(0);
    ch.totalSamples = ov_pcm_total(&ch.vf, -1);
    // The first layer that opens fixes format, rate and block length for the whole group. A 64 KB
    // block holds 65536 / (2 * 2) = 16384 positions in stereo and 32768 in mono. A channel count
    // of 0 is taken as mono, which also keeps the division valid.
    if (g.block == 0) {
        const int32_t channels = ch.channels > 0 ? ch.channels : 1;
        g.block = kOggBufferBytes / (2 * channels);
        g.format = channels == 1 ? kAudioFormatMono16 : kAudioFormatStereo16;
        g.rate = ch.rate > 0 ? ch.rate : 44100;
    }
    // ov_pcm_total gives a negative code when the file cannot be sought. Such a layer closes here,
    // as does an empty one, since the loop position needs a total above 0.
    if (ch.totalSamples <= 0) {
        CloseLayer(g, ch);
        return;
    }
    // A silent layer stays open without being decoded, ready for MixAll to bring in later.
    if (ch.lastGain < kAudibleGain) return;
    // Mixes the layer's first block into half 0 right away, so block 0 needs no MixAll.
    if (FillChannel(g, ch) <= 0) CloseLayer(g, ch);
}

void UnqueueAll(CAudioSyncGroup& g) {
    // OpenAL counts the whole queue of a stopped source as processed, so after this the buffers
    // can all be unqueued.
    HostAudio().SourceStop(g.source);
    int32_t queued = 0;
    HostAudio().GetSourcei(g.source, kAudioBuffersQueued, &queued);
    while (queued-- > 0) {
        uint32_t b = 0;
        HostAudio().SourceUnqueueBuffers(g.source, 1, &b);
    }
}

bool AnyLayerOpen(const CAudioSyncGroup& g) {
    for (int32_t k = 0; k < g.layers; ++k)
        if (g.channels[k].state != 0) return true;
    return false;
}

// Opens every layer from the start of its stream and queues the first two mixed blocks.
void Prime(CAudioSyncGroup& g, int32_t count) {
    UnqueueAll(g);
    std::memset(g.mix, 0, 2 * kOggBufferBytes);
    g.mixPosition.store(0);
    g.played.store(0);
    g.block = 0;
    g.half = 0;
    g.layers = 0;
    // Ends after the last layer that has a sound: with sounds at 0 and 2, layers becomes 3 and
    // OpenLayer leaves the gap at 1 closed.
    for (int32_t k = 0; k < count; ++k)
        if (g.channels[k].sound != nullptr) g.layers = k + 1;
    for (int32_t k = 0; k < g.layers; ++k) OpenLayer(g, g.channels[k]);
    if (g.block == 0) return;  // no layer opened: nothing to play
    HostAudio().BufferData(g.buffers[0], g.format, g.mix, kOggBufferBytes, g.rate);
    // Block 0 is already mixed, so the clock moves on before MixAll fills the second half.
    g.mixPosition.fetch_add(g.block);
    g.half = 1;
    MixAll(g);
    HostAudio().BufferData(g.buffers[1], g.format, g.mix + kHalfSamples, kOggBufferBytes, g.rate);
    g.mixPosition.fetch_add(g.block);
    HostAudio().SourceQueueBuffers(g.source, 2, g.buffers);
    HostAudio().SourcePlay(g.source);
    HostAudio().Sourcef(g.source, kAudioGain, 1.0f);
    g.half = 0;
}

void Refill(CAudioSyncGroup& g) {
    int32_t processed = 0;
    HostAudio().GetSourcei(g.source, kAudioBuffersProcessed, &processed);
    while (processed-- > 0) {
        uint32_t b = 0;
        HostAudio().SourceUnqueueBuffers(g.source, 1, &b);
        if (b == 0) break;
        // The source's sample offset now counts from the block after this one.
        g.played.fetch_add(g.block);
        int16_t* half = g.mix + g.half * kHalfSamples;
        // Layers are added onto what is there, so the half has to start as silence; a block with
        // no audible layer stays silent.
        std::memset(half, 0, kOggBufferBytes);
        MixAll(g);
        HostAudio().BufferData(b, g.format, half, kOggBufferBytes, g.rate);
        g.half ^= 1;
        g.mixPosition.fetch_add(g.block);
        HostAudio().SourceQueueBuffers(g.source, 1, &b);
    }
}

int32_t SyncGroup_Proc(Thread* self) {
    CAudioSyncGroup& g = *static_cast<CAudioSyncGroup*>(self->GetUserData());
    for (;;) {
        const int64_t begin = Timing_Time();
        g.lock->Lock();
        const bool quit = g.quit, start = g.requestStart, stop = g.requestStop, pause = g.requestPause,
                   resume = g.requestResume;
        // Read and cleared under one lock, so a request that comes in during this pass waits for
        // the next one and is not lost.
        g.requestStart = g.requestStop = g.requestPause = g.requestResume = false;
        const int32_t closeGroup = g.closeAudioGroup;
        g.closeAudioGroup = -1;
        const int32_t count = g.count;
        OggChannels_TakeCommands(g.channels, count, g.snapshot);
        g.lock->Unlock();
        if (quit) break;
        if (closeGroup >= 0)
            for (int32_t k = 0; k < count; ++k) {
                SOggChannel& ch = g.channels[k];
                if (ch.sound == nullptr || ch.sound->group != closeGroup) continue;
                CloseLayer(g, ch);
                // Dropping the sound keeps a later Prime from opening the layer again once its
                // audio group's bytes are gone.
                ch.sound = nullptr;
            }
        int32_t state = kAudioInitial;
        HostAudio().GetSourcei(g.source, kAudioSourceState, &state);
        if (start) {
            // A stop and then a start within one pass lands here: Prime empties the queue itself
            // before it begins again at 0.
            Prime(g, count);
        } else if (stop) {
            UnqueueAll(g);
            for (int32_t k = 0; k < g.layers; ++k) CloseDecoder(g.channels[k]);
        } else if (state == kAudioStopped && AnyLayerOpen(g)) {
            // The source ran dry while layers were still open, for instance after the thread was
            // held up, so finished blocks are refilled before it plays again. A requested stop
            // closes the decoders, so this branch does not undo it.
            Refill(g);
            HostAudio().SourcePlay(g.source);
            g.restarts.fetch_add(1);
        } else if (state == kAudioPlaying) {
            Refill(g);
        }
        if (pause && state == kAudioPlaying) HostAudio().SourcePause(g.source);
        if (resume && state == kAudioPaused) HostAudio().SourcePlay(g.source);
        // Stretches a short pass to 16 ms: one that took 5000 of Timing_Time's units sleeps 16 - 5
        // = 11, and one that took longer than 16 ms does not sleep.
        const int64_t wait = 16 - static_cast<int64_t>((Timing_Time() - begin) * 0.001);
        if (wait > 0) Thread::Sleep(static_cast<int32_t>(wait));
    }
    HostAudio().SourceStop(g.source);
    for (int32_t k = 0; k < g.layers; ++k)
        if (g.channels[k].state != 0) CloseLayer(g, g.channels[k]);
    return 0;
}

void FreeChannels(CAudioSyncGroup& g) {
    // Runs over the capacity, not the count, and leaves it at 0. A second call then finds nothing
    // to free, as when SyncGroup_Destroy follows a failed thread start.
    for (int32_t k = 0; k < g.capacity; ++k) CloseDecoder(g.channels[k]);
    delete[] g.channels;
    g.channels = nullptr;
    g.capacity = 0;
    g.count = 0;
}

// Builds the layers and, with an output device, the group's source, its two buffers and its
// thread.
void Start(CAudioSyncGroup& g, int32_t capacity) {
    g.capacity = capacity;
    g.channels = new SOggChannel[static_cast<size_t>(capacity)];
    g.snapshot = new uint8_t[static_cast<size_t>(capacity)]();
    g.mix = static_cast<int16_t*>(std::calloc(2, kOggBufferBytes));
    g.decoded = static_cast<uint8_t*>(std::malloc(kOggBufferBytes));
    g.lock = new Mutex("OggMutex");
    // Without a device the layers and the lock still exist, so sounds can be added and requests
    // made; started stays false and no thread reads them.
    if (!SoundHardware_Present()) return;
    HostAudio().GenSources(1, &g.source);
    HostAudio().Sourcef(g.source, kAudioGain, 0.0f);
    HostAudio().GenBuffers(2, g.buffers);
    g.half = 0;
    g.thread = new Thread();
    if (!g.thread->Start(SyncGroup_Proc, &g)) {
        g_pRunnerLog->Output("Error %d creating ogg thread\n", g.thread->GetLastError());
        FreeChannels(g);
        return;
    }
    g.started = true;
}

// Runs fn on the group with its lock held; an index that names no group is ignored. fn should be
// short, since the mixing thread waits on the same lock.
template <class Fn>
void Request(int32_t group, Fn fn) {
    CAudioSyncGroup* g = GroupAt(group);
    if (g == nullptr) return;
    g->lock->Lock();
    fn(*g);
    g->lock->Unlock();
}

}  // namespace

int32_t Audio_CreateSyncGroup(bool loop) {
    if (!Audio_NewSystem()) return -1;
    CAudioSyncGroup* g = new CAudioSyncGroup();
    g->loop = loop;
    size_t slot = 0;
    while (slot < s_groups.size() && s_groups[slot] != nullptr) ++slot;
    // The first empty slot is taken, so the index of a destroyed group is used again. The list
    // grows by 8: with eight groups alive, the ninth gets index 8 and the list 16 slots.
    if (slot == s_groups.size()) s_groups.resize(s_groups.size() + 8, nullptr);
    s_groups[slot] = g;
    g->index = static_cast<int32_t>(slot);
    Start(*g, COggAudio_ChannelsPerThread());
    Audio_CheckError("Audio_CreateSyncGroup");
    return g->index;
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    if (!Audio_NewSystem()) return -1;
    CAudioSyncGroup* g = GroupAt(group);
    if (g == nullptr) return -1;
    CAudioAsset* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        g_pRunnerLog->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->Streaming()) {
        g_pRunnerLog->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        const char* name = Audio_SoundNameAt(soundId);
        g_pRunnerLog->Output("%s: Audio Group %d is not loaded\n", name != nullptr ? name : "<undefined>", sound->group);
        return -1;
    }
    if (sound->streamed && sound->resolvedPath.empty()) Audio_ResolveStreamPath(sound);
    const int32_t k = g->count;
    if (k >= g->capacity) {
        g_pRunnerLog->Output("Too many sounds added to sync group, not adding this one.\n");
        return g->capacity;
    }
    SOggChannel& ch = g->channels[k];
    g->lock->Lock();
    ch.command = OGG_CMD_START;
    ch.pendingSound = sound;
    ch.active.store(true);
    ch.finishedBuffers.store(0);
    // Raised in the same locked section that sets the sound, so the thread does not count a layer
    // without one. The layer is heard only from the next start on, since the thread opens layers
    // in Prime alone.
    g->count = k + 1;
    g->lock->Unlock();
    return k;
}

void SyncGroup_RequestStart(int32_t group) {
    Request(group, [](CAudioSyncGroup& g) {
        if (g.count < 1) return;
        SoundHardware_Wake();
        g.requestStart = true;
        g.playing = true;
    });
}

void SyncGroup_RequestStop(int32_t group) {
    Request(group, [](CAudioSyncGroup& g) {
        g.requestStop = true;
        g.playing = false;
    });
}

void SyncGroup_RequestPause(int32_t group) {
    Request(group, [](CAudioSyncGroup& g) { g.requestPause = true; });
}

void SyncGroup_RequestResume(int32_t group) {
    SoundHardware_Wake();
    Request(group, [](CAudioSyncGroup& g) { g.requestResume = true; });
}

bool SyncGroup_AnySourcePlaying() {
    for (const CAudioSyncGroup* g : s_groups) {
        if (g == nullptr || g->source == 0) continue;
        int32_t state = kAudioInitial;
        HostAudio().GetSourcei(g->source, kAudioSourceState, &state);
        if (state == kAudioPlaying) return true;
    }
    return false;
}

bool Audio_SyncGroupIsPlaying(int32_t group) {
    if (!Audio_NewSystem()) return false;
    bool playing = false;
    Request(group, [&](CAudioSyncGroup& g) { playing = g.playing; });
    return playing;
}

double Audio_SyncGroupTrackPos(int32_t group) {
    CAudioSyncGroup* g = GroupAt(group);
    if (g == nullptr) return -1.0;
    int32_t rate = 44100;
    g->lock->Lock();
    CAudioAsset* first = g->count > 0 ? g->channels[0].pendingSound : nullptr;
    g->lock->Unlock();
    if (first != nullptr) {
        if (first->sampleRate <= 0) COggAudio_ReadInfo(first);
        rate = first->sampleRate;
    }
    if (rate <= 0) return 0.0;
    int32_t offset = 0;
    if (g->source != 0) HostAudio().GetSourcei(g->source, kAudioSampleOffset, &offset);
    // played counts whole blocks that have left the queue, offset the samples since then. In
    // stereo at 44100, three blocks and 4410 samples make (49152 + 4410) / 44100, about 1.21
    // seconds. The value goes on growing across loops.
    return static_cast<double>(offset + g->played.load()) / rate;
}

void SyncGroup_Destroy(int32_t group) {
    CAudioSyncGroup* g = GroupAt(group);
    if (g == nullptr) return;
    if (g->started) {
        g->lock->Lock();
        g->quit = true;
        g->lock->Unlock();
        // The steps below free what the thread uses, so it has to have ended; a group whose thread
        // did not start skips the wait.
        g->thread->WaitForExit();
    }
    g->Take([](const char* text) { g_pRunnerLog->Output("%s", text); });
    FreeChannels(*g);
    delete[] g->snapshot;
    // The source goes before the buffers, because OpenAL refuses to delete a buffer that is still
    // attached to a source.
    if (g->source != 0) HostAudio().DeleteSources(1, &g->source);
    if (g->buffers[0] != 0) HostAudio().DeleteBuffers(2, g->buffers);
    std::free(g->mix);
    std::free(g->decoded);
    delete g->thread;
    delete g->lock;
    delete g;
    s_groups[static_cast<size_t>(group)] = nullptr;
}

void SyncGroup_DestroyAll() {
    for (size_t i = 0; i < s_groups.size(); ++i) SyncGroup_Destroy(static_cast<int32_t>(i));
    s_groups.clear();
}

bool SyncGroup_Debug(int32_t group, SyncGroupDebug& out) {
    CAudioSyncGroup* g = GroupAt(group);
    if (g == nullptr) return false;
    g->lock->Lock();
    out.layers = g->count;
    out.sounds.assign(static_cast<size_t>(g->count), nullptr);
    for (int32_t k = 0; k < g->count; ++k) out.sounds[static_cast<size_t>(k)] = g->channels[k].pendingSound;
    g->lock->Unlock();
    out.restarts = g->restarts.load();
    out.source = g->source;
    out.mixPosition = g->mixPosition.load();
    return true;
}

bool SyncGroup_CloseLayersOfAudioGroup(int32_t audioGroup) {
    bool open = false;
    for (CAudioSyncGroup* g : s_groups) {
        if (g == nullptr || !g->started) continue;
        g->lock->Lock();
        for (int32_t k = 0; k < g->count; ++k) {
            const SOggChannel& ch = g->channels[k];
            if (ch.pendingSound == nullptr || ch.pendingSound->group != audioGroup) continue;
            if (ch.active.load()) {
                // This is only a request: the thread closes the layers on a later pass, so the
                // caller has to ask again until the answer is false.
                g->closeAudioGroup = audioGroup;
                open = true;
            }
        }
        g->lock->Unlock();
    }
    return open;
}

bool SyncGroup_NamesSound(const CAudioAsset* sound) {
    for (CAudioSyncGroup* g : s_groups) {
        if (g == nullptr || !g->started) continue;
        bool named = false;
        g->lock->Lock();
        // Asks pendingSound, which stays when the thread drops its own sound pointer on a close,
        // so the record remains named until the group goes.
        for (int32_t k = 0; k < g->count && !named; ++k)
            named = g->channels[k].pendingSound == sound;
        g->lock->Unlock();
        if (named) return true;
    }
    return false;
}

void SyncGroup_MixOffline(const std::vector<SyncGroupLayerImage>& images, int32_t blocks, bool loop,
                          std::vector<int16_t>& out) {
    out.clear();
    const int32_t n = static_cast<int32_t>(images.size());
    // Sized once, because the channels keep pointers to its elements.
    std::vector<CAudioAsset> sounds(images.size());
    CAudioSyncGroup g;
    g.loop = loop;
    g.lock = new Mutex("OggMutex");
    g.capacity = n;
    g.channels = new SOggChannel[static_cast<size_t>(n)];
    g.mix = static_cast<int16_t*>(std::calloc(2, kOggBufferBytes));
    g.decoded = static_cast<uint8_t*>(std::malloc(kOggBufferBytes));
    for (int32_t k = 0; k < n; ++k) {
        sounds[static_cast<size_t>(k)].compressed = true;
        sounds[static_cast<size_t>(k)].oggData = images[static_cast<size_t>(k)].data;
        sounds[static_cast<size_t>(k)].oggLength = static_cast<int64_t>(images[static_cast<size_t>(k)].size);
        g.channels[k].sound = &sounds[static_cast<size_t>(k)];
    }
    g.layers = n;
    for (int32_t k = 0; k < n; ++k) OpenLayer(g, g.channels[k]);
    // With no layer opened, block stays 0 and out stays empty; otherwise three blocks give 3 *
    // 32768 = 98304 samples.
    for (int32_t b = 0; b < blocks && g.block > 0; ++b) {
        g.half = b & 1;
        int16_t* half = g.mix + g.half * kHalfSamples;
        // OpenLayer has already mixed block 0 into half 0, and clearing it here would lose it.
        if (b > 0) {
            std::memset(half, 0, kOggBufferBytes);
            MixAll(g);
        }
        out.insert(out.end(), half, half + kHalfSamples);
        g.mixPosition.fetch_add(g.block);
    }
    FreeChannels(g);
    std::free(g.mix);
    std::free(g.decoded);
    delete g.lock;
    g.lock = nullptr;
    // The messages of the decoders stay unread: nothing here has a console.
}
