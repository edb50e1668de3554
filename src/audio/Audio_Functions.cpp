// The sound and audio built-ins, registered in their fixed order as one family: the older
// system's sound_* names, CD audio and MCI_command, then the current system's audio_* names.
// Rows whose services this runner does not have yet stay registered, answer 0 and say so on
// the runner log.
#include "audio/Audio_Functions.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_BufferSound.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_SyncGroup.h"
#include "audio/Audio_Voice.h"
#include "foundation/Console.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Options.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Function.h"

#include <iterator>

namespace {

// Arguments: a missing one reads as 0.
int32_t I(int32_t argc, const RValue* args, int32_t i) { return i < argc ? Argument_GetInt32(args, i) : 0; }
double D(int32_t argc, const RValue* args, int32_t i) { return i < argc ? Argument_GetReal(args, i) : 0.0; }
float F(int32_t argc, const RValue* args, int32_t i) { return i < argc ? Argument_GetFloat(args, i) : 0.0f; }
// A mask argument: its low 32 bits.
int32_t Mask(int32_t argc, const RValue* args, int32_t i) {
    return i < argc ? static_cast<int32_t>(static_cast<uint32_t>(Argument_GetInt64(args, i))) : 0;
}

void Real(RValue* result, double d) { RValue_SetReal(result, d); }
void Bool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }
void Unsigned(RValue* result, int32_t mask) { RValue_SetReal(result, static_cast<double>(static_cast<uint32_t>(mask))); }

void F_NotAvailable(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    g_pRunnerLog->Output("%s: not available yet\n", CurrentBuiltinName);
}

void F_Deprecated(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    if (Audio_Disabled()) return;
    g_pRunnerLog->Output("%s :: deprecated function\n", CurrentBuiltinName);
}

// A built-in of the current system: it returns at once, leaving the real 0, while audio is
// disabled.
#define AUDIO_FN(...)                                                                      \
    [](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {               \
        (void)result;                                                                      \
        (void)argc;                                                                        \
        (void)args;                                                                        \
        if (Audio_Disabled()) return;                                                      \
        __VA_ARGS__;                                                                       \
    }

const BuiltinRegistration kFunctions[] = {
    // The older sound system.
    {"sound_play", F_NotAvailable, 1},
    {"sound_loop", F_NotAvailable, 1},
    {"sound_stop", F_NotAvailable, 1},
    {"sound_stop_all", F_NotAvailable, 0},
    {"sound_isplaying", F_NotAvailable, 1},
    {"sound_volume", F_NotAvailable, 2},
    {"sound_fade", F_NotAvailable, 3},
    {"sound_pan", F_NotAvailable, 2},
    {"sound_background_tempo", F_NotAvailable, 1},
    {"sound_global_volume", F_NotAvailable, 1},
    {"sound_set_search_directory", F_NotAvailable, 1},
    {"sound_effect_set", F_NotAvailable, 2},
    {"sound_effect_chorus", F_NotAvailable, 8},
    {"sound_effect_compressor", F_NotAvailable, 7},
    {"sound_effect_echo", F_NotAvailable, 6},
    {"sound_effect_flanger", F_NotAvailable, 8},
    {"sound_effect_gargle", F_NotAvailable, 3},
    {"sound_effect_equalizer", F_NotAvailable, 4},
    {"sound_effect_reverb", F_NotAvailable, 5},
    {"sound_3d_set_sound_position", F_NotAvailable, 4},
    {"sound_3d_set_sound_velocity", F_NotAvailable, 4},
    {"sound_3d_set_sound_distance", F_NotAvailable, 3},
    {"sound_3d_set_sound_cone", F_NotAvailable, 7},
    // CD audio.
    {"cd_init", F_NotAvailable, 0},
    {"cd_present", F_NotAvailable, 0},
    {"cd_number", F_NotAvailable, 0},
    {"cd_playing", F_NotAvailable, 0},
    {"cd_paused", F_NotAvailable, 0},
    {"cd_track", F_NotAvailable, 0},
    {"cd_length", F_NotAvailable, 0},
    {"cd_track_length", F_NotAvailable, 1},
    {"cd_position", F_NotAvailable, 0},
    {"cd_track_position", F_NotAvailable, 0},
    {"cd_play", F_NotAvailable, 2},
    {"cd_stop", F_NotAvailable, 0},
    {"cd_pause", F_NotAvailable, 0},
    {"cd_resume", F_NotAvailable, 0},
    {"cd_set_position", F_NotAvailable, 1},
    {"cd_set_track_position", F_NotAvailable, 1},
    {"cd_open_door", F_NotAvailable, 0},
    {"cd_close_door", F_NotAvailable, 0},
    {"MCI_command", F_NotAvailable, 1},
    // The current system.
    {"audio_listener_position", AUDIO_FN(Audio_SetListenerPosition(0, D(argc, args, 0), D(argc, args, 1), D(argc, args, 2))), 3},
    {"audio_listener_velocity", AUDIO_FN(Audio_SetListenerVelocity(0, D(argc, args, 0), D(argc, args, 1), D(argc, args, 2))), 3},
    {"audio_listener_orientation",
     AUDIO_FN(Audio_SetListenerOrientation(0, D(argc, args, 0), D(argc, args, 1), D(argc, args, 2), D(argc, args, 3),
                                           D(argc, args, 4), D(argc, args, 5))),
     6},
    {"audio_emitter_position",
     AUDIO_FN(Audio_SetEmitterPosition(I(argc, args, 0), D(argc, args, 1), D(argc, args, 2), D(argc, args, 3))), 4},
    {"audio_emitter_velocity",
     AUDIO_FN(Audio_SetEmitterVelocity(I(argc, args, 0), D(argc, args, 1), D(argc, args, 2), D(argc, args, 3))), 4},
    {"audio_system", AUDIO_FN(Bool(result, Audio_NewSystem())), 0},
    {"audio_emitter_create", AUDIO_FN(Real(result, Audio_CreateEmitter())), 0},
    {"audio_emitter_free", AUDIO_FN(Audio_FreeEmitter(I(argc, args, 0))), 1},
    {"audio_play_sound", AUDIO_FN(Real(result, Audio_PlaySimpleSound(I(argc, args, 0), D(argc, args, 1), I(argc, args, 2)))), 3},
    {"audio_play_sound_on",
     AUDIO_FN(Real(result, Audio_PlaySound(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2), D(argc, args, 3)))), 4},
    {"audio_play_sound_at",
     AUDIO_FN(Real(result, Audio_PlaySoundAt(I(argc, args, 0), D(argc, args, 1), D(argc, args, 2), D(argc, args, 3),
                                             D(argc, args, 4), D(argc, args, 5), D(argc, args, 6), I(argc, args, 7),
                                             D(argc, args, 8)))),
     9},
    {"audio_falloff_set_model", AUDIO_FN(Audio_SetFalloffModel(I(argc, args, 0))), 1},
    {"audio_stop_sound", AUDIO_FN(Audio_StopSound(I(argc, args, 0))), 1},
    {"audio_pause_sound", AUDIO_FN(Audio_PauseSound(I(argc, args, 0))), 1},
    {"audio_resume_sound", AUDIO_FN(Audio_ResumeSound(I(argc, args, 0))), 1},
    {"audio_pause_all", AUDIO_FN(Audio_PauseAll()), 0},
    {"audio_resume_all", AUDIO_FN(Audio_ResumeAll()), 0},
    {"audio_is_playing", AUDIO_FN(Bool(result, Audio_IsPlaying(I(argc, args, 0)))), 1},
    {"audio_is_paused", AUDIO_FN(Bool(result, Audio_IsPaused(I(argc, args, 0)))), 1},
    {"audio_exists", AUDIO_FN(Bool(result, Audio_Exists(I(argc, args, 0)))), 1},
    {"audio_master_gain", AUDIO_FN(Audio_SetMasterGain(0, D(argc, args, 0))), 1},
    {"audio_emitter_exists", AUDIO_FN(Bool(result, Audio_EmitterExists(I(argc, args, 0)))), 1},
    {"audio_get_type", AUDIO_FN(Real(result, Audio_GetType(I(argc, args, 0)))), 1},
    {"audio_emitter_gain", AUDIO_FN(Audio_SetEmitterGain(I(argc, args, 0), D(argc, args, 1))), 2},
    {"audio_emitter_pitch", AUDIO_FN(Audio_SetEmitterPitch(I(argc, args, 0), D(argc, args, 1))), 2},
    {"audio_emitter_falloff",
     AUDIO_FN(Audio_SetEmitterFalloff(I(argc, args, 0), D(argc, args, 1), D(argc, args, 2), D(argc, args, 3))), 4},
    {"audio_channel_num", AUDIO_FN(Audio_SetChannelCount(I(argc, args, 0))), 1},
    {"audio_play_music", F_Deprecated, 2},
    {"audio_stop_music", F_Deprecated, 0},
    {"audio_pause_music", F_Deprecated, 0},
    {"audio_resume_music", F_Deprecated, 0},
    {"audio_music_is_playing", F_Deprecated, 0},
    {"audio_music_gain", F_Deprecated, 2},
    {"audio_sound_gain", AUDIO_FN(Audio_SetSoundGain(I(argc, args, 0), F(argc, args, 1), D(argc, args, 2))), 3},
    {"audio_sound_pitch", AUDIO_FN(Audio_SetSoundPitch(I(argc, args, 0), F(argc, args, 1))), 2},
    {"audio_stop_all", AUDIO_FN(Audio_StopAll(false)), 0},
    {"audio_sound_length", AUDIO_FN(Real(result, Audio_GetSoundLength(I(argc, args, 0)))), 1},
    {"audio_emitter_get_gain", AUDIO_FN(Real(result, Audio_EmitterGetter(I(argc, args, 0), EMITTER_GAIN))), 1},
    {"audio_emitter_get_pitch", AUDIO_FN(Real(result, Audio_EmitterGetter(I(argc, args, 0), EMITTER_PITCH))), 1},
    {"audio_emitter_get_x", AUDIO_FN(Real(result, Audio_EmitterGetter(I(argc, args, 0), EMITTER_X))), 1},
    {"audio_emitter_get_y", AUDIO_FN(Real(result, Audio_EmitterGetter(I(argc, args, 0), EMITTER_Y))), 1},
    {"audio_emitter_get_z", AUDIO_FN(Real(result, Audio_EmitterGetter(I(argc, args, 0), EMITTER_Z))), 1},
    {"audio_emitter_get_vx", AUDIO_FN(Real(result, Audio_EmitterGetter(I(argc, args, 0), EMITTER_VX))), 1},
    {"audio_emitter_get_vy", AUDIO_FN(Real(result, Audio_EmitterGetter(I(argc, args, 0), EMITTER_VY))), 1},
    {"audio_emitter_get_vz", AUDIO_FN(Real(result, Audio_EmitterGetter(I(argc, args, 0), EMITTER_VZ))), 1},
    {"audio_listener_set_position",
     AUDIO_FN(Audio_SetListenerPosition(I(argc, args, 0), D(argc, args, 1), D(argc, args, 2), D(argc, args, 3))), 4},
    {"audio_listener_set_velocity",
     AUDIO_FN(Audio_SetListenerVelocity(I(argc, args, 0), D(argc, args, 1), D(argc, args, 2), D(argc, args, 3))), 4},
    {"audio_listener_set_orientation",
     AUDIO_FN(Audio_SetListenerOrientation(I(argc, args, 0), D(argc, args, 1), D(argc, args, 2), D(argc, args, 3),
                                           D(argc, args, 4), D(argc, args, 5), D(argc, args, 6))),
     7},
    {"audio_listener_get_data", AUDIO_FN(Real(result, Audio_GetListenerData(I(argc, args, 0)))), 1},
    {"audio_set_master_gain", AUDIO_FN(Audio_SetMasterGain(I(argc, args, 0), D(argc, args, 1))), 2},
    {"audio_get_master_gain", AUDIO_FN(Real(result, Audio_GetMasterGain(I(argc, args, 0)))), 1},
    {"audio_sound_get_gain", AUDIO_FN(Real(result, Audio_GetSoundGain(I(argc, args, 0)))), 1},
    {"audio_sound_get_pitch", AUDIO_FN(Real(result, Audio_GetSoundPitch(I(argc, args, 0)))), 1},
    {"audio_get_name", AUDIO_FN(RValue_SetString(result, Audio_GetName(I(argc, args, 0)))), 1},
    {"audio_sound_set_track_position", AUDIO_FN(Audio_SetTrackPos(I(argc, args, 0), F(argc, args, 1))), 2},
    {"audio_sound_get_track_position", AUDIO_FN(Real(result, Audio_GetTrackPos(I(argc, args, 0)))), 1},
    {"audio_group_load", AUDIO_FN(Bool(result, AudioGroup_StartLoad(I(argc, args, 0)))), 1},
    {"audio_group_unload", AUDIO_FN(Bool(result, AudioGroup_Unload(I(argc, args, 0)))), 1},
    {"audio_group_is_loaded", AUDIO_FN(Bool(result, AudioGroup_IsLoaded(I(argc, args, 0)))), 1},
    {"audio_group_load_progress", AUDIO_FN(Real(result, AudioGroup_Progress(I(argc, args, 0)))), 1},
    {"audio_group_name", AUDIO_FN(RValue_SetString(result, AudioGroup_GetName(I(argc, args, 0)))), 1},
    {"audio_group_stop_all", AUDIO_FN(Audio_StopGroup(I(argc, args, 0))), 1},
    {"audio_group_set_gain", AUDIO_FN(AudioGroup_SetGain(I(argc, args, 0), F(argc, args, 1), D(argc, args, 2))), 3},
    {"audio_create_buffer_sound",
     AUDIO_FN(Real(result, Audio_CreateBufferSound(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2), I(argc, args, 3),
                                                   I(argc, args, 4), I(argc, args, 5)))),
     6},
    {"audio_free_buffer_sound", AUDIO_FN(Real(result, Audio_FreeBufferSound(I(argc, args, 0)))), 1},
    {"audio_create_play_queue", F_NotAvailable, 3},
    {"audio_free_play_queue", F_NotAvailable, 0},
    {"audio_queue_sound", F_NotAvailable, 4},
    {"audio_start_recording", F_NotAvailable, 1},
    {"audio_stop_recording", F_NotAvailable, 1},
    {"audio_get_recorder_count", F_NotAvailable, 0},
    {"audio_get_recorder_info", F_NotAvailable, 1},
    {"audio_sound_get_listener_mask", AUDIO_FN(Unsigned(result, Audio_GetVoiceListenerMask(I(argc, args, 0)))), 1},
    {"audio_sound_set_listener_mask", AUDIO_FN(Audio_SetVoiceListenerMask(I(argc, args, 0), Mask(argc, args, 1))), 2},
    {"audio_emitter_get_listener_mask", AUDIO_FN(Unsigned(result, Audio_GetEmitterListenerMask(I(argc, args, 0)))), 1},
    {"audio_emitter_set_listener_mask", AUDIO_FN(Audio_SetEmitterListenerMask(I(argc, args, 0), Mask(argc, args, 1))), 2},
    {"audio_get_listener_mask", AUDIO_FN(Unsigned(result, g_AudioDefaultListenerMask)), 0},
    {"audio_set_listener_mask", AUDIO_FN(g_AudioDefaultListenerMask = Mask(argc, args, 0)), 1},
    {"audio_get_listener_info", AUDIO_FN(Real(result, Audio_GetListenerInfo(I(argc, args, 0)))), 0},
    {"audio_get_listener_count", AUDIO_FN(Real(result, 1.0)), 0},
    {"audio_create_sync_group", AUDIO_FN(Real(result, Audio_CreateSyncGroup(D(argc, args, 0) > 0.0))), 1},
    {"audio_destroy_sync_group", AUDIO_FN(SyncGroup_Destroy(I(argc, args, 0))), 1},
    {"audio_play_in_sync_group", AUDIO_FN(Real(result, Audio_PlayInSyncGroup(I(argc, args, 0), I(argc, args, 1)))), 4},
    {"audio_start_sync_group", AUDIO_FN(SyncGroup_RequestStart(I(argc, args, 0))), 1},
    {"audio_pause_sync_group", AUDIO_FN(SyncGroup_RequestPause(I(argc, args, 0))), 1},
    {"audio_resume_sync_group", AUDIO_FN(SyncGroup_RequestResume(I(argc, args, 0))), 1},
    {"audio_stop_sync_group", AUDIO_FN(SyncGroup_RequestStop(I(argc, args, 0))), 1},
    {"audio_sync_group_get_track_pos", AUDIO_FN(Real(result, Audio_SyncGroupTrackPos(I(argc, args, 0)))), 1},
    {"audio_sync_group_debug", F_NotAvailable, 1},
    {"audio_sync_group_is_playing", AUDIO_FN(Bool(result, Audio_SyncGroupIsPlaying(I(argc, args, 0)))), 1},
    {"audio_create_stream", F_NotAvailable, 1},
    {"audio_destroy_stream", F_NotAvailable, 1},
    {"audio_debug", F_NotAvailable, 1},
};
static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == 135, "135 sound and audio built-ins");

#undef AUDIO_FN

}  // namespace

void InitSoundFunctions() { Function_AddFamily(kFunctions, std::size(kFunctions)); }
