// What the voice table asks of the kinds of sound it plays besides plain buffers, and of the
// emitters and groups its voices belong to. The voice table calls these through the one table
// below instead of reaching into each kind, so the kinds (which use the voice table) sit above it
// and the voice table knows none of them. Audio_VoiceKindTable.cpp fills it.
#pragma once

#include <cstdint>

struct CAudioAsset;
struct CAudioVoice;
class CAudioEmitter;

struct AudioVoiceKinds {
    // Streamed and compressed sounds: a decoding channel feeds the voice's source (by index in
    // the source pool).
    void (*resolveStreamPath)(CAudioAsset* sound);
    int32_t (*playStreamed)(int32_t source, CAudioAsset* sound, bool loop, float startSeconds);
    void (*stopStreamed)(int32_t source);
    void (*pauseStreamed)(int32_t source);
    void (*resumeStreamed)(int32_t source);
    bool (*streamPausePending)(int32_t source);
    void (*seekStreamed)(int32_t source, float seconds);
    // Reads a streamed sound's rate, channels and length; false when it cannot be opened.
    bool (*readStreamInfo)(CAudioAsset* sound);
    // Where the channel of the source is in its sound, given the samples its source has played
    // of the current buffer; false when the source has no channel.
    bool (*streamedPosition)(int32_t source, const CAudioAsset* sound, int32_t samplesPlayed, double* seconds);

    // Play queues: a queue's voice, freed, gives its buffers back (all of them at shutdown).
    void (*drainQueue)(CAudioVoice* voice, int32_t queueId, bool shutdown);

    // Audio groups: whether the group's sounds are loaded.
    bool (*groupLoaded)(int32_t group);

    // Emitters: the emitter of an id (null when there is none) and its list of voices.
    CAudioEmitter* (*emitterAt)(int32_t id);
    void (*addToEmitter)(CAudioEmitter* emitter, CAudioVoice* voice);
    void (*removeFromEmitter)(CAudioEmitter* emitter, CAudioVoice* voice);
};

extern const AudioVoiceKinds g_AudioVoiceKinds;
