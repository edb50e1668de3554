// The sound and CD actions: the game's sound system (the current one or the older one, as its
// options choose) plays, stops and asks about a sound; the CD actions are the CD built-ins.
#include "audio/Audio_Actions.h"

#include "audio/Audio_Voice.h"
#include "audio/CD_Audio.h"
#include "audio/Sound_Legacy.h"
#include "drawing/Function_Action.h"
#include "foundation/LoadSave.h"
#include "runner/Runner_Options.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <iterator>

namespace {

// Gives a routine the built-in signature with only the result and the arguments named, so the two
// instances and the argument count cannot be used inside a body. A body therefore relies on its
// caller to pass as many arguments as it reads.
#define AUDIO_ACTION(name) void name(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)

bool NewSystem() { return g_GameOptions.newAudio; }

// Both arguments are converted before the test for disabled audio, so conversion runs even when
// nothing will play. An unknown id raises the error below only on the older path; the newer system
// gets the id unchecked.
AUDIO_ACTION(F_ActionSound) {
    (void)result;
    const int32_t sound = Argument_GetInt32(args, 0);
    const bool loop = Argument_GetBool(args, 1);
    if (Audio_Disabled()) return;
    if (NewSystem()) {
        Audio_PlaySimpleSound(sound, 1.0, loop ? 1 : 0);
        return;
    }
    CSound* s = Sound_Get(sound);
    if (s == nullptr) {
        Code_Error("Trying to play non-existing sound.", false);
        return;
    }
    // The older system finds a playing sound by file name and channel, not by id, so stop and
    // query must pass the same pair as this call.
    Sound_PlayChannel(s->fileName, s->GetChannel(), loop);
}
AUDIO_ACTION(F_ActionEndSound) {
    (void)result;
    const int32_t sound = Argument_GetInt32(args, 0);
    if (Audio_Disabled()) return;
    if (NewSystem()) {
        Audio_StopSound(sound);
        return;
    }
    CSound* s = Sound_Get(sound);
    if (s == nullptr) {
        Code_Error("Trying to stop non-existing sound.", false);
        return;
    }
    Sound_StopChannel(s->fileName, s->GetChannel());
}
// Writes a result on every path: disabled audio or, in the older system, an unknown id answers 0
// without an error, unlike play and stop.
AUDIO_ACTION(F_ActionIfSound) {
    const int32_t sound = Argument_GetInt32(args, 0);
    bool playing = false;
    if (Audio_Disabled()) {
        // nothing plays
    } else if (NewSystem()) {
        playing = Audio_IsPlaying(sound);
    } else if (CSound* s = Sound_Get(sound)) {
        playing = Sound_IsPlaying(s->fileName, s->GetChannel());
    }
    RValue_SetReal(result, playing ? 1.0 : 0.0);
}
AUDIO_ACTION(F_ActionCdPlay) {
    (void)result;
    CD_Play(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1));
}
AUDIO_ACTION(F_ActionCdStop) {
    (void)result;
    (void)args;
    CD_Stop();
}
AUDIO_ACTION(F_ActionCdPause) {
    (void)result;
    (void)args;
    CD_Pause();
}
AUDIO_ACTION(F_ActionCdResume) {
    (void)result;
    (void)args;
    CD_Resume();
}
AUDIO_ACTION(F_ActionCdPresent) {
    (void)args;
    RValue_SetReal(result, CD_Present() ? 1.0 : 0.0);
}
AUDIO_ACTION(F_ActionCdPlaying) {
    (void)args;
    RValue_SetReal(result, CD_Playing() ? 1.0 : 0.0);
}

// The sound from the file, with the sound's own kind and preload flag.
AUDIO_ACTION(F_ActionReplaceSound) {
    (void)result;
    const int32_t sound = Argument_GetInt32(args, 0);
    // The lookup goes through Sound_Get whichever system is in use, and there is no test for
    // disabled audio.
    CSound* s = Sound_Get(sound);
    if (s == nullptr) {
        Code_Error("Trying to replace non-existing resource.", false);
        return;
    }
    // An argument that is not a string becomes a null name, which the next test catches before
    // either file lookup sees it. It then ends with the same error as a missing file.
    const char* name = RValue_IsString(&args[1]) ? RValue_GetString(&args[1]) : nullptr;
    if (name == nullptr || !(LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name))) {
        Code_Error("File does not exist.", false);
        return;
    }
    Sound_Replace(sound, name, s->kind, s->preload);
}

const ActionRoutine kRoutines[] = {
    {"action_replace_sound", F_ActionReplaceSound},
    {"action_sound", F_ActionSound},         {"action_end_sound", F_ActionEndSound},
    {"action_if_sound", F_ActionIfSound},    {"action_cd_play", F_ActionCdPlay},
    {"action_cd_stop", F_ActionCdStop},      {"action_cd_pause", F_ActionCdPause},
    {"action_cd_resume", F_ActionCdResume},  {"action_cd_present", F_ActionCdPresent},
    {"action_cd_playing", F_ActionCdPlaying},
};

}  // namespace

// The set refers to a constant table that lasts for the whole run, and its length follows the
// table, so a new routine needs just a new row.
ActionRoutineSet Audio_ActionRoutines() { return {kRoutines, std::size(kRoutines)}; }
