/*
 * Plays sounds on a fixed pool of sources through a table of reusable voices, each tied to one
 * source index. A play call checks the sound, obtains a voice (reused, newly added or stolen),
 * writes the source's properties and then starts it by one of three routes: queue, stream or plain
 * buffer. Functions that accept either kind of id compare it with kAudioVoiceBase to tell one
 * voice from a sound and its voices. Soft stops and timed fades only record state, which
 * Audio_TickVoices carries forward on each call. The pool has to be made before voices can reach a
 * source.
 */
#include "audio/Audio_Voice.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_EmitterState.h"
#include "audio/Audio_VoiceKinds.h"
#include "audio/Sound_Hardware.h"
#include "foundation/Console.h"
#include "host/Host_Audio.h"

#include <cmath>
#include <vector>

int32_t g_AudioDefaultListenerMask = 1;

namespace {

// Indexed by CAudioVoice::source; the entries are AL source names.
std::vector<uint32_t> s_sources;
// Caps the size of s_voices, not the number of voices that are active.
int32_t s_voiceLimit = 0;
// Owns the voices. They stay in the table when freed and are deleted together, so a pointer lasts
// until DeleteVoices.
std::vector<CAudioVoice*> s_voices;
int32_t s_nextVoiceId = kAudioVoiceBase + 1;

// Gives 0 for a null voice or an index outside the pool, which callers treat as having no source.
uint32_t SourceOf(const CAudioVoice* v) {
    if (v == nullptr || v->source < 0 || v->source >= static_cast<int32_t>(s_sources.size())) return 0;
    return s_sources[static_cast<size_t>(v->source)];
}

// A voice without a source reads as initial, the same as one that has not been played, so
// AllocVoice may reuse it.
int32_t SourceState(const CAudioVoice* v) {
    const uint32_t src = SourceOf(v);
    if (src == 0) return kAudioInitial;
    int32_t state = kAudioInitial;
    HostAudio().GetSourcei(src, kAudioSourceState, &state);
    return state;
}

bool IsVoiceId(int32_t id) { return id >= kAudioVoiceBase; }

}  // namespace

namespace {

float Clamp01(float g) { return g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g); }

const char* SoundName(int32_t soundId) {
    const char* name = Audio_SoundNameAt(soundId);
    return name != nullptr ? name : "<undefined>";
}

void DeleteVoices() {
    for (CAudioVoice* v : s_voices) delete v;
    s_voices.clear();
}

void DeleteSources() {
    // Buffers are detached before the sources go, and the zero limit below keeps AllocVoice from
    // adding voices while there is no pool.
    for (uint32_t src : s_sources) HostAudio().Sourcei(src, kAudioBuffer, 0);
    if (!s_sources.empty()) HostAudio().DeleteSources(static_cast<int32_t>(s_sources.size()), s_sources.data());
    s_sources.clear();
    s_voiceLimit = 0;
}

int32_t QueuedBuffers(const CAudioVoice* v) {
    const uint32_t src = SourceOf(v);
    int32_t queued = 0;
    if (src != 0) HostAudio().GetSourcei(src, kAudioBuffersQueued, &queued);
    return queued;
}

// Takes the first reusable voice in table order, and adds a new one only when none is found. Null
// means that audio is disabled or the table is full; NewVoice then tries to steal.
CAudioVoice* AllocVoice(CAudioAsset* sound, int32_t soundId) {
    if (Audio_Disabled()) return nullptr;
    // A play queue keeps the voice its buffers are queued on.
    if (sound->playQueue)
        if (CAudioVoice* v = Audio_FindVoiceOfSound(soundId)) return v;
    const bool streaming = sound->Streaming();
    for (CAudioVoice* v : s_voices) {
        // A queue's voice holding buffers (played or not yet) is not handed out.
        if (Audio_IsQueueId(v->soundId) && QueuedBuffers(v) > 0) continue;
        if (!v->active) return v;
        if (!v->streamed) {
            // A finished sound leaves its voice active, so this is where it is noticed and freed
            // for reuse. A playing or paused source is passed over.
            const int32_t state = SourceState(v);
            if (state == kAudioStopped || state == kAudioInitial) {
                Audio_FreeVoice(v);
                return v;
            }
        } else if (v->stopped && v->stopping == 0 && streaming) {
            if (v->emitter != nullptr) g_AudioVoiceKinds.removeFromEmitter(v->emitter, v);
            return v;
        }
    }
    if (static_cast<int32_t>(s_voices.size()) < s_voiceLimit) {
        CAudioVoice* v = new CAudioVoice();
        // The index is taken before the push, so the first voice gets source 0, the second source
        // 1, and no two voices share one.
        v->source = static_cast<int32_t>(s_voices.size());
        v->listenerMask = g_AudioDefaultListenerMask;
        s_voices.push_back(v);
        return v;
    }
    return nullptr;
}

// The voice to steal for a new sound of a priority: the lowest priority strictly below it (a
// stopping voice counts as the lowest of all), the earliest on equal priorities; a sound that
// does not stream never takes a streaming voice's source.
CAudioVoice* StealVoice(CAudioAsset* sound, float priority) {
    const bool streaming = sound->Streaming();
    CAudioVoice* best = nullptr;
    // Starting from the new sound's own priority with a strict comparison protects equals: a sound
    // of priority 5 facing voices of 5, 3 and 3 takes the first 3, and facing only 5s takes none.
    float bestPriority = priority;
    for (CAudioVoice* v : s_voices) {
        if (v->streamed && !streaming) continue;
        const float p = v->stopping != 0 ? kAudioStoppingPriority : v->priority;
        if (p < bestPriority) {
            best = v;
            bestPriority = p;
        }
    }
    if (best == nullptr) return nullptr;
    Audio_StopVoice(best, true);
    // The hard stop of a streaming voice returns before Audio_FreeVoice, so an emitter link may
    // still be set here.
    if (best->emitter != nullptr) g_AudioVoiceKinds.removeFromEmitter(best->emitter, best);
    return best;
}

// Writes a voice's gain to its source and remembers it.
void WriteGain(CAudioVoice* v, uint32_t src, float gain) {
    HostAudio().Sourcef(src, kAudioGain, gain);
    v->sourceGain = gain;
}

// Clears what an earlier sound left on the voice. The active, streamed and stopped flags are not
// touched here; StartVoice sets them once the sound has started.
CAudioVoice* NewVoice(CAudioAsset* sound, int32_t soundId, int32_t loop, double priority) {
    CAudioVoice* v = AllocVoice(sound, soundId);
    if (v == nullptr) v = StealVoice(sound, static_cast<float>(priority));
    if (v == nullptr) return nullptr;
    // A fresh id for each play means that an id returned for an earlier sound no longer finds this
    // voice.
    v->id = s_nextVoiceId++;
    v->soundId = soundId;
    v->loop = loop > 0;
    v->priority = static_cast<float>(priority);
    v->gain = 1.0f;
    v->gainStep = 0.0f;
    v->fadeFrames = 0;
    v->pitch = 1.0f;
    v->stopping = 0;
    v->syncGroup = -1;
    v->listenerMask = g_AudioDefaultListenerMask;
    return v;
}

// A sound played without position: at the listener, at the sound's gain and pitch.
void SetUpSimpleSource(CAudioVoice* v, const CAudioAsset* sound) {
    const uint32_t src = SourceOf(v);
    HostAudio().Sourcef(src, kAudioMaxDistance, 100000.0f);
    WriteGain(v, src, sound->gain);
    HostAudio().Sourcef(src, kAudioPitch, sound->pitch);
    // Relative to the listener, a zero position stays at the listener wherever it moves. A reused
    // source may still hold the position and velocity of an earlier sound, so both are written
    // again.
    HostAudio().Sourcei(src, kAudioSourceRelative, kAudioTrue);
    HostAudio().Source3f(src, kAudioPosition, 0.0f, 0.0f, 0.0f);
    HostAudio().Source3f(src, kAudioVelocity, 0.0f, 0.0f, 0.0f);
}

// Expects the source's properties to be written already, so that the first samples are heard with
// the right gain, pitch and position. The voice's flags change only if one of the routes started
// the sound.
void StartVoice(CAudioAsset* sound, CAudioVoice* v) {
    if (Audio_Disabled()) return;
    SoundHardware_Wake();
    const uint32_t src = SourceOf(v);
    bool started = false;
    // The queue's buffers are already on the source, so nothing is attached here.
    if (sound->playQueue) {
        HostAudio().SourcePlay(src);
        started = true;
    } else if (sound->Streaming()) {
        if (sound->streamed && sound->resolvedPath.empty()) g_AudioVoiceKinds.resolveStreamPath(sound);
        // A negative result means the stream did not start, and the voice is then not marked
        // active.
        started = g_AudioVoiceKinds.playStreamed(v->source, sound, v->loop, sound->startPosition) >= 0;
    } else if (sound->alBuffer > 0) {
        HostAudio().Sourcei(src, kAudioBuffer, sound->alBuffer);
        if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error setting sample buffer\n");
        HostAudio().Sourcei(src, kAudioLooping, v->loop ? kAudioTrue : kAudioFalse);
        // The offset is set before playing, so the sound does not begin at its start and then
        // jump.
        if (sound->startPosition > 0.0f) {
            HostAudio().Sourcef(src, kAudioSecOffset, sound->startPosition);
            Audio_CheckError("set track position offset failed");
        }
        HostAudio().SourcePlay(src);
        started = true;
    }
    if (started) {
        v->stopped = false;
        v->streamed = sound->Streaming();
        v->active = true;
    }
}

// The checks every play function starts with: the sound, and its group loaded. 0 or -1 when
// the sound cannot play (with its log line), 1 to go on.
int32_t CheckPlayable(int32_t soundId, CAudioAsset*& sound, int32_t notLoadedResult) {
    sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        g_pRunnerLog->Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!g_AudioVoiceKinds.groupLoaded(sound->group)) {
        g_pRunnerLog->Output("%s: Audio Group %d is not loaded\n", SoundName(soundId), sound->group);
        // The caller chooses this result: Audio_PlaySimpleSound passes -1, while the positioned
        // and emitter versions pass 0.
        return notLoadedResult;
    }
    return 1;
}

// Calls fn for the voice with this id, or for each voice of this sound. The second form also
// passes inactive and stopping voices, so fn has to check for itself, and it must not add voices
// to the table during the loop.
template <class Fn>
void ForVoicesOf(int32_t id, Fn fn) {
    if (IsVoiceId(id)) {
        if (CAudioVoice* v = Audio_GetVoice(id)) fn(v);
        return;
    }
    for (CAudioVoice* v : s_voices)
        if (v->soundId == id) fn(v);
}

// Pauses or resumes an active voice whose sound exists: a streaming sound through its channel,
// any other only when its source is playing (to pause) or paused (to resume).
void PauseOrResumeVoice(CAudioVoice* v, bool pause) {
    if (Audio_Disabled() || v == nullptr || !v->active) return;
    CAudioAsset* sound = Audio_GetSound(v->soundId);
    if (sound == nullptr) return;
    if (!pause) SoundHardware_Wake();
    if (sound->Streaming()) {
        if (pause)
            g_AudioVoiceKinds.pauseStreamed(v->source);
        else
            g_AudioVoiceKinds.resumeStreamed(v->source);
        return;
    }
    // Playing a source that is stopped would start it again from the beginning, so a resume goes
    // ahead only from the paused state.
    if (SourceState(v) != (pause ? kAudioPlaying : kAudioPaused)) return;
    if (pause)
        HostAudio().SourcePause(SourceOf(v));
    else
        HostAudio().SourcePlay(SourceOf(v));
    const int32_t err = HostAudio().GetError();
    if (err != kAudioNoError)
        g_pRunnerLog->Output(pause ? "Error pausing sound %d error code %d\n" : "Error resuming sound %d error code %d\n",
                             v->soundId, err);
}

bool VoicePaused(const CAudioVoice* v) {
    if (!v->active) return false;
    // A pause that the channel still has pending already counts, before the source's own state
    // shows it.
    if (v->streamed && g_AudioVoiceKinds.streamPausePending(v->source)) return true;
    return SourceState(v) == kAudioPaused;
}

}  // namespace

// Voices already in the table keep their ids, so call this while the table is empty; otherwise an
// id could be given out twice.
void Audio_ResetVoiceIds() {
    s_nextVoiceId = kAudioVoiceBase + 1;
    g_AudioDefaultListenerMask = 1;
}

bool Audio_MakeSources(int32_t n) {
    // One source is left without a voice: a pool of 32 allows 31 voices, on sources 0 to 30.
    // Audio_SetVoiceLimit can change this afterwards.
    s_voiceLimit = n - 1;
    s_sources.assign(static_cast<size_t>(n), 0);
    bool made = false;
    if (SoundHardware_Present()) {
        // Discards an error left by earlier calls, so that the check below speaks only for
        // GenSources.
        HostAudio().GetError();
        HostAudio().GenSources(n, s_sources.data());
        made = HostAudio().GetError() == kAudioNoError;
    }
    if (!made) {
        g_pRunnerLog->Output("Error creating audio sources %d\n", n);
        s_sources.clear();
        s_voiceLimit = 0;
        return false;
    }
    return true;
}

// The limit is consulted only when AllocVoice would add a voice; those already in the table remain
// available.
void Audio_SetVoiceLimit(int32_t n) { s_voiceLimit = n; }

void Audio_DeleteVoicesAndSources() {
    // Voices hold an index rather than a source name, so once the pool is empty SourceOf gives 0
    // for them until they are deleted too.
    DeleteSources();
    DeleteVoices();
}

int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop) {
    if (!Audio_NewSystem()) return -1;
    CAudioAsset* sound = nullptr;
    if (int32_t r = CheckPlayable(soundId, sound, -1); r != 1) return r;
    // A queue keeps a single voice, so playing it again while its source is running is refused
    // instead of restarting it.
    if (sound->playQueue) {
        const CAudioVoice* q = Audio_FindVoiceOfSound(soundId);
        if (q != nullptr && q->active && SourceState(q) == kAudioPlaying) return -1;
    }
    CAudioVoice* v = NewVoice(sound, soundId, loop, priority);
    if (v == nullptr) return -1;
    if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error before playing sample %d\n", soundId);
    SetUpSimpleSource(v, sound);
    StartVoice(sound, v);
    if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error playing simple sound %d\n", soundId);
    return v->id;
}

// The voice is not marked as active here. What keeps AllocVoice from handing it to another sound
// is the count of buffers queued on its source.
CAudioVoice* Audio_NewQueueVoice(int32_t queueId) {
    CAudioAsset* queue = Audio_GetSound(queueId);
    if (queue == nullptr) return nullptr;
    CAudioVoice* v = NewVoice(queue, queueId, 0, 10.0);
    if (v != nullptr && SourceOf(v) != 0) SetUpSimpleSource(v, queue);
    return v;
}

int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double reference, double maximum,
                          double factor, int32_t loop, double priority) {
    if (!Audio_NewSystem()) return -1;
    CAudioAsset* sound = nullptr;
    if (int32_t r = CheckPlayable(soundId, sound, 0); r != 1) return r;
    CAudioVoice* v = NewVoice(sound, soundId, loop, priority);
    if (v == nullptr) return -1;
    if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error prior to playing sample\n");
    const uint32_t src = SourceOf(v);
    // The position is in world space here, unlike the listener-relative setup of a simple sound.
    // Velocity is zero because the caller gives none.
    HostAudio().Sourcei(src, kAudioSourceRelative, kAudioFalse);
    WriteGain(v, src, sound->gain);
    HostAudio().Sourcef(src, kAudioPitch, sound->pitch);
    if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error setting sample buffer\n");
    HostAudio().Sourcef(src, kAudioMaxDistance, static_cast<float>(maximum));
    if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error playing sample\n");
    HostAudio().Sourcef(src, kAudioReferenceDistance, static_cast<float>(reference));
    HostAudio().Sourcef(src, kAudioRolloffFactor, static_cast<float>(factor));
    HostAudio().Source3f(src, kAudioPosition, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    HostAudio().Source3f(src, kAudioVelocity, 0.0f, 0.0f, 0.0f);
    if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error updating sample position\n");
    StartVoice(sound, v);
    return v->id;
}

int32_t Audio_PlaySound(int32_t emitterId, int32_t soundId, int32_t loop, double priority) {
    if (!Audio_NewSystem()) return -1;
    if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error prior to playing sample 2 %d\n", soundId);
    // The emitter is checked before a voice is requested, so a bad or inactive one cannot cause
    // another sound to be stolen.
    CAudioEmitter* e = g_AudioVoiceKinds.emitterAt(emitterId);
    if (e == nullptr) return -1;
    if (!e->active) {
        g_pRunnerLog->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
        return -1;
    }
    CAudioAsset* sound = nullptr;
    if (int32_t r = CheckPlayable(soundId, sound, 0); r != 1) return r;
    CAudioVoice* v = NewVoice(sound, soundId, loop, priority);
    if (v == nullptr) return -1;
    // The link is made before the start, so later gain updates include the emitter's gain.
    g_AudioVoiceKinds.addToEmitter(e, v);
    if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error prior to playing sample %d\n", soundId);
    const uint32_t src = SourceOf(v);
    HostAudio().Sourcei(src, kAudioSourceRelative, kAudioFalse);
    HostAudio().Sourcef(src, kAudioMaxDistance, e->maximum);
    // Sound 0.5 on an emitter of 0.8 starts at 0.4. The voice's own gain is 1 at this point, so
    // Audio_ApplyVoiceGain arrives at the same product.
    WriteGain(v, src, sound->gain * e->gain);
    HostAudio().Sourcef(src, kAudioPitch, e->pitch * sound->pitch);
    HostAudio().Sourcef(src, kAudioReferenceDistance, e->reference);
    HostAudio().Sourcef(src, kAudioRolloffFactor, e->factor);
    HostAudio().Source3f(src, kAudioPosition, e->x, e->y, e->z);
    HostAudio().Source3f(src, kAudioVelocity, e->vx, e->vy, e->vz);
    StartVoice(sound, v);
    if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error playing sample %d\n", soundId);
    return v->id;
}

// Makes the voice reusable without removing it from the table or giving up its source. Its id and
// soundId stay as they were, so lookups have to test active where that matters.
void Audio_FreeVoice(CAudioVoice* v) {
    if (v == nullptr) return;
    v->active = false;
    v->stopping = 0;
    v->stopped = false;
    if (v->emitter != nullptr) g_AudioVoiceKinds.removeFromEmitter(v->emitter, v);
    // The queue is drained before the next step detaches the buffers from the source, and soundId
    // must still name the queue here.
    if (Audio_IsQueueId(v->soundId)) g_AudioVoiceKinds.drainQueue(v, v->soundId, true);
    if (const uint32_t src = SourceOf(v)) HostAudio().Sourcei(src, kAudioBuffer, 0);
}

// A soft stop silences the voice at once but leaves its source running; Audio_TickVoices follows
// with the hard stop. A hard stop acts on the source or channel immediately.
void Audio_StopVoice(CAudioVoice* v, bool hard) {
    if (Audio_Disabled() || v == nullptr) return;
    // A queue's voice may hold buffers without ever having been started, so it can be stopped even
    // when inactive.
    if (!v->active && !Audio_IsQueueId(v->soundId)) return;
    const uint32_t src = SourceOf(v);
    if (!hard) {
        // Repeating a soft stop changes nothing, so the count that Audio_TickVoices advances is
        // not set back.
        if (v->stopping == 0) {
            v->stopping = 1;
            v->gain = 0.0f;
            v->priority = kAudioStoppingPriority;
            if (src != 0) WriteGain(v, src, 0.0f);
        }
        return;
    }
    v->stopped = true;
    // A streaming voice is handed to its channel and not freed here. The stopped flag set above is
    // what later lets AllocVoice reuse it.
    if (v->streamed) {
        g_AudioVoiceKinds.stopStreamed(v->source);
        return;
    }
    HostAudio().SourceStop(src);
    const int32_t err = HostAudio().GetError();
    if (err != kAudioNoError) g_pRunnerLog->Output("Error stopping sound %d error code %d\n", v->soundId, err);
    Audio_FreeVoice(v);
}

// Stops softly in both forms. A voice id that is unknown or already stopping gives null, which
// Audio_StopVoice ignores.
void Audio_StopSound(int32_t id) {
    if (!Audio_NewSystem()) return;
    if (IsVoiceId(id)) {
        Audio_StopVoice(Audio_GetVoice(id), false);
        return;
    }
    for (CAudioVoice* v : s_voices)
        if (v->soundId == id && !v->stopped) Audio_StopVoice(v, false);
}

void Audio_StopAll(bool hard) {
    if (Audio_Disabled()) return;
    // Stopping frees voices but does not remove them from the table, so the loop stays valid.
    for (CAudioVoice* v : s_voices) Audio_StopVoice(v, hard);
}

void Audio_PauseVoice(CAudioVoice* v) { PauseOrResumeVoice(v, true); }
void Audio_ResumeVoice(CAudioVoice* v) { PauseOrResumeVoice(v, false); }

void Audio_PauseSound(int32_t id) {
    if (!Audio_NewSystem()) return;
    ForVoicesOf(id, [](CAudioVoice* v) { Audio_PauseVoice(v); });
}

void Audio_ResumeSound(int32_t id) {
    if (!Audio_NewSystem()) return;
    ForVoicesOf(id, [](CAudioVoice* v) { Audio_ResumeVoice(v); });
}

void Audio_PauseAll() {
    if (!Audio_NewSystem()) return;
    for (CAudioVoice* v : s_voices) PauseOrResumeVoice(v, true);
}

void Audio_ResumeAll() {
    if (!Audio_NewSystem()) return;
    for (CAudioVoice* v : s_voices) PauseOrResumeVoice(v, false);
}

// A streaming sound is live for as long as its voice is active, whatever state its source is in.
bool Audio_VoiceIsLive(const CAudioVoice* v) {
    if (v == nullptr || !v->active) return false;
    CAudioAsset* sound = Audio_GetSound(v->soundId);
    if (sound == nullptr) return false;
    if (sound->Streaming()) return true;
    const int32_t state = SourceState(v);
    return state == kAudioPlaying || state == kAudioPaused;
}

// A paused voice also counts as playing, because Audio_VoiceIsLive accepts both states.
bool Audio_IsPlaying(int32_t id) {
    if (!Audio_NewSystem()) return false;
    if (IsVoiceId(id)) return Audio_VoiceIsLive(Audio_GetVoice(id));
    for (CAudioVoice* v : s_voices)
        if (v->soundId == id && Audio_VoiceIsLive(v)) return true;
    return false;
}

bool Audio_IsPaused(int32_t id) {
    if (!Audio_NewSystem()) return false;
    if (IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        return v != nullptr && VoicePaused(v);
    }
    for (CAudioVoice* v : s_voices)
        if (v->soundId == id && VoicePaused(v)) return true;
    return false;
}

// A voice id exists while its voice is live. A sound id is looked up only in g_AudioAssets, not in
// the queue or buffer sound tables that Audio_TickVoices also walks.
bool Audio_Exists(int32_t id) {
    if (Audio_Disabled()) return false;
    if (IsVoiceId(id)) return Audio_VoiceIsLive(Audio_GetVoice(id));
    return id >= 0 && id < static_cast<int32_t>(g_AudioAssets.size()) && g_AudioAssets[static_cast<size_t>(id)] != nullptr;
}

// Gives 1 for a streamed asset, 0 for another and -1 when there is no sound or audio is disabled.
// It reads the asset's own flag and not Streaming().
int32_t Audio_GetType(int32_t id) {
    if (Audio_Disabled()) return -1;
    CAudioAsset* sound = Audio_GetSound(id);
    if (sound == nullptr) return -1;
    return sound->streamed ? 1 : 0;
}

const char* Audio_GetName(int32_t id) {
    if (!Audio_NewSystem()) return "<undefined>";
    if (IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        // A voice that is not found becomes -1, which fails the range check below and ends in the
        // undefined name.
        id = v != nullptr ? v->soundId : -1;
    }
    if (id >= 0 && id < static_cast<int32_t>(g_AudioAssets.size()) && g_AudioAssets[static_cast<size_t>(id)] != nullptr)
        return g_AudioAssetNames[static_cast<size_t>(id)].c_str();
    return "<undefined>";
}

// Voice 0.5, sound 0.8 and emitter 0.5 give 0.2. A missing sound counts as 1, and a NaN in
// sourceGain differs from any value, so the first write always goes through.
void Audio_ApplyVoiceGain(CAudioVoice* v) {
    const uint32_t src = SourceOf(v);
    if (src == 0) return;
    CAudioAsset* sound = Audio_GetSound(v->soundId);
    float g = v->gain * (sound != nullptr ? sound->gain : 1.0f);
    if (v->emitter != nullptr) g *= v->emitter->gain;
    if (g != v->sourceGain) WriteGain(v, src, g);
}

// With a time above zero the change is spread over ticks; otherwise it takes effect now and ends a
// running fade. Setting the present gain again with no fade running does nothing.
void Audio_SetSoundGain(int32_t id, float gain, double milliseconds) {
    if (!Audio_NewSystem()) return;
    const bool timed = milliseconds > 0.0;
    if (IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        if (v == nullptr) return;
        if (timed) {
            const int32_t frames = Audio_FadeFrames(milliseconds);
            // The step starts from the current gain, so a new fade takes over smoothly from one in
            // progress. The division needs Audio_FadeFrames to give at least 1.
            v->gainStep = (gain - v->gain) / static_cast<float>(frames);
            v->fadeFrames = frames;
        } else if (gain != v->gain || v->fadeFrames > 0) {
            v->gain = gain;
            v->fadeFrames = 0;
            Audio_ApplyVoiceGain(v);
        }
        return;
    }
    CAudioAsset* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    if (timed) {
        const int32_t frames = Audio_FadeFrames(milliseconds);
        // No source is written here. The voices pick up the moving sound gain through
        // Audio_ApplyVoiceGain on each tick.
        sound->gainStep = (gain - sound->gain) / static_cast<float>(frames);
        sound->fadeFrames = frames;
    } else if (gain != sound->gain || sound->fadeFrames > 0) {
        sound->gain = gain;
        sound->fadeFrames = 0;
        // Stopping voices are skipped, since writing their gain would make a silenced voice
        // audible again.
        for (CAudioVoice* v : s_voices)
            if (v->active && v->stopping == 0 && v->soundId == id) Audio_ApplyVoiceGain(v);
    }
}

// During a fade this is the gain reached so far, not the target. For a voice it leaves out the
// sound's and emitter's factors.
double Audio_GetSoundGain(int32_t id) {
    if (!Audio_NewSystem()) return 0.0;
    if (IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        return v != nullptr ? v->gain : 0.0;
    }
    CAudioAsset* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain : 0.0;
}

void Audio_SetSoundPitch(int32_t id, float pitch) {
    if (!Audio_NewSystem()) return;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends at the
    // lower bound.
    if (!(pitch >= 0.0039f)) pitch = 0.0039f;
    if (pitch > 256.0f) pitch = 256.0f;
    if (IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        if (v == nullptr) return;
        v->pitch = pitch;
        if (const uint32_t src = SourceOf(v)) HostAudio().Sourcef(src, kAudioPitch, pitch);
        return;
    }
    CAudioAsset* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    sound->pitch = pitch;
    for (CAudioVoice* v : s_voices) {
        if (!v->active || v->stopping != 0 || v->soundId != id) continue;
        // A sound pitch of 1.5 on an emitter of 2 reaches the source as 3; without an emitter it
        // stays 1.5.
        if (const uint32_t src = SourceOf(v))
            HostAudio().Sourcef(src, kAudioPitch, pitch * (v->emitter != nullptr ? v->emitter->pitch : 1.0f));
    }
}

double Audio_GetSoundPitch(int32_t id) {
    if (!Audio_NewSystem()) return 1.0;
    if (IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        return v != nullptr ? v->pitch : 1.0;
    }
    CAudioAsset* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->pitch : 1.0;
}

double Audio_GetSoundLength(int32_t id) {
    if (!Audio_NewSystem()) return -1.0;
    if (IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        if (v == nullptr) return -1.0;
        id = v->soundId;
    }
    CAudioAsset* sound = Audio_GetSound(id);
    if (sound == nullptr) return -1.0;
    // A negative length means not known yet. Once found, by either route below, it is kept on the
    // sound.
    if (sound->length >= 0.0f) return sound->length;
    if (sound->Streaming()) {
        if (!g_AudioVoiceKinds.readStreamInfo(sound)) return -1.0;
        return sound->length;
    }
    if (sound->alBuffer <= 0) return -1.0;
    HostAudio().GetError();
    const uint32_t buffer = static_cast<uint32_t>(sound->alBuffer);
    int32_t size = 0, bits = 0, channels = 0, frequency = 0;
    HostAudio().GetBufferi(buffer, kAudioSize, &size);
    HostAudio().GetBufferi(buffer, kAudioBits, &bits);
    HostAudio().GetBufferi(buffer, kAudioChannels, &channels);
    HostAudio().GetBufferi(buffer, kAudioFrequency, &frequency);
    // These tests also guard the division below: fewer than 8 bits would make bits / 8 zero.
    if (HostAudio().GetError() != kAudioNoError || channels <= 0 || bits < 8 || frequency <= 0) return -1.0;
    // Bytes become frames and then seconds: 176400 bytes in 2 channels of 16 bits are 176400 / 2 /
    // 2 = 44100 frames, which last 1 second at 44100 Hz.
    sound->length = static_cast<float>((static_cast<double>(size) / channels / (bits / 8)) / frequency);
    return sound->length;
}

// On a voice this moves what is playing. On a sound it sets where later plays begin and leaves
// running voices alone.
void Audio_SetTrackPos(int32_t id, float seconds) {
    if (!Audio_NewSystem()) return;
    // Negative times and NaN both become 0.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    if (IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        if (v == nullptr) return;
        if (v->streamed) {
            g_AudioVoiceKinds.seekStreamed(v->source, seconds);
        } else if (Audio_VoiceIsLive(v)) {
            HostAudio().Sourcef(SourceOf(v), kAudioSecOffset, seconds);
            Audio_CheckError("Set track position failed");
        }
        return;
    }
    if (Audio_IsQueueId(id)) {
        g_pRunnerLog->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    CAudioAsset* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    const double length = Audio_GetSoundLength(id);
    // The position has to lie strictly inside the sound: 3.0 is ignored for a sound of 3 seconds.
    // An unknown length comes back as -1, so nothing is accepted then.
    if (seconds < length) sound->startPosition = seconds;
}

// A voice or queue id gives the current playing position, while a plain sound id gives the start
// position set for later plays.
double Audio_GetTrackPos(int32_t id) {
    if (!Audio_NewSystem()) return 0.0;
    CAudioVoice* v = nullptr;
    if (IsVoiceId(id)) {
        v = Audio_GetVoice(id);
    } else if (Audio_IsQueueId(id)) {
        for (CAudioVoice* q : s_voices)
            if (q->soundId == id && q->stopping == 0) {
                v = q;
                break;
            }
    } else {
        CAudioAsset* sound = Audio_GetSound(id);
        return sound != nullptr ? sound->startPosition : 0.0;
    }
    if (v == nullptr) return 0.0;
    const uint32_t src = SourceOf(v);
    // A plain buffer is wholly on the source, so the source's own offset is the answer.
    if (!v->streamed) {
        float offset = 0.0f;
        if (src != 0) HostAudio().GetSourcef(src, kAudioSecOffset, &offset);
        return offset;
    }
    if (v->stopped) return 0.0;
    CAudioAsset* sound = Audio_GetSound(v->soundId);
    if (sound == nullptr) return 0.0;
    // The stream's details are read first if its sample rate is unknown, because the position and
    // length steps below work from the sound.
    if (sound->sampleRate <= 0) g_AudioVoiceKinds.readStreamInfo(sound);
    int32_t samples = 0;
    // On a streaming source this offset covers only the buffers now queued, so streamedPosition
    // turns it into a position in the whole sound.
    HostAudio().GetSourcei(src, kAudioSampleOffset, &samples);
    Audio_CheckError("Audio_GetTrackPos");
    double position = 0.0;
    if (!g_AudioVoiceKinds.streamedPosition(v->source, sound, samples, &position)) return 0.0;
    const double length = sound->length;
    // Past a length of 5, a position of 12.5 wraps to 2.5 when looping and is held at 5 otherwise.
    // An unknown, negative length yields 0.
    if (position > length) {
        if (v->loop)
            position = length > 0.0 ? std::fmod(position, length) : 0.0;
        else
            position = length > 0.0 ? length : 0.0;
    }
    return position;
}

// A soft stop makes the id unknown straight away, even though the source has not yet been stopped.
CAudioVoice* Audio_GetVoice(int32_t voiceId) {
    for (CAudioVoice* v : s_voices)
        if (v->active && v->stopping == 0 && v->id == voiceId) return v;
    return nullptr;
}

// Does not ask for an active voice, which is how a queue finds its voice before it has been
// started.
CAudioVoice* Audio_FindVoiceOfSound(int32_t soundId) {
    for (CAudioVoice* v : s_voices)
        if (v->stopping == 0 && v->soundId == soundId) return v;
    return nullptr;
}

CAudioVoice* Audio_VoiceAt(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_voices.size())) return nullptr;
    return s_voices[static_cast<size_t>(index)];
}

int32_t Audio_VoiceCount() { return static_cast<int32_t>(s_voices.size()); }

int32_t Audio_SourceCount() { return static_cast<int32_t>(s_sources.size()); }

uint32_t Audio_SourceName(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_sources.size())) return 0;
    return s_sources[static_cast<size_t>(index)];
}

// Sound fades move before the voices are visited, so the gains written below already use this
// tick's sound gain.
void Audio_TickVoices() {
    for (std::vector<CAudioAsset*>* list : {&g_AudioAssets, &g_AudioBufferSounds, &g_AudioQueues})
        for (CAudioAsset* a : *list) {
            if (a == nullptr || a->fadeFrames <= 0) continue;
            // A fade from 1 to 0 over 4 frames has a step of -0.25 and passes through 0.75, 0.5
            // and 0.25 before reaching 0. Each step is held within 0 to 1.
            a->gain = Clamp01(a->gain + a->gainStep);
            --a->fadeFrames;
        }
    for (CAudioVoice* v : s_voices) {
        if (!v->active) continue;
        if (v->stopping != 0) {
            // A soft stop sets the count to 1. The next tick makes it 2 and stops the voice hard,
            // which frees a plain one; a streaming voice still active on the tick after reaches 3
            // and returns to 0.
            ++v->stopping;
            if (v->stopping == 2)
                Audio_StopVoice(v, true);
            else if (v->stopping > 2)
                v->stopping = 0;
            continue;
        }
        if (v->fadeFrames > 0) {
            v->gain = Clamp01(v->gain + v->gainStep);
            --v->fadeFrames;
        }
        // Runs even without a fade on the voice itself, because the sound's or emitter's gain may
        // have changed since the last tick.
        Audio_ApplyVoiceGain(v);
    }
}
