/*
 * Turns files named at run time into sound records in g_AudioStreams, and takes them out again in
 * two steps. Destroying a stream stops its voices and empties its slot at once, while the record
 * moves to s_retired. Audio_ReapStreams frees it from there once no decoding channel or sync-group
 * layer names it.
 */
#include "audio/Audio_Stream.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_SyncGroup.h"
#include "audio/Audio_Voice.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Destroyed streams whose records a channel or layer may still name.
std::vector<CAudioAsset*> s_retired;

}  // namespace

int32_t Audio_CreateStream(const char* fileName) {
    if (fileName == nullptr) fileName = "";
    std::string path;
    if (LoadSave_SaveFileExists(fileName))
        path = LoadSave_ResolveSavePath(fileName);
    else if (LoadSave_BundleFileExists(fileName))
        path = LoadSave_ResolveBundlePath(fileName);
    if (path.empty()) {
        g_pRunnerLog->Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    const size_t slot = Audio_TakeSlot(g_AudioStreams, 1);
    CAudioAsset* stream = new CAudioAsset();
    stream->alBuffer = 0;
    stream->channels = 1;
    stream->length = 0.0f;
    stream->streamed = true;
    stream->compressed = true;
    stream->fileName = path;
    stream->resolvedPath = path;
    g_AudioStreams[slot] = stream;
    // The id is the slot plus the base: with the base at 300000, slot 2 becomes 300002.
    const int32_t id = kAudioStreamBase + static_cast<int32_t>(slot);
    g_pRunnerLog->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id) {
    // Keeps the slot index below from going negative, which the cast to size_t would turn into a
    // huge one.
    if (id < kAudioStreamBase || id >= kAudioVoiceBase) {
        g_pRunnerLog->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    CAudioAsset* stream = Audio_GetSound(id);
    if (stream == nullptr) return -1;
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CAudioVoice* v = Audio_VoiceAt(i);
        if (v != nullptr && v->active && v->soundId == id) {
            Audio_StopVoice(v, true);
            // The id may name a new stream soon: the voice no longer plays this one.
            v->soundId = -1;
        }
    }
    g_AudioStreams[static_cast<size_t>(id - kAudioStreamBase)] = nullptr;
    // Retired before the reap, so a stream that nothing decodes is freed within this call.
    s_retired.push_back(stream);
    Audio_ReapStreams(false);
    return 1;
}

void Audio_ReapStreams(bool all) {
    auto unused = [all](CAudioAsset* s) {
        if (!all && (COggAudio_NamesSound(s) || SyncGroup_NamesSound(s))) return false;
        Audio_FreeAsset(s);
        return true;
    };
    // remove_if calls the predicate once per element, so a record is freed once even though the
    // predicate does the freeing.
    s_retired.erase(std::remove_if(s_retired.begin(), s_retired.end(), unused), s_retired.end());
}
