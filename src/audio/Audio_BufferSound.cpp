/*
 * Makes a playable sound record from a range of a script buffer and takes it down again. Creation
 * checks the request first, then takes a slot, uploads the bytes when there is sound hardware, and
 * publishes the record under an id built from the slot. Freeing goes the other way: voices, in-use
 * count, record, slot. The two must stay paired, because creation raises the script buffer's
 * in-use count and freeing lowers it.
 */
#include "audio/Audio_BufferSound.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "data/Buffer.h"
#include "foundation/Console.h"
#include "host/Host_Audio.h"
#include "vm/Code_Error.h"

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    // The refusals all come before the slot is taken, so a refused request leaves the lists and
    // the in-use count as they were.
    if (!Audio_NewSystem()) return -1;
    if (type != buffer_u8 && type != buffer_s16) {
        Code_Error("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr) {
        g_pRunnerLog->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    const int64_t used = buffer->m_UsedSize;
    if (used <= 0) {
        g_pRunnerLog->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    if (rate < 1000) rate = 1000;
    if (rate > 48000) rate = 48000;
    if (channels < 0 || channels > 2) {
        Code_Error("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (offset < 0) offset = 0;
    // The range in 64 bits: offset + length cannot wrap round, and a negative length is refused.
    const int64_t bytes = length == 0 ? used - offset : length;
    // With 1000 used bytes, offset 200 and length 0 give 800 bytes. Offset 1000 with length 0
    // gives 0 bytes and is refused.
    if (bytes <= 0 || static_cast<int64_t>(offset) + bytes > used) {
        g_pRunnerLog->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                             offset, length);
        return -1;
    }
    const size_t slot = Audio_TakeSlot(g_AudioBufferSounds, 16);
    CAudioAsset* sound = new CAudioAsset();
    const bool stereo = channels == 1;
    const int32_t sampleBytes = type == buffer_s16 ? 2 : 1;
    // Without hardware the record is still made and gets an id; its alBuffer stays -1, while its
    // length and rate are filled in as usual.
    if (SoundHardware_Present()) {
        uint32_t name = 0;
        HostAudio().GenBuffers(1, &name);
        Audio_CheckError("Audio_CreateBufferSound(1)");
        // Layout 2 (3-D) takes a mono format, since OpenAL does not position stereo buffers in
        // space.
        const int32_t format = stereo ? (sampleBytes == 2 ? kAudioFormatStereo16 : kAudioFormatStereo8)
                                      : (sampleBytes == 2 ? kAudioFormatMono16 : kAudioFormatMono8);
        HostAudio().BufferData(name, format, buffer->m_pData + offset, static_cast<int32_t>(bytes), rate);
        Audio_CheckError("Audio_CreateBufferSound(2)");
        if (name != 0) sound->alBuffer = static_cast<int32_t>(name);
    }
    sound->channels = stereo ? 2 : 1;
    sound->sampleRate = rate;
    // Seconds are bytes divided by bytes per second: 88200 bytes of 16-bit mono at 44100 give
    // 88200 / (44100 * 1 * 2) = 1.0.
    sound->length = static_cast<float>(static_cast<double>(bytes) / (static_cast<double>(rate) * sound->channels * sampleBytes));
    sound->bufferId = bufferId;
    ++buffer->m_InUseCount;
    g_AudioBufferSounds[slot] = sound;
    return kAudioBufferSoundBase + static_cast<int32_t>(slot);
}

int32_t Audio_FreeBufferSound(int32_t id) {
    if (id < kAudioBufferSoundBase || id >= kAudioQueueBase) return 0;
    CAudioAsset* sound = Audio_GetSound(id);
    if (sound == nullptr) return 0;
    // Voices must stop before the record goes: they play from its buffer, and OpenAL refuses to
    // delete a buffer that a source still holds.
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CAudioVoice* v = Audio_VoiceAt(i);
        if (v != nullptr && v->active && v->soundId == id) Audio_StopVoice(v, true);
    }
    // The script buffer is looked up again by id because it may no longer exist, and the test
    // above 0 keeps the count from going negative.
    if (IBuffer* buffer = Buffer_Get(sound->bufferId); buffer != nullptr && buffer->m_InUseCount > 0)
        --buffer->m_InUseCount;
    Audio_FreeAsset(sound);
    // Clearing the slot makes the old id answer null and lets a later sound take the slot, and
    // with it the same id.
    g_AudioBufferSounds[static_cast<size_t>(id - kAudioBufferSoundBase)] = nullptr;
    return 1;
}
