// The current audio system's voice table: the pool of sources, the voices that play sounds
// on them, start, stop, pause and resume, gain and pitch with their fades, track positions and
// the per-frame update. Everything here runs on the main thread.
#pragma once

#include "audio/Audio_Options.h"

#include <cstdint>
#include <limits>

struct CAudioAsset;
class CAudioEmitter;

constexpr float kAudioStoppingPriority = -1000000000.0f;

struct CAudioVoice {
    bool loop = false;
    bool active = false;
    int32_t stopping = 0;   // frames since a soft stop; 0 when not being stopped
    bool streamed = false;  // plays through a streaming channel
    bool stopped = false;   // hard-stopped
    int32_t source = -1;    // index into the source pool
    int32_t id = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int32_t fadeFrames = 0;
    int32_t syncGroup = -1;
    int32_t listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
    // The gain last written to the source (NaN: not known). The per-frame update writes the
    // gain only when it differs, which spares the mixer a property update per voice per frame.
    float sourceGain = std::numeric_limits<float>::quiet_NaN();
};

// The pool of sources and the voices on it (Sound_System.h starts, ticks and ends the whole).
// Voice ids start again from the first.
void Audio_ResetVoiceIds();
// Makes a pool of n sources; false (logged, no pool) when the output cannot give them.
bool Audio_MakeSources(int32_t n);
// How many voices may play at once.
void Audio_SetVoiceLimit(int32_t n);
void Audio_DeleteVoicesAndSources();
// One frame of the sounds' and voices' fades and of soft stops.
void Audio_TickVoices();

// Playing: a voice id, -1 (no voice, refused) or 0 (no such sound).
int32_t Audio_PlaySimpleSound(int32_t sound, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t sound, double x, double y, double z, double reference, double maximum,
                          double factor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, double priority);

// A voice for a play queue (priority 10, set up like a simple sound, not started), or null.
CAudioVoice* Audio_NewQueueVoice(int32_t queueId);

void Audio_StopVoice(CAudioVoice* voice, bool hard);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool hard);
void Audio_PauseVoice(CAudioVoice* voice);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
const char* Audio_GetName(int32_t id);

void Audio_SetSoundGain(int32_t id, float gain, double milliseconds);
double Audio_GetSoundGain(int32_t id);
void Audio_SetSoundPitch(int32_t id, float pitch);
double Audio_GetSoundPitch(int32_t id);
double Audio_GetSoundLength(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
double Audio_GetTrackPos(int32_t id);

// Lookups.
CAudioVoice* Audio_GetVoice(int32_t voiceId);
CAudioVoice* Audio_FindVoiceOfSound(int32_t soundId);
CAudioVoice* Audio_VoiceAt(int32_t index);
int32_t Audio_VoiceCount();
void Audio_FreeVoice(CAudioVoice* voice);
// Active, its sound exists, and streamed or its source playing or paused.
bool Audio_VoiceIsLive(const CAudioVoice* voice);
// The AL name of a pool source (0 outside the pool).
uint32_t Audio_SourceName(int32_t index);
int32_t Audio_SourceCount();
// Writes the voice's gain (voice x sound x emitter) to its source.
void Audio_ApplyVoiceGain(CAudioVoice* voice);

// The default listener mask (1 at start).
extern int32_t g_AudioDefaultListenerMask;
