/*
 * Keeps the older sound system's list of sounds and plays them through the sound device.
 * Sound_Init and Wave_Init fill the list from the game file, and Bind joins each sound to its wave
 * data. CSound::CreateChannel then takes a slot, loads the wave into it where the kind needs one,
 * and keeps the slot's index in channel. Playing and stopping go by that slot, except that music
 * is recognised by file name and goes to the device's music player. Sound_ReleaseSlots drops the
 * slots but keeps the sounds, so a new device can load them again.
 */
#include "audio/Sound_Legacy.h"

#include "audio/Audio_Chunks.h"
#include "audio/Audio_Options.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Music.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Stream.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The hardware stays null for music, which plays by file name, and where loading failed.
struct SoundSlot {
    bool inUse = false;
    bool flag = false;
    int32_t kind = 0;
    HardwareSound* hardware = nullptr;
};

// Owns the sounds. A null entry is an absent or deleted sound; s_names runs parallel, so both must
// grow together.
std::vector<CSound*> s_sounds;
std::vector<std::string> s_names;
std::vector<SoundSlot> s_slots;
// The AUDO entries, kept so that the sounds bind in either chunk order.
std::vector<AudioEntry> s_entries;
bool s_loaded = false;

// The copy is made with new[], and CSound::Reset frees it with delete[].
char* Copy(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text);
    char* out = new char[n + 1];
    std::memcpy(out, text, n + 1);
    return out;
}

// Runs after either chunk is read, and clears each pointer first so that none is left from earlier
// entries. A sound whose index is out of range or whose entry has no bytes stays null.
void Bind() {
    for (CSound* s : s_sounds) {
        if (s == nullptr) continue;
        s->soundData = nullptr;
        if (s->audoIndex >= 0 && static_cast<size_t>(s->audoIndex) < s_entries.size() &&
            s_entries[static_cast<size_t>(s->audoIndex)].bytes != nullptr)
            // The entry's bytes start after its 32-bit length; the record points at the length.
            s->soundData = s_entries[static_cast<size_t>(s->audoIndex)].bytes - 4;
    }
}

uint32_t EntryLength(const uint8_t* soundData) {
    uint32_t n = 0;
    std::memcpy(&n, soundData, 4);
    return n;
}

// Adding a slot can move the whole vector, so a SoundSlot pointer must not be held across this
// call; the index stays good until Sound_ReleaseSlots.
int32_t NewSlot(int32_t kind) {
    size_t i = 0;
    while (i < s_slots.size() && s_slots[i].inUse) ++i;
    if (i == s_slots.size()) s_slots.emplace_back();
    SoundSlot& slot = s_slots[i];
    slot.inUse = true;
    slot.flag = false;
    // Kind 3 is kept as 1, the value by which Sound_SetVolume picks the music.
    slot.kind = kind == 3 ? 1 : kind;
    slot.hardware = nullptr;
    return static_cast<int32_t>(i);
}

// Accepts the -1 of a sound without a slot, and answers null for it.
SoundSlot* SlotAt(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(s_slots.size())) return nullptr;
    return &s_slots[static_cast<size_t>(slot)];
}

HardwareSound* LoadInto(int32_t slot, const uint8_t* wav, uint32_t length) {
    SoundHardware* device = SoundHardware_Get();
    if (device == nullptr) return nullptr;
    // The slot must exist already. Load gives null when audio is disabled, no output is open or
    // the image cannot be played, and the slot then stays silent.
    s_slots[static_cast<size_t>(slot)].hardware = device->Load(wav, length);
    return s_slots[static_cast<size_t>(slot)].hardware;
}

bool EndsWith(const std::string& lower, const char* ending) {
    const size_t n = std::strlen(ending);
    return lower.size() >= n && lower.compare(lower.size() - n, n, ending) == 0;
}

std::string Lower(const char* text) {
    std::string s = text != nullptr ? text : "";
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool Legacy() { return !Audio_Disabled(); }

// Whether the file is the music now playing: a MIDI file plays as its MP3 twin.
bool IsMusic(const char* fileName) {
    if (fileName == nullptr || g_SoundMusic.name[0] == '\0') return false;
    if (std::strcmp(g_SoundMusic.name, fileName) == 0) return true;
    const std::string lower = Lower(fileName);
    return (EndsWith(lower, ".mid") || EndsWith(lower, ".midi")) && Sound_Mp3Twin(fileName) == g_SoundMusic.name;
}

}  // namespace

CSound::~CSound() { Reset(); }

void CSound::Reset() {
    kind = -1;
    delete[] extension;
    extension = nullptr;
    delete[] fileName;
    fileName = nullptr;
    CStream::Delete(data);
    data = nullptr;
    preload = true;
    effects = 0;
    volume = 1.0;
    pan = 0.0;
    channel = -1;
    soundData = nullptr;
}

bool CSound::LoadFromFile(const char* name, int32_t newKind, bool newPreload) {
    Reset();
    // Reset has run by now, so a failed load leaves an empty sound, not the previous one.
    if (name == nullptr || (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name))) return false;
    const char* base = name;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    // Searched in the base name only, so a dot in a folder does not count: "a.b/tune" has an empty
    // extension.
    const char* dot = std::strrchr(base, '.');
    extension = Copy(dot != nullptr ? dot : "");
    fileName = Copy(base);
    data = new CStream();
    data->LoadFromFile(name, 0);
    kind = newKind;
    preload = newPreload;
    // Comes last, as CreateChannel reads kind, extension and data. Without preload, GetChannel
    // does it on first use.
    if (preload) CreateChannel();
    return true;
}

int32_t CSound::GetChannel() {
    if (channel < 0) CreateChannel();
    // Still -1 when the sound has nothing to load; the next call tries again.
    return channel;
}

void CSound::CreateChannel() {
    // An MP3 file of a kind other than 0 gets a slot but no hardware: Sound_PlayChannel plays it
    // by its name.
    if (kind != 0 && extension != nullptr && std::strncmp(extension, ".mp3", 4) == 0) {
        channel = NewSlot(kind);
    } else {
        if (kind >= 0 && kind <= 2) {
            const bool hasStream = data != nullptr && data->GetMemory() != nullptr && data->GetSize() > 0;
            if (soundData == nullptr && !hasStream) return;
            channel = NewSlot(kind);
            // Wave data from the game file is preferred to a loaded stream. Its length stands in
            // the 4 bytes ahead of the image, hence soundData + 4.
            if (soundData != nullptr) {
                if (s_slots[static_cast<size_t>(channel)].kind != 1)
                    LoadInto(channel, soundData + 4, EntryLength(soundData));
            } else {
                LoadInto(channel, data->GetMemory(), static_cast<uint32_t>(data->GetSize()));
            }
        }
        if (kind == 3) channel = NewSlot(kind);
    }
    // For a slot of kind 1 or 3 this sets the volume of the music, whichever file is playing.
    if (channel >= 0) Sound_SetVolume(channel, volume, 0.0);
}

bool Sound_Init(const CGameFileReader& file, const GameFileChunk& chunk) {
    g_pRunnerLog->Output("Sound_Init()\n");
    std::vector<SoundRecord> records;
    // Read into a local first: when the chunk cannot be read, the present list stays as it was.
    if (!AudioChunk_ReadSounds(file, chunk, records)) return false;
    // The wave data may come before the sounds in the file: it stays for the binding below.
    std::vector<AudioEntry> entries = std::move(s_entries);
    Sound_ClearList();
    s_entries = std::move(entries);
    s_loaded = true;
    // Absent records keep their null, so a sound's index is its place in the records.
    s_sounds.assign(records.size(), nullptr);
    s_names.assign(records.size(), std::string());
    for (size_t i = 0; i < records.size(); ++i) {
        const SoundRecord& r = records[i];
        if (!r.present) continue;
        CSound* s = new CSound();
        s->kind = r.kind;
        s->extension = Copy(r.extension != nullptr ? r.extension : "");
        s->fileName = Copy(r.fileName != nullptr ? r.fileName : "");
        s->effects = r.effects;
        s->volume = r.volume;
        s->pan = r.pan;
        // The older system's record keeps its preload flag where the current one keeps the group.
        s->preload = r.group != 0;
        s->audoIndex = r.audoIndex;
        s_sounds[i] = s;
        s_names[i] = r.name != nullptr ? r.name : "";
    }
    Bind();
    return true;
}

bool Wave_Init(const CGameFileReader& file, const GameFileChunk& chunk) {
    g_pRunnerLog->Output("Wave_Init()\n");
    if (!AudioChunk_ReadEntries(file, chunk, s_entries)) return false;
    Bind();
    return true;
}

// Expects the device to exist. A slot made without one has no hardware, yet its channel is no
// longer negative, so the sound is passed over until Sound_ReleaseSlots resets it.
bool Sound_Preload() {
    for (CSound* s : s_sounds)
        if (s != nullptr && s->preload && s->channel < 0) s->CreateChannel();
    return true;
}

bool Sound_ListLoaded() { return s_loaded; }

CSound* Sound_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_sounds.size())) return nullptr;
    return s_sounds[static_cast<size_t>(index)];
}

bool Sound_Exists(int32_t index) { return Sound_Get(index) != nullptr; }

const char* Sound_GetName(int32_t index) {
    if (Sound_Get(index) == nullptr) return "<undefined>";
    // The pointer lasts only until the name or the list changes.
    return s_names[static_cast<size_t>(index)].c_str();
}

int32_t Sound_Count() { return static_cast<int32_t>(s_sounds.size()); }

int32_t Sound_Add(const char* fileName, int32_t kind, bool preload) {
    s_sounds.push_back(new CSound());
    s_names.emplace_back(fileName != nullptr ? fileName : "");
    const int32_t index = static_cast<int32_t>(s_sounds.size()) - 1;
    return s_sounds.back()->LoadFromFile(fileName, kind, preload) ? index : -1;
}

// Only the range is checked, so a deleted sound's index can be filled again.
bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload) {
    if (index < 0 || index >= static_cast<int32_t>(s_sounds.size())) return false;
    delete s_sounds[static_cast<size_t>(index)];
    s_sounds[static_cast<size_t>(index)] = new CSound();
    return s_sounds[static_cast<size_t>(index)]->LoadFromFile(fileName, kind, preload);
}

bool Sound_Delete(int32_t index) {
    CSound* s = Sound_Get(index);
    if (s == nullptr) return false;
    delete s;
    // Cleared in place, not erased, so that later sounds keep their indices.
    s_sounds[static_cast<size_t>(index)] = nullptr;
    s_names[static_cast<size_t>(index)].clear();
    return true;
}

void Sound_PlayChannel(const char* fileName, int32_t slot, bool loop) {
    if (!Legacy()) return;
    SoundHardware* device = SoundHardware_Get();
    if (device == nullptr) return;
    const std::string lower = Lower(fileName);
    // The file name decides before the slot does: for music the slot goes unused, and for other
    // files an index outside the table plays nothing.
    if (EndsWith(lower, ".mp3")) {
        device->PlayMP3(fileName, loop);
    } else if (EndsWith(lower, ".mid") || EndsWith(lower, ".midi")) {
        device->PlayMIDI(fileName, loop);
    } else if (SoundSlot* s = SlotAt(slot)) {
        device->Play(s->hardware, loop);
    }
}

void Sound_StopChannel(const char* fileName, int32_t slot) {
    SoundHardware* device = SoundHardware_Get();
    if (device == nullptr) return;
    // Music does not play on the slot's sources, so the name is checked first.
    if (IsMusic(fileName)) {
        device->StopMusic();
        return;
    }
    if (SoundSlot* s = SlotAt(slot)) device->Stop(s->hardware);
}

bool Sound_IsPlaying(const char* fileName, int32_t slot) {
    if (Audio_Disabled()) return false;
    SoundHardware* device = SoundHardware_Get();
    if (device == nullptr) return false;
    if (IsMusic(fileName)) return MP3_ModeIsPlaying();
    const SoundSlot* s = SlotAt(slot);
    return s != nullptr && device->Playing(s->hardware);
}

void Sound_StopAll() {
    SoundHardware* device = SoundHardware_Get();
    if (device == nullptr) return;
    for (SoundSlot& s : s_slots)
        if (s.inUse) device->Stop(s.hardware);
    device->StopMusic();
}

void Sound_SetVolume(int32_t slot, double volume, double milliseconds) {
    SoundHardware* device = SoundHardware_Get();
    SoundSlot* s = SlotAt(slot);
    if (device == nullptr || s == nullptr) return;
    // A null target stands for the music, so all slots of kind 1 share one volume.
    if (s->kind == 1)
        device->SetVolume(nullptr, static_cast<float>(volume), milliseconds);
    else if (s->hardware != nullptr)
        device->SetVolume(s->hardware, static_cast<float>(volume), milliseconds);
}

void Sound_SetMasterVolume(float volume) {
    if (SoundHardware* device = SoundHardware_Get()) device->SetMasterVolume(volume);
}

// The function passed in must not add or release slots, since the loop walks the vector itself.
void Sound_ForEachHardwareSound(const std::function<void(HardwareSound*)>& fn) {
    for (SoundSlot& s : s_slots)
        if (s.inUse && s.hardware != nullptr) fn(s.hardware);
}

// Call it while the device still exists, since sources and buffers are freed through it.
void Sound_ReleaseSlots() {
    SoundHardware* device = SoundHardware_Get();
    for (SoundSlot& s : s_slots) {
        if (device != nullptr) device->Free(s.hardware);
        s.hardware = nullptr;
    }
    s_slots.clear();
    // The sounds forget their slots: a new device makes them again.
    for (CSound* s : s_sounds)
        if (s != nullptr) s->channel = -1;
}

void Sound_ClearList() {
    for (CSound* s : s_sounds) delete s;
    s_sounds.clear();
    s_names.clear();
    s_entries.clear();
    s_loaded = false;
}

void Sound_FreeList() {
    Sound_ReleaseSlots();
    Sound_ClearList();
}
