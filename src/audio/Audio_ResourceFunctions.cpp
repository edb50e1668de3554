// The sound resource built-ins: existence, names and the older system's records (kind, preload,
// channel, adding, replacing and deleting sounds). While the game's options choose the current
// sound system, the older system's operations do nothing.
#include "audio/Audio_ResourceFunctions.h"

#include "audio/Audio_Voice.h"
#include "audio/Sound_Legacy.h"
#include "runner/Runner_Options.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"

#include <iterator>

namespace {

int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }
// Asked on every call, so no routine here keeps a copy of the option.
bool NewAudio() { return g_GameOptions.newAudio; }

void F_SoundExists(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    RValue_SetReal(r, (NewAudio() ? Audio_Exists(I(a, 0)) : Sound_Exists(I(a, 0))) ? 1 : 0);
}

void F_SoundGetName(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    RValue_SetString(r, NewAudio() ? Audio_GetName(I(a, 0)) : Sound_GetName(I(a, 0)));
}

void F_SoundGetKind(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // The older table is asked whichever system is on, unlike in the routines that change a sound.
    // An id without a record gives -1.
    const CSound* s = Sound_Get(I(a, 0));
    RValue_SetReal(r, s != nullptr ? s->kind : -1);
}

void F_SoundGetPreload(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    const CSound* s = Sound_Get(I(a, 0));
    // An unknown id and a sound that is not preloaded both give 0, so the result does not prove
    // that the sound exists.
    RValue_SetReal(r, s != nullptr && s->preload ? 1 : 0);
}

void F_SoundDiscard(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    if (NewAudio()) return;
    // An id without a record is passed over without an error, here and in F_SoundRestore.
    if (CSound* s = Sound_Get(I(a, 0))) s->ReleaseChannel();
}

void F_SoundRestore(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    if (NewAudio()) return;
    if (CSound* s = Sound_Get(I(a, 0))) s->CreateChannel();
}

void F_SoundAdd(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // Leaves before reading an argument and writes no result, so r keeps what the caller put
    // there.
    if (NewAudio()) return;
    RValue_SetReal(r, Sound_Add(Argument_GetString(a, 0), I(a, 1), Argument_GetBool(a, 2)));
}

void F_SoundReplace(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    if (NewAudio()) return;
    RValue_SetReal(r, Sound_Replace(I(a, 0), Argument_GetString(a, 1), I(a, 2), Argument_GetBool(a, 3)) ? 1 : 0);
}

void F_SoundDelete(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    if (NewAudio()) return;
    if (!Sound_Delete(I(a, 0))) {
        // A failed delete leaves r unwritten; the 1 below is reached only after a delete that
        // worked.
        Code_Error("Trying to delete non-existing sound.", false);
        return;
    }
    RValue_SetReal(r, 1);
}

// "sound_name" and "sound_get_name" share one routine, so a change to F_SoundGetName shows under
// both names.
const ResourceRoutine kRoutines[] = {
    {"sound_name", F_SoundGetName},       {"sound_exists", F_SoundExists},
    {"sound_get_name", F_SoundGetName},   {"sound_get_kind", F_SoundGetKind},
    {"sound_get_preload", F_SoundGetPreload}, {"sound_discard", F_SoundDiscard},
    {"sound_restore", F_SoundRestore},    {"sound_add", F_SoundAdd},
    {"sound_replace", F_SoundReplace},    {"sound_delete", F_SoundDelete},
};
static_assert(std::size(kRoutines) == 10, "10 sound resource built-ins");

}  // namespace

// kRoutines has static storage, so the table outlives whoever receives the set.
ResourceRoutineSet Audio_ResourceRoutines() { return {kRoutines, std::size(kRoutines)}; }
