#include "audio/Audio_Load.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_OggMemory.h"
#include "audio/Audio_Options.h"
#include "audio/Audio_Wav.h"
#include "audio/Sound_Hardware.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "host/Host_Audio.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// OpenAL's error state belongs to the context, which the group loader threads share with the
// main thread: a buffer is judged by what the library answers about it, never by alGetError.
bool BufferHolds(uint32_t buffer, int64_t bytes) {
    if (buffer == 0 || !HostAudio().IsBuffer(buffer)) return false;
    int32_t size = -1;
    HostAudio().GetBufferi(buffer, kAudioSize, &size);
    return size == bytes;
}

// The chunk walk takes the sound chunks in the order of the file, and only the options chunk
// must come before them: sounds, audio groups and the data table may come in any order. The
// data table is kept until the walk is done, when the sounds are bound to it once.
struct LoadedSoundChunks {
    bool sounds = false;
    bool data = false;
    std::vector<AudioEntry> entries;
    std::string dataTag;
    uint32_t dataOffset = 0;
};
LoadedSoundChunks s_loaded;

}  // namespace

void Audio_ForgetLoadedChunks() { s_loaded = LoadedSoundChunks(); }

bool Audio_BindLoadedData() {
    if (!s_loaded.sounds || !s_loaded.data) return true;
    // Without audio groups every sound belongs to group 0. Only group 0's data is in the game
    // file: the others come with their group's file.
    if (g_AudioGroupCount == 0)
        for (CAudioAsset* a : g_AudioAssets)
            if (a != nullptr) a->group = 0;
    int32_t bad = 0;
    if (!Audio_AssignData(s_loaded.entries, 0, &bad)) {
        GameFile_SetError(s_loaded.dataTag.c_str(), s_loaded.dataOffset, "a sound names audio data entry %d of %u", bad,
                          static_cast<unsigned>(s_loaded.entries.size()));
        return false;
    }
    return true;
}

bool Audio_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    if (Audio_Disabled()) return true;
    g_pRunnerLog->Output("Audio_Load()\n");
    std::vector<SoundRecord> records;
    if (!AudioChunk_ReadSounds(file, chunk, records)) return false;
    Audio_FreeAllAssets();
    g_AudioAssets.assign(records.size(), nullptr);
    g_AudioAssetNames.assign(records.size(), std::string());
    for (size_t i = 0; i < records.size(); ++i) {
        const SoundRecord& r = records[i];
        if (!r.present) continue;
        CAudioAsset* a = new CAudioAsset();
        a->fileName = r.fileName != nullptr ? r.fileName : "";
        a->gain = r.volume;
        a->audoIndex = r.audoIndex;
        a->group = r.group;
        Audio_KindFlags(r.kind, a->streamed, a->compressed, a->decompressAtLoad);
        g_AudioAssets[i] = a;
        g_AudioAssetNames[i] = r.name != nullptr ? r.name : "";
    }
    s_loaded.sounds = true;
    return true;
}

bool Audio_AssignData(const std::vector<AudioEntry>& entries, int32_t group, int32_t* badIndex) {
    for (CAudioAsset* a : g_AudioAssets) {
        if (a == nullptr || a->group != group || a->audoIndex < 0) continue;
        if (static_cast<size_t>(a->audoIndex) >= entries.size()) {
            if (badIndex != nullptr) *badIndex = a->audoIndex;
            return false;
        }
    }
    for (CAudioAsset* a : g_AudioAssets) {
        if (a == nullptr || a->group != group) continue;
        a->data = nullptr;
        a->dataLength = 0;
        if (a->audoIndex < 0) continue;
        const AudioEntry& e = entries[static_cast<size_t>(a->audoIndex)];
        a->data = e.bytes;
        a->dataLength = e.bytes != nullptr ? e.length : 0;
    }
    return true;
}

bool Audio_WAVs(const CGameFileReader& file, const GameFileChunk& chunk) {
    if (Audio_Disabled()) return true;
    g_pRunnerLog->Output("Audio_WAVs()\n");
    std::vector<AudioEntry> entries;
    if (!AudioChunk_ReadEntries(file, chunk, entries)) return false;
    s_loaded.data = true;
    s_loaded.entries = std::move(entries);
    s_loaded.dataTag = chunk.tagText;
    s_loaded.dataOffset = chunk.payloadOffset;
    return true;
}

void Audio_PrepareSound(CAudioAsset* asset, int32_t group) {
    if (Audio_Disabled() || asset == nullptr || asset->data == nullptr) return;
    if (g_AudioGroupCount == 0)
        asset->group = 0;
    else if (asset->group != group)
        return;
    if (asset->streamed) {
        asset->resolvedPath.clear();
        return;
    }
    // What follows makes an AL buffer: without a device the sound has none and does not play.
    if (!SoundHardware_Present() && !asset->compressed) {
        asset->alBuffer = -1;
        return;
    }
    if (asset->decompressAtLoad) {
        asset->oggData = asset->data;
        asset->oggLength = asset->dataLength;
        const uint32_t buffer = DecompressOgg(asset);
        asset->alBuffer = buffer != 0 ? static_cast<int32_t>(buffer) : -1;
        return;
    }
    if (asset->compressed) {
        asset->oggData = asset->data;
        asset->oggLength = asset->dataLength;
        return;
    }
    std::vector<uint8_t> copy;
    const uint8_t* image = nullptr;
    size_t size = 0;
    asset->alBuffer = -1;
    if (!Wav_PlayableImage(asset->data, asset->dataLength, copy, image, size)) return;
    const uint32_t buffer = HostAudio().BufferFromWavImage(image, static_cast<int32_t>(size));
    if (buffer != kAudioNone && HostAudio().IsBuffer(buffer)) asset->alBuffer = static_cast<int32_t>(buffer);
}

uint32_t DecompressOgg(CAudioAsset* asset) {
    if (asset == nullptr || asset->oggData == nullptr || asset->oggLength == 0) return 0;
    OggPcm pcm;
    if (!Ogg_DecodeAll(asset->oggData, asset->oggLength, asset->fileName.c_str(), pcm)) return 0;
    uint32_t buffer = 0;
    HostAudio().GenBuffers(1, &buffer);
    if (buffer != 0 && HostAudio().IsBuffer(buffer)) {
        HostAudio().BufferData(buffer, pcm.channels == 1 ? kAudioFormatMono16 : kAudioFormatStereo16, pcm.samples,
                               static_cast<int32_t>(pcm.bytes), pcm.rate);
        if (!BufferHolds(buffer, pcm.bytes)) g_pRunnerLog->Output("OpenAL error: %d (%s)\n", -1, "DecompressOgg: alBufferData");
    }
    MEM_FREE(pcm.samples);
    asset->sampleRate = pcm.rate;
    asset->channels = pcm.channels;
    return buffer;
}
