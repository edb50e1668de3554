/*
 * Keeps the one audio listener and the table of emitters, and carries their values to the audio
 * host. Scripts address an emitter by its index in s_emitters; a freed record stays in its place,
 * so other ids keep their meaning. The position and velocity setters only store numbers, which
 * Audio_UpdateListener and Audio_UpdateEmitters send on, while falloff, pitch and master gain are
 * also written to the host straight away. An emitter and its voices point at each other:
 * Emitter_AddVoice and Emitter_RemoveVoice set and clear both ends, and Audio_ClearEmitterVoices
 * must cut the links while the voices still exist.
 */
#include "audio/Audio_Emitter.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "host/Host_Audio.h"

CAudioListener* g_pAudioListener = nullptr;

namespace {

std::vector<CAudioEmitter*> s_emitters;

// Null while Audio_NewSystem answers false, for an id outside the table and for a slot never
// filled. A freed record still comes back, so a caller that cares must test active, as
// Audio_EmitterExists does.
CAudioEmitter* Valid(int32_t id) {
    if (!Audio_NewSystem()) return nullptr;
    return Audio_EmitterAt(id);
}

}  // namespace

void CAudioEmitter::Reset() {
    *this = CAudioEmitter();
    // Read once here, so a later change of the default reaches only records created afterwards.
    // The assignment above also cleared active and the voice list, which is why
    // Audio_CreateEmitter sets active after this call.
    listenerMask = g_AudioDefaultListenerMask;
}

void Audio_CreateListener() { g_pAudioListener = new CAudioListener(); }

void Audio_ResetListener() {
    if (g_pAudioListener == nullptr) return;
    // The master gain outlives the reset: position, velocity and orientation go back to their
    // defaults, but the volume a game has set stays. Nothing is sent to the host here.
    const float gain = g_pAudioListener->gain;
    *g_pAudioListener = CAudioListener();
    g_pAudioListener->gain = gain;
}

void Audio_UpdateListener() {
    CAudioListener* l = g_pAudioListener;
    if (l == nullptr || !SoundHardware_Present()) return;
    HostAudio().Listener3f(kAudioPosition, l->x, l->y, l->z);
    // The error is read after each write, so that the message names the property that failed;
    // OpenAL holds an error until it is read.
    if (int32_t e = HostAudio().GetError(); e != kAudioNoError)
        g_pRunnerLog->Output("Error setting listener position %d\n", e);
    HostAudio().Listener3f(kAudioVelocity, l->vx, l->vy, l->vz);
    if (int32_t e = HostAudio().GetError(); e != kAudioNoError)
        g_pRunnerLog->Output("Error setting listener velocity %d\n", e);
    // OpenAL takes the orientation as six floats in one array, the look-at vector first and the up
    // vector after it.
    const float orientation[6] = {l->lookX, l->lookY, l->lookZ, l->upX, l->upY, l->upZ};
    HostAudio().Listenerfv(kAudioOrientation, orientation);
    if (int32_t e = HostAudio().GetError(); e != kAudioNoError)
        g_pRunnerLog->Output("Error setting listener orientation %d\n", e);
}

void Audio_SetListenerPosition(int32_t listener, double x, double y, double z) {
    if (listener != 0 || g_pAudioListener == nullptr) return;
    g_pAudioListener->x = static_cast<float>(x);
    g_pAudioListener->y = static_cast<float>(y);
    g_pAudioListener->z = static_cast<float>(z);
}

void Audio_SetListenerVelocity(int32_t listener, double x, double y, double z) {
    if (listener != 0 || g_pAudioListener == nullptr) return;
    g_pAudioListener->vx = static_cast<float>(x);
    g_pAudioListener->vy = static_cast<float>(y);
    g_pAudioListener->vz = static_cast<float>(z);
}

void Audio_SetListenerOrientation(int32_t listener, double lx, double ly, double lz, double ux, double uy, double uz) {
    if (listener != 0 || g_pAudioListener == nullptr) return;
    CAudioListener* l = g_pAudioListener;
    l->lookX = static_cast<float>(lx);
    l->lookY = static_cast<float>(ly);
    l->lookZ = static_cast<float>(lz);
    l->upX = static_cast<float>(ux);
    l->upY = static_cast<float>(uy);
    l->upZ = static_cast<float>(uz);
}

int32_t Audio_GetListenerData(int32_t listener) {
    const CAudioListener* l = g_pAudioListener;
    if (listener != 0 || l == nullptr) return -1;
    // The map is new on each call and is left to the caller to destroy. It holds the position, the
    // velocity and both orientation vectors, but not the gain.
    const int32_t map = DsMap_Create();
    const struct {
        const char* key;
        float value;
    } fields[] = {{"x", l->x},           {"y", l->y},           {"z", l->z},           {"vx", l->vx},
                  {"vy", l->vy},         {"vz", l->vz},         {"lookat_x", l->lookX}, {"lookat_y", l->lookY},
                  {"lookat_z", l->lookZ}, {"up_x", l->upX},     {"up_y", l->upY},       {"up_z", l->upZ}};
    for (const auto& f : fields) DsMap_AddReal(map, f.key, f.value);
    return map;
}

int32_t Audio_GetListenerInfo(int32_t index) {
    if (index != 0) return -1;
    const int32_t map = DsMap_Create();
    DsMap_AddString(map, "name", "default");
    DsMap_AddReal(map, "mask", 1.0);
    DsMap_AddReal(map, "index", 0.0);
    return map;
}

void Audio_SetMasterGain(int32_t listener, double gain) {
    if (!Audio_NewSystem() || listener != 0 || g_pAudioListener == nullptr) return;
    // Written as a negated test so that NaN, which fails this comparison too, becomes 0 along with
    // the negative values: -0.5 and NaN both store 0.
    if (!(gain >= 0.0)) gain = 0.0;
    g_pAudioListener->gain = static_cast<float>(gain);
    if (SoundHardware_Present()) HostAudio().Listenerf(kAudioGain, g_pAudioListener->gain);
}

double Audio_GetMasterGain(int32_t listener) {
    if (listener != 0 || g_pAudioListener == nullptr) return 0.0;
    return g_pAudioListener->gain;
}

void Audio_SetFalloffModel(int32_t model) {
    if (Audio_Disabled()) return;
    static const int32_t kModels[] = {kAudioNone,
                                      kAudioInverseDistance,
                                      kAudioInverseDistanceClamped,
                                      kAudioLinearDistance,
                                      kAudioLinearDistanceClamped,
                                      kAudioExponentDistance,
                                      kAudioExponentDistanceClamped};
    // The model number is an index into kModels, so it has to lie in 0 to 6; 3, for example, picks
    // kAudioLinearDistance. An unknown number leaves the model in use unchanged.
    if (model < 0 || model > 6) {
        g_pRunnerLog->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    if (SoundHardware_Present()) HostAudio().DistanceModel(kModels[model]);
}

int32_t Audio_CreateEmitter() {
    if (!Audio_NewSystem()) return -1;
    for (size_t i = 0; i < s_emitters.size(); ++i) {
        if (s_emitters[i] == nullptr) {
            s_emitters[i] = new CAudioEmitter();
            s_emitters[i]->Reset();
        }
        // A freed record is taken again as it was left.
        if (!s_emitters[i]->active) {
            s_emitters[i]->active = true;
            return static_cast<int32_t>(i);
        }
    }
    // No slot was free, so the table grows by eight null slots and the first new one is used. From
    // an empty table this answers id 0 with size 8; ids 1 to 7 then fill the null slots, and a
    // ninth emitter grows the table to 16 and gets id 8.
    const size_t first = s_emitters.size();
    s_emitters.resize(first + 8, nullptr);
    s_emitters[first] = new CAudioEmitter();
    s_emitters[first]->Reset();
    s_emitters[first]->active = true;
    return static_cast<int32_t>(first);
}

CAudioEmitter* Audio_EmitterAt(int32_t id) {
    if (id < 0 || id >= static_cast<int32_t>(s_emitters.size())) return nullptr;
    return s_emitters[static_cast<size_t>(id)];
}

void Audio_FreeEmitter(int32_t id) {
    CAudioEmitter* e = Valid(id);
    if (e == nullptr) return;
    for (CAudioVoice* v : e->voices)
        if (v != nullptr && v->active && v->stopping == 0 && v->source >= 0) Audio_StopVoice(v, false);
    e->active = false;
}

bool Audio_EmitterExists(int32_t id) {
    CAudioEmitter* e = Valid(id);
    return e != nullptr && e->active;
}

void Audio_SetEmitterPosition(int32_t id, double x, double y, double z) {
    if (CAudioEmitter* e = Valid(id)) {
        e->x = static_cast<float>(x);
        e->y = static_cast<float>(y);
        e->z = static_cast<float>(z);
    }
}

void Audio_SetEmitterVelocity(int32_t id, double x, double y, double z) {
    if (CAudioEmitter* e = Valid(id)) {
        e->vx = static_cast<float>(x);
        e->vy = static_cast<float>(y);
        e->vz = static_cast<float>(z);
    }
}

void Audio_SetEmitterFalloff(int32_t id, double reference, double maximum, double factor) {
    CAudioEmitter* e = Valid(id);
    if (e == nullptr) return;
    e->reference = static_cast<float>(reference);
    e->maximum = static_cast<float>(maximum);
    e->factor = static_cast<float>(factor);
    for (CAudioVoice* v : e->voices) {
        if (!Audio_VoiceIsLive(v)) continue;
        const uint32_t src = Audio_SourceName(v->source);
        HostAudio().Sourcef(src, kAudioMaxDistance, e->maximum);
        HostAudio().Sourcef(src, kAudioReferenceDistance, e->reference);
        HostAudio().Sourcef(src, kAudioRolloffFactor, e->factor);
        if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error updating emitter\n");
    }
}

void Audio_SetEmitterGain(int32_t id, double gain) {
    CAudioEmitter* e = Valid(id);
    if (e == nullptr || gain < 0.0) return;
    e->gain = static_cast<float>(gain);
}

void Audio_SetEmitterPitch(int32_t id, double pitch) {
    CAudioEmitter* e = Valid(id);
    if (e == nullptr || pitch < 0.0) return;
    e->pitch = static_cast<float>(pitch);
    for (CAudioVoice* v : e->voices) {
        if (v == nullptr || !v->active || v->stopping != 0 || v->source < 0) continue;
        const CAudioAsset* sound = Audio_GetSound(v->soundId);
        if (sound == nullptr) continue;
        // The source gets the product of the two pitches, so a sound at 1.5 on an emitter at 2.0
        // plays at 3.0.
        HostAudio().Sourcef(Audio_SourceName(v->source), kAudioPitch, sound->pitch * e->pitch);
    }
}

double Audio_EmitterGetter(int32_t id, EmitterField field) {
    const CAudioEmitter* e = Valid(id);
    if (e == nullptr) return field == EMITTER_PITCH ? 1.0 : 0.0;
    switch (field) {
    case EMITTER_GAIN: return e->gain;
    case EMITTER_PITCH: return e->pitch;
    case EMITTER_X: return e->x;
    case EMITTER_Y: return e->y;
    case EMITTER_Z: return e->z;
    case EMITTER_VX: return e->vx;
    case EMITTER_VY: return e->vy;
    case EMITTER_VZ: return e->vz;
    }
    return 0.0;
}

int32_t Audio_GetVoiceListenerMask(int32_t voiceId) {
    const CAudioVoice* v = Audio_NewSystem() ? Audio_GetVoice(voiceId) : nullptr;
    return v != nullptr ? v->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask) {
    if (CAudioVoice* v = Audio_NewSystem() ? Audio_GetVoice(voiceId) : nullptr) v->listenerMask = mask;
}

int32_t Audio_GetEmitterListenerMask(int32_t id) {
    const CAudioEmitter* e = Valid(id);
    return e != nullptr ? e->listenerMask : 1;
}

void Audio_SetEmitterListenerMask(int32_t id, int32_t mask) {
    if (CAudioEmitter* e = Valid(id)) e->listenerMask = mask;
}

void Emitter_AddVoice(CAudioEmitter* e, CAudioVoice* v) {
    if (e == nullptr || v == nullptr) return;
    v->emitter = e;
    // The mask is copied at this moment; a later Audio_SetEmitterListenerMask does not reach
    // voices already added.
    v->listenerMask = e->listenerMask;
    for (CAudioVoice*& slot : e->voices)
        if (slot == nullptr || !slot->active) {
            // A slot still naming an idle voice is taken over: that voice no longer belongs here.
            if (slot != nullptr && slot != v && slot->emitter == e) slot->emitter = nullptr;
            slot = v;
            return;
        }
    e->voices.push_back(v);
}

void Emitter_RemoveVoice(CAudioEmitter* e, CAudioVoice* v) {
    if (e == nullptr || v == nullptr) return;
    for (CAudioVoice*& slot : e->voices)
        if (slot == v) {
            // The slot is emptied, not erased, so the list keeps its size and a loop already
            // running over it stays valid.
            slot = nullptr;
            break;
        }
    v->emitter = nullptr;
}

void Audio_UpdateEmitters() {
    for (CAudioEmitter* e : s_emitters) {
        if (e == nullptr || !e->active) continue;
        // The slot is taken by reference so that an idle voice can be nulled in the list itself;
        // the vector does not shrink, and Emitter_AddVoice fills the gaps.
        for (CAudioVoice*& slot : e->voices) {
            CAudioVoice* v = slot;
            if (v == nullptr) continue;
            if (Audio_VoiceIsLive(v)) {
                const uint32_t src = Audio_SourceName(v->source);
                HostAudio().Source3f(src, kAudioPosition, e->x, e->y, e->z);
                HostAudio().Source3f(src, kAudioVelocity, e->vx, e->vy, e->vz);
                if (HostAudio().GetError() != kAudioNoError) g_pRunnerLog->Output("Error updating emitter\n");
            } else {
                v->active = false;
                v->stopping = 0;
                v->stopped = false;
                v->emitter = nullptr;
                slot = nullptr;
            }
        }
    }
}

void Audio_ClearEmitterVoices() {
    for (CAudioEmitter* e : s_emitters) {
        if (e == nullptr) continue;
        // Freed emitters are visited too, since freeing does not empty their lists. The owner test
        // leaves alone a voice that has since moved to another emitter.
        for (CAudioVoice* v : e->voices)
            if (v != nullptr && v->emitter == e) v->emitter = nullptr;
        e->voices.clear();
    }
}

void Audio_FreeEmitters() {
    // Voices are not told, so Audio_ClearEmitterVoices has to come first if they are to outlive
    // this. Clearing the table also makes ids start from 0 again.
    for (CAudioEmitter* e : s_emitters) delete e;
    s_emitters.clear();
    delete g_pAudioListener;
    g_pAudioListener = nullptr;
}
