// The sound and audio built-ins, registered in their fixed order as one family: the older
// system's sound_* names, CD audio and MCI_command, then the current system's audio_* names.
#include "audio/Audio_Functions.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_BufferSound.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_PlayQueue.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Stream.h"
#include "audio/Audio_SyncGroup.h"
#include "audio/Audio_Voice.h"
#include "audio/Audio_DebugOverlay.h"
#include "audio/CD_Audio.h"
#include "audio/Sound_Legacy.h"
#include "audio/Sound_System.h"
#include "vm/Code_Error.h"
#include "foundation/Console.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Options.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Function.h"

#include <iterator>

namespace {

// Arguments: a missing one reads as 0.
int32_t I(int32_t argc, const RValue* args, int32_t i) { return i < argc ? Argument_GetInt32(args, i) : 0; }
// The index is tested against argc before args is touched, so nothing past the passed values is
// read. With argc 2, D(argc, args, 2) answers 0.0 without a look at the array. The built-ins below
// can therefore read their optional arguments without a check of their own.
double D(int32_t argc, const RValue* args, int32_t i) { return i < argc ? Argument_GetReal(args, i) : 0.0; }
// A missing text reads as an empty string, not as null, so the function that receives it gets a
// valid pointer in either case.
const char* S(int32_t argc, const RValue* args, int32_t i) { return i < argc ? Argument_GetString(args, i) : ""; }
// For the built-ins whose target takes a float, such as the gain and pitch of a sound; durations
// beside them go through D and stay doubles.
float F(int32_t argc, const RValue* args, int32_t i) { return i < argc ? Argument_GetFloat(args, i) : 0.0f; }
// A mask argument: its low 32 bits.
int32_t Mask(int32_t argc, const RValue* args, int32_t i) {
    // The value is read as 64 bits because a mask with its top bit set does not fit a signed
    // 32-bit number. Going through uint32_t then drops the upper half and keeps the bit pattern:
    // 4294967295 becomes 0xFFFFFFFF, which is stored as -1, and 4294967297 becomes 1. Unsigned
    // below is the way back.
    return i < argc ? static_cast<int32_t>(static_cast<uint32_t>(Argument_GetInt64(args, i))) : 0;
}

// Ids, counts and the -1 of a failed call also leave through here; a double holds each int32_t
// value exactly.
void Real(RValue* result, double d) { RValue_SetReal(result, d); }
// A truth value reaches the script as the real 1 or 0, not as a kind of its own.
void Bool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }
// The cast to uint32_t comes before the one to double, so a mask with bit 31 set is shown to the
// script as a positive number: a stored -1 reads back as 4294967295. Converted directly it would
// come out as -1 and no longer match what the script had passed to the setter.
void Unsigned(RValue* result, int32_t mask) { RValue_SetReal(result, static_cast<double>(static_cast<uint32_t>(mask))); }

// A built-in that reads its argument and does nothing else.
void F_ReadsOnly(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Whether the older system serves the sound_* built-ins: chosen by the options, audio on.
bool LegacyOn() { return !Audio_Disabled() && !g_GameOptions.newAudio; }

// The older system's sound named by the first argument; null (with the run-time error when the
// older system is in use) when there is none.
CSound* LegacySound(int32_t argc, const RValue* args) {
    // This test comes before the lookup, so with audio disabled or the current system chosen the
    // older built-ins do nothing and raise no error, even for an id that names no sound. LEGACY_FN
    // relies on this null to end the call, and leaves the result as it was.
    if (!LegacyOn()) return nullptr;
    CSound* s = Sound_Get(I(argc, args, 0));
    // Null is still returned after the error has been raised, so the caller's own null test is
    // needed whenever Code_Error comes back.
    if (s == nullptr) Code_Error("Sound does not exist.", false);
    return s;
}

// Plays the sound on its channel, then fades the channel to the sound's volume in one frame.
void PlayLegacy(CSound* s, bool loop) {
    // The channel is asked for once and used for both calls below, so the volume is applied to the
    // same channel that was told to play.
    const int32_t slot = s->GetChannel();
    Sound_PlayChannel(s->fileName, slot, loop);
    // The volume comes from the sound's record, where sound_volume stores it, so a level set
    // before the sound is played takes effect here. The sound_fade entry passes its target to the
    // channel without storing it: after sound_volume with 0.4 and a fade to 0, the next sound_play
    // goes back to 0.4.
    Sound_SetVolume(slot, s->volume, 1.0);
}

// Stands in for the six audio music built-ins, so scripts that still name them find a function.
// Arguments are ignored and the result is not written.
void F_Deprecated(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    // With audio disabled these stay as quiet as the AUDIO_FN entries, so the log is not filled by
    // a game running without sound.
    if (Audio_Disabled()) return;
    // The name comes from CurrentBuiltinName, which lets one function report for all of its table
    // rows.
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

// A built-in of the older system: `s` is its sound.
#define LEGACY_FN(...)                                                                     \
    [](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {               \
        (void)result;                                                                      \
        CSound* s = LegacySound(argc, args);                                               \
        if (s == nullptr) return;                                                          \
        __VA_ARGS__;                                                                       \
    }

// A CD built-in.
#define CD_FN(...)                                                                         \
    [](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {               \
        (void)result;                                                                      \
        (void)argc;                                                                        \
        (void)args;                                                                        \
        __VA_ARGS__;                                                                       \
    }

// Each body is a lambda without captures, so it converts to a plain function pointer; whatever it
// needs must come from its parameters or from globals. The macros are variadic because the bodies
// contain commas. An entry that does not write result leaves it as the caller set it. The pan,
// effect and 3D rows of the older system only look up the sound and call GetChannel: a bad id
// still raises the error, but their other arguments are not read. The audio_listener_set rows take
// the listener first, so their values start at argument 1, while the shorter names pass listener
// 0.
const BuiltinRegistration kFunctions[] = {
    // The older sound system.
    {"sound_play", LEGACY_FN(PlayLegacy(s, false)), 1},
    {"sound_loop", LEGACY_FN(PlayLegacy(s, true)), 1},
    {"sound_stop", LEGACY_FN(Sound_StopChannel(s->fileName, s->GetChannel())), 1},
    {"sound_stop_all", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { if (LegacyOn()) Sound_StopAll(); }, 0},
    {"sound_isplaying",
     [](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
         // Written out instead of using LEGACY_FN, because asking about a sound that does not
         // exist is not an error here. LegacySound would raise one; this entry simply leaves the
         // result unwritten, as it also does when the older system is not in use.
         if (!LegacyOn()) return;
         // The question is put with both the file name and the channel, the same pair that
         // PlayLegacy passed when it started the sound.
         if (CSound* s = Sound_Get(I(argc, args, 0))) Bool(result, Sound_IsPlaying(s->fileName, s->GetChannel()));
     },
     1},
    {"sound_volume", LEGACY_FN(s->volume = D(argc, args, 1); Sound_SetVolume(s->GetChannel(), s->volume, 1.0)), 2},
    {"sound_fade", LEGACY_FN(Sound_SetVolume(s->GetChannel(), D(argc, args, 1), D(argc, args, 2))), 3},
    {"sound_pan", LEGACY_FN(s->GetChannel()), 2},
    {"sound_background_tempo", F_ReadsOnly, 1},
    {"sound_global_volume",
     [](RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
         // LEGACY_FN does not fit here, since it takes the first argument for a sound id. The
         // volume would be looked up as a sound and could raise the error for a missing one, so
         // only the system check is made. The entry for sound_stop_all, which has no argument, is
         // built the same way.
         if (LegacyOn()) Sound_SetMasterVolume(F(argc, args, 0));
     },
     1},
    {"sound_set_search_directory", F_ReadsOnly, 1},
    {"sound_effect_set", LEGACY_FN(s->GetChannel()), 2},
    {"sound_effect_chorus", LEGACY_FN(s->GetChannel()), 8},
    {"sound_effect_compressor", LEGACY_FN(s->GetChannel()), 7},
    {"sound_effect_echo", LEGACY_FN(s->GetChannel()), 6},
    {"sound_effect_flanger", LEGACY_FN(s->GetChannel()), 8},
    {"sound_effect_gargle", LEGACY_FN(s->GetChannel()), 3},
    {"sound_effect_equalizer", LEGACY_FN(s->GetChannel()), 4},
    {"sound_effect_reverb", LEGACY_FN(s->GetChannel()), 5},
    {"sound_3d_set_sound_position", LEGACY_FN(s->GetChannel()), 4},
    {"sound_3d_set_sound_velocity", LEGACY_FN(s->GetChannel()), 4},
    {"sound_3d_set_sound_distance", LEGACY_FN(s->GetChannel()), 3},
    {"sound_3d_set_sound_cone", LEGACY_FN(s->GetChannel()), 7},
    // CD audio: the flags do not matter here.
    {"cd_init", CD_FN(CD_Init()), 0},
    {"cd_present", CD_FN(Bool(result, CD_Present())), 0},
    {"cd_number", CD_FN(Real(result, CD_Number())), 0},
    {"cd_playing", CD_FN(Bool(result, CD_Playing())), 0},
    {"cd_paused", CD_FN(Bool(result, CD_Paused())), 0},
    {"cd_track", CD_FN(Real(result, CD_Track())), 0},
    {"cd_length", CD_FN(Real(result, CD_Length())), 0},
    {"cd_track_length", CD_FN(Real(result, CD_TrackLength(I(argc, args, 0)))), 1},
    {"cd_position", CD_FN(Real(result, CD_Position())), 0},
    {"cd_track_position", CD_FN(Real(result, CD_TrackPosition())), 0},
    {"cd_play", CD_FN(CD_Play(I(argc, args, 0), I(argc, args, 1))), 2},
    {"cd_stop", CD_FN(CD_Stop()), 0},
    {"cd_pause", CD_FN(CD_Pause()), 0},
    {"cd_resume", CD_FN(CD_Resume()), 0},
    {"cd_set_position", CD_FN(CD_SetPosition(I(argc, args, 0))), 1},
    {"cd_set_track_position", CD_FN(CD_SetTrackPosition(I(argc, args, 0))), 1},
    {"cd_open_door", CD_FN(CD_OpenDoor()), 0},
    {"cd_close_door", CD_FN(CD_CloseDoor()), 0},
    // A script's text is never sent to a device: the command answers the empty text.
    {"MCI_command", CD_FN(RValue_SetString(result, "")), 1},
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
    {"audio_create_play_queue", AUDIO_FN(Real(result, Audio_CreatePlayQueue(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2)))), 3},
    {"audio_free_play_queue", AUDIO_FN(Real(result, Audio_FreePlayQueue(I(argc, args, 0)))), 0},
    {"audio_queue_sound",
     AUDIO_FN(Real(result, Audio_QueueSound(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2), I(argc, args, 3)))), 4},
    {"audio_start_recording", AUDIO_FN(Real(result, Audio_StartRecording(I(argc, args, 0)))), 1},
    // Stopping a recording works even while audio is disabled.
    {"audio_stop_recording",
     [](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
         // AUDIO_FN would return before this call while audio is disabled, and a recording begun
         // earlier could then not be ended by the script. For the same reason this entry should
         // not be folded into the macro form of its neighbours.
         Real(result, Audio_StopRecording(I(argc, args, 0)));
     },
     1},
    {"audio_get_recorder_count", AUDIO_FN(Real(result, Audio_EnumRecorders())), 0},
    {"audio_get_recorder_info", AUDIO_FN(Real(result, Audio_GetRecorderInfo(I(argc, args, 0)))), 1},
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
    {"audio_sync_group_debug", AUDIO_FN(Audio_SetDebugSyncGroup(I(argc, args, 0))), 1},
    {"audio_sync_group_is_playing", AUDIO_FN(Bool(result, Audio_SyncGroupIsPlaying(I(argc, args, 0)))), 1},
    {"audio_create_stream", AUDIO_FN(Real(result, Audio_CreateStream(S(argc, args, 0)))), 1},
    {"audio_destroy_stream", AUDIO_FN(Real(result, Audio_DestroyStream(I(argc, args, 0)))), 1},
    {"audio_debug", AUDIO_FN(Audio_SetDebug(I(argc, args, 0) > 0)), 1},
};
// A row added or lost by accident stops the build until this number is changed to match. Only the
// count is checked: two rows that have changed places still pass, so the fixed order has to be
// kept by hand.
static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == 135, "135 sound and audio built-ins");

#undef AUDIO_FN
#undef LEGACY_FN
#undef CD_FN

}  // namespace

// The whole table goes over in one call, so the rows arrive together and in table order. The
// length is taken from the array itself, leaving the assertion above as the one number to update
// with a new row. The table has static storage, so the pointer passed here stays valid until the
// program ends.
void InitSoundFunctions() { Function_AddFamily(kFunctions, std::size(kFunctions)); }
