#include "audio/Sound_Hardware.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_SyncGroup.h"
#include "audio/Audio_Voice.h"
#include "audio/Audio_Wav.h"
#include "audio/Sound_Legacy.h"
#include "audio/Sound_Music.h"
#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "host/Host_HeapPages.h"
#include "host/Host_Process.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

SoundHardware* s_hardware = nullptr;
ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
int32_t s_capacity = 0;

constexpr ALCint kMonoSources = 2048;
// The heap the context takes as it opens (its mixing buffers and sources: about 4 MiB), with room
// to spare.
constexpr size_t kContextHeapRoom = size_t{8} << 20;
constexpr ALCint kStereoSources = 64;

// The output's mixer runs for as long as the device does, whether anything plays or not. A
// device that can pause is paused once nothing has played for a second (a short gap between
// sounds keeps it running), and resumed before anything plays again. The check looks at the
// sources every few frames; it also resumes a paused device whose source was started without
// asking (a stream's thread restarting after an underrun).
constexpr int64_t kIdleMicros = 1000000;
constexpr int32_t kIdleCheckFrames = 15;
LPALCDEVICEPAUSESOFT s_pauseDevice = nullptr;
LPALCDEVICERESUMESOFT s_resumeDevice = nullptr;
std::atomic<bool> s_devicePaused{false};
std::atomic<int64_t> s_lastBusy{0};
int32_t s_framesToCheck = 0;

bool SourcePlaying(ALuint src) {
    if (src == 0) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(src, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// Whether any source of ours is playing, or music is open (its player streams on its own).
bool AnythingPlaying() {
    if (g_SoundMusic.name[0] != '\0') return true;
    for (int32_t i = 0, n = Audio_SourceCount(); i < n; ++i)
        if (SourcePlaying(Audio_SourceName(i))) return true;
    bool playing = false;
    Sound_ForEachHardwareSound([&playing](HardwareSound* h) {
        for (ALuint src : h->sources) playing = playing || SourcePlaying(src);
    });
    return playing || SyncGroup_AnySourcePlaying();
}

void ResumeDevice() {
    if (s_device != nullptr && s_resumeDevice != nullptr && s_devicePaused.exchange(false)) s_resumeDevice(s_device);
}

// Every kIdleCheckFrames frames: resumes the device when something plays, pauses it when
// nothing has for kIdleMicros.
void CheckIdle() {
    if (s_pauseDevice == nullptr || s_resumeDevice == nullptr || --s_framesToCheck > 0) return;
    s_framesToCheck = kIdleCheckFrames;
    const int64_t now = Timing_Time();
    if (AnythingPlaying()) {
        s_lastBusy.store(now);
        ResumeDevice();
    } else if (!s_devicePaused.load() && now - s_lastBusy.load() >= kIdleMicros) {
        s_devicePaused.store(true);
        s_pauseDevice(s_device);
    }
}

bool LogAlError() {
    const ALenum err = alGetError();
    if (err != AL_NO_ERROR) g_pRunnerLog->Output("AL Error : %08x(%d)\n", err, err);
    return err != AL_NO_ERROR;
}

float Clamp01(float g) { return g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g); }

}  // namespace

void SoundHardware::Init() {
    if (Audio_Disabled()) return;
    m_initialised = true;
    // Opening the output, OpenAL and the sound system under it (ALSA, PulseAudio) write their own
    // lines on standard error: a machine without sound gets a dozen. They go to the runner log's
    // file, and standard error gets one plain line when there is no device.
    const bool capturing = Host_Stderr_BeginCapture();
    OpenDevice();
    if (capturing) {
        const std::string said = Host_Stderr_EndCapture();
        if (!said.empty()) Console_AppendRunnerLogFile(said);
    }
    // Said once a process: a game switch opens the device again.
    static bool s_toldNoDevice = false;
    if (s_context == nullptr && !s_toldNoDevice) {
        s_toldNoDevice = true;
        std::fputs("no audio device: running without sound\n", stderr);
        std::fflush(stderr);
    }
}

void SoundHardware::OpenDevice() {
    s_device = alcOpenDevice(nullptr);
    if (s_device == nullptr) {
        g_pRunnerLog->Output("ALUT Error : %s\n", alutGetErrorString(ALUT_ERROR_OPEN_DEVICE));
        return;
    }
    const ALCint attributes[] = {ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, kStereoSources, 0};
    // The context clears megabytes of mixing buffers from the heap: room offered huge pages
    // first, or a game's data that filled the heap's last stretch leaves it a page fault for
    // each 4 KiB.
    Host_HeapPagesReserve(kContextHeapRoom);
    s_context = alcCreateContext(s_device, attributes);
    if (s_context == nullptr || !alcMakeContextCurrent(s_context)) {
        g_pRunnerLog->Output("ALUT Error : %s\n", alutGetErrorString(ALUT_ERROR_CREATE_CONTEXT));
        if (s_context != nullptr) alcDestroyContext(s_context);
        s_context = nullptr;
        alcCloseDevice(s_device);
        s_device = nullptr;
        return;
    }
    ALCint mono = 0, stereo = 0;
    alcGetIntegerv(s_device, ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(s_device, ALC_STEREO_SOURCES, 1, &stereo);
    s_capacity = mono + stereo > 0 ? mono + stereo : 256;
    s_pauseDevice = nullptr;
    s_resumeDevice = nullptr;
    // A file writer records silence as well as sound: pausing it would take the gaps out of
    // the recording and move every later sound, so it always runs.
    const ALCchar* name = alcGetString(s_device, ALC_DEVICE_SPECIFIER);
    const bool writesFile = name != nullptr && std::strstr(name, "File Writer") != nullptr;
    if (!writesFile && alcIsExtensionPresent(s_device, "ALC_SOFT_pause_device")) {
        s_pauseDevice = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(s_device, "alcDevicePauseSOFT"));
        s_resumeDevice = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(s_device, "alcDeviceResumeSOFT"));
    }
    s_devicePaused.store(false);
    s_lastBusy.store(Timing_Time());
    s_framesToCheck = kIdleCheckFrames;
    if (!alutInitWithoutContext(nullptr, nullptr))
        g_pRunnerLog->Output("ALUT Error : %s\n", alutGetErrorString(alutGetError()));
    LogAlError();
}

void SoundHardware::Quit() {
    if (!m_initialised) return;
    Audio_Shutdown();
    Sound_ReleaseSlots();
    if (s_context != nullptr) {
        alutExit();
        StopMusic();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_context);
        s_context = nullptr;
    }
    // The output device writes out what it still holds (a wave file gets its sizes) as it closes.
    ResumeDevice();
    if (s_device != nullptr) alcCloseDevice(s_device);
    s_pauseDevice = nullptr;
    s_resumeDevice = nullptr;
    s_device = nullptr;
    s_capacity = 0;
    m_initialised = false;
}

void SoundHardware::Tick() {
    if (Audio_Disabled() || !SoundHardware_Present()) return;
    const ALenum err = alGetError();
    if (err != AL_NO_ERROR) g_pRunnerLog->Output("OpenAL error: %d (%s)\n", err, "SoundHardware::Tick");
    Sound_ForEachHardwareSound([this](HardwareSound* h) {
        if (h->fadeFrames <= 0) return;
        h->gain = Clamp01(h->gain + h->gainStep);
        --h->fadeFrames;
        for (ALuint src : h->sources) {
            ALint state = AL_STOPPED;
            alGetSourcei(src, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) alSourcef(src, AL_GAIN, h->gain * m_masterVolume);
        }
    });
    if (g_SoundMusic.fadeFrames > 0) {
        --g_SoundMusic.fadeFrames;
        g_SoundMusic.volume += g_SoundMusic.gainStep;
        MP3_SetVolume(g_SoundMusic.volume);
    }
    MP3_Tick();
}

HardwareSound* SoundHardware::Load(const uint8_t* wav, uint32_t length) {
    if (Audio_Disabled() || !SoundHardware_Present() || wav == nullptr) return nullptr;
    // The WAV reader trusts the sizes inside an image: it sees only checked images.
    std::vector<uint8_t> copy;
    const uint8_t* image = nullptr;
    size_t imageSize = 0;
    if (!Wav_PlayableImage(wav, length, copy, image, imageSize)) {
        g_pRunnerLog->Output("ALUT error on load %08x(%d) : %s\n", ALUT_ERROR_UNSUPPORTED_FILE_TYPE,
                             ALUT_ERROR_UNSUPPORTED_FILE_TYPE, alutGetErrorString(ALUT_ERROR_UNSUPPORTED_FILE_TYPE));
        return nullptr;
    }
    alGetError();
    const ALuint buffer = alutCreateBufferFromFileImage(image, static_cast<ALsizei>(imageSize));
    const ALenum alutError = alutGetError();
    if (buffer == AL_NONE || alutError != ALUT_ERROR_NO_ERROR) {
        g_pRunnerLog->Output("ALUT error on load %08x(%d) : %s\n", alutError, alutError, alutGetErrorString(alutError));
        return nullptr;
    }
    const ALenum err = alGetError();
    if (err != AL_NO_ERROR) {
        g_pRunnerLog->Output("AL error on load %08x(%d)\n", err, err);
        alDeleteBuffers(1, &buffer);
        return nullptr;
    }
    HardwareSound* h = new HardwareSound();
    h->buffer = buffer;
    alGenSources(4, h->sources);
    LogAlError();
    for (ALuint src : h->sources) {
        alSourcei(src, AL_BUFFER, static_cast<ALint>(buffer));
        LogAlError();
    }
    return h;
}

void SoundHardware::Free(HardwareSound* h) {
    if (h == nullptr) return;
    if (SoundHardware_Present()) {
        alSourceStopv(4, h->sources);
        alDeleteSources(4, h->sources);
        alDeleteBuffers(1, &h->buffer);
    }
    delete h;
}

void SoundHardware::Play(HardwareSound* h, bool loop) {
    if (Audio_Disabled() || h == nullptr) return;
    SoundHardware_Wake();
    const ALuint src = h->sources[h->nextSource];
    h->nextSource = (h->nextSource + 1) % 4;
    alSourcef(src, AL_GAIN, h->gain * m_masterVolume);
    alSourcei(src, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(src);
}

void SoundHardware::Stop(HardwareSound* h) {
    if (Audio_Disabled() || h == nullptr) return;
    alSourceStopv(4, h->sources);
}

bool SoundHardware::Playing(const HardwareSound* h) const {
    if (Audio_Disabled() || h == nullptr) return false;
    for (ALuint src : h->sources) {
        ALint state = AL_STOPPED;
        alGetSourcei(src, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return true;
    }
    return false;
}

void SoundHardware::SetVolume(HardwareSound* target, float volume, double milliseconds) {
    if (Audio_Disabled()) return;
    const int32_t frames = Audio_FadeFrames(milliseconds);
    if (target == nullptr) {
        g_SoundMusic.gainStep = (volume - g_SoundMusic.volume) / static_cast<float>(frames);
        g_SoundMusic.fadeFrames = frames;
        return;
    }
    target->gainStep = (volume - target->gain) / static_cast<float>(frames);
    target->fadeFrames = frames;
}

void SoundHardware::PlayMP3(const char* fileName, bool loop) {
    if (Audio_Disabled()) return;
    if (g_SoundMusic.name[0] != '\0') StopMusic();
    std::snprintf(g_SoundMusic.name, sizeof g_SoundMusic.name, "%s", fileName != nullptr ? fileName : "");
    SoundHardware_Wake();
    MP3_Play(g_SoundMusic.name, loop);
}

void SoundHardware::PlayMIDI(const char* fileName, bool loop) {
    if (Audio_Disabled()) return;
    if (g_SoundMusic.name[0] != '\0') StopMusic();
    std::snprintf(g_SoundMusic.name, sizeof g_SoundMusic.name, "%s", Sound_Mp3Twin(fileName).c_str());
    SoundHardware_Wake();
    MP3_Play(g_SoundMusic.name, loop);
}

void SoundHardware::StopMusic() {
    if (Audio_Disabled()) return;
    g_SoundMusic.name[0] = '\0';
    MP3_Stop();
}

SoundHardware* SoundHardware_Get() { return s_hardware; }

int32_t SoundHardware_SourceCapacity() { return s_capacity; }

bool SoundHardware_Present() { return s_context != nullptr; }

void SoundHardware_Wake() {
    s_lastBusy.store(Timing_Time());
    ResumeDevice();
}

bool SoundHardware_DevicePaused() { return s_devicePaused.load(); }

void Sound_PlatformInit() {}
void Sound_LoadHook() {}

bool Sound_Prepare() {
    delete s_hardware;
    s_hardware = new SoundHardware();
    s_hardware->Init();
    Audio_Init();
    return true;
}

void Sound_Tick() {
    if (Audio_Disabled()) return;
    if (s_hardware != nullptr) s_hardware->Tick();
    Audio_Tick();
    if (SoundHardware_Present()) CheckIdle();
}

void Sound_Quit() {
    if (s_hardware == nullptr) return;
    s_hardware->Quit();
    delete s_hardware;
    s_hardware = nullptr;
}

void Sound_Clear() {
    Audio_ForgetLoadedChunks();
    Sound_ClearList();
}

void Sound_Free() {
    // What the loaders made for a game that never reached the device (a failed start, -noaudio
    // after the chunks were read) goes here; after Sound_Quit nothing is left.
    AudioGroup_Free();
    Audio_FreeAllAssets();
    Audio_FreeEmitters();
    Sound_FreeList();
}
