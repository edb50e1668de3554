// Positional sound: the single listener, the emitters that voices play on, and the falloff
// model. OpenAL computes distances and attenuation; these records keep the values and write
// them to the sources and the listener.
#pragma once

#include "audio/Audio_EmitterState.h"

#include <cstdint>

struct CAudioVoice;

struct CAudioListener {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float lookX = 0, lookY = 0, lookZ = 1;
    float upX = 0, upY = 1, upZ = 0;
    float gain = 1.0f;
};

// The listener (null before Audio_Init).
extern CAudioListener* g_pAudioListener;
void Audio_CreateListener();
void Audio_ResetListener();
void Audio_UpdateListener();
void Audio_SetListenerPosition(int32_t listener, double x, double y, double z);
void Audio_SetListenerVelocity(int32_t listener, double x, double y, double z);
void Audio_SetListenerOrientation(int32_t listener, double lx, double ly, double lz, double ux, double uy, double uz);
int32_t Audio_GetListenerData(int32_t listener);
int32_t Audio_GetListenerInfo(int32_t index);
void Audio_SetMasterGain(int32_t listener, double gain);
double Audio_GetMasterGain(int32_t listener);

void Audio_SetFalloffModel(int32_t model);

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
// The record of an id inside the table (active or not), or null.
CAudioEmitter* Audio_EmitterAt(int32_t id);
void Audio_SetEmitterPosition(int32_t id, double x, double y, double z);
void Audio_SetEmitterVelocity(int32_t id, double x, double y, double z);
void Audio_SetEmitterFalloff(int32_t id, double reference, double maximum, double factor);
void Audio_SetEmitterGain(int32_t id, double gain);
void Audio_SetEmitterPitch(int32_t id, double pitch);
// An emitter's value for the getters: 0 for an invalid id (1 for the pitch).
enum EmitterField { EMITTER_GAIN, EMITTER_PITCH, EMITTER_X, EMITTER_Y, EMITTER_Z, EMITTER_VX, EMITTER_VY, EMITTER_VZ };
double Audio_EmitterGetter(int32_t id, EmitterField field);
// Listener masks of voices (a voice id of an active voice that is not stopping; 1 otherwise)
// and emitters (1 for an invalid id).
int32_t Audio_GetVoiceListenerMask(int32_t voiceId);
void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask);
int32_t Audio_GetEmitterListenerMask(int32_t id);
void Audio_SetEmitterListenerMask(int32_t id, int32_t mask);
void Emitter_AddVoice(CAudioEmitter* emitter, CAudioVoice* voice);
void Emitter_RemoveVoice(CAudioEmitter* emitter, CAudioVoice* voice);
// Step 7 of the tick: positions of live voices, idle voices dropped.
void Audio_UpdateEmitters();
// Empties every emitter's voice list (before the voices go).
void Audio_ClearEmitterVoices();
// Frees every emitter and the listener (shutdown).
void Audio_FreeEmitters();
