#include "audio/Sound_Hardware.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_Voice.h"
#include "foundation/Console.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

namespace {

SoundHardware* s_hardware = nullptr;
ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
int32_t s_capacity = 0;

constexpr ALCint kMonoSources = 2048;
constexpr ALCint kStereoSources = 64;

void LogAlError() {
    const ALenum err = alGetError();
    if (err != AL_NO_ERROR) g_pRunnerLog->Output("AL Error : %08x(%d)\n", err, err);
}

}  // namespace

void SoundHardware::Init() {
    if (Audio_Disabled()) return;
    m_initialised = true;
    s_device = alcOpenDevice(nullptr);
    if (s_device == nullptr) {
        g_pRunnerLog->Output("ALUT Error : %s\n", alutGetErrorString(ALUT_ERROR_OPEN_DEVICE));
        return;
    }
    const ALCint attributes[] = {ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, kStereoSources, 0};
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
    if (!alutInitWithoutContext(nullptr, nullptr))
        g_pRunnerLog->Output("ALUT Error : %s\n", alutGetErrorString(alutGetError()));
    LogAlError();
}

void SoundHardware::Quit() {
    if (!m_initialised) return;
    Audio_Shutdown();
    if (s_context != nullptr) {
        alutExit();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_context);
        s_context = nullptr;
    }
    // The output device writes out what it still holds (a wave file gets its sizes) as it closes.
    if (s_device != nullptr) alcCloseDevice(s_device);
    s_device = nullptr;
    s_capacity = 0;
    m_initialised = false;
}

void SoundHardware::Tick() {
    if (Audio_Disabled() || s_context == nullptr) return;
    const ALenum err = alGetError();
    if (err != AL_NO_ERROR) g_pRunnerLog->Output("OpenAL error: %d (%s)\n", err, "SoundHardware::Tick");
}

int32_t SoundHardware_SourceCapacity() { return s_capacity; }

void Sound_PlatformInit() {}
void Sound_LoadHook() {}

bool Sound_Prepare() {
    delete s_hardware;
    s_hardware = new SoundHardware();
    s_hardware->Init();
    Audio_Init();
    return true;
}

bool Sound_Preload() { return true; }

void Sound_Tick() {
    if (Audio_Disabled()) return;
    if (s_hardware != nullptr) s_hardware->Tick();
    Audio_Tick();
}

void Sound_Quit() {
    if (s_hardware == nullptr) return;
    s_hardware->Quit();
    delete s_hardware;
    s_hardware = nullptr;
}

void Sound_Clear() { Audio_ForgetLoadedChunks(); }

void Sound_Free() {
    // What the loaders made for a game that never reached the device (a failed start, -noaudio
    // after the chunks were read) goes here; after Sound_Quit nothing is left.
    AudioGroup_Free();
    Audio_FreeAllAssets();
    Audio_FreeEmitters();
}
