#include "audio/Sound_Hardware.h"

#include "audio/Audio_Options.h"
#include "audio/Audio_Wav.h"
#include "audio/Sound_Music.h"
#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "host/Host_Audio.h"
#include "host/Host_Process.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

SoundHardware* s_hardware = nullptr;
bool s_outputOpen = false;
int32_t s_capacity = 0;

constexpr int32_t kMonoSources = 2048;
constexpr int32_t kStereoSources = 64;

// The output's mixer runs for as long as the device does, whether anything plays or not. A
// device that can pause is paused once nothing has played for a second (a short gap between
// sounds keeps it running), and resumed before anything plays again. The check looks at the
// sources every few frames; it also resumes a paused device whose source was started without
// asking (a stream's thread restarting after an underrun).
constexpr int64_t kIdleMicros = 1000000;
constexpr int32_t kIdleCheckFrames = 15;
bool s_canPause = false;
std::atomic<bool> s_devicePaused{false};
std::atomic<int64_t> s_lastBusy{0};
int32_t s_framesToCheck = 0;

void ResumeDevice() {
    if (s_outputOpen && s_canPause && s_devicePaused.exchange(false)) HostAudio().ResumeDevice();
}

}  // namespace

// Every kIdleCheckFrames frames: resumes the device when something plays, pauses it when
// nothing has for kIdleMicros.
void SoundHardware_CheckIdle(bool (*anythingPlaying)()) {
    if (!SoundHardware_Present() || !s_canPause || --s_framesToCheck > 0) return;
    s_framesToCheck = kIdleCheckFrames;
    const int64_t now = Timing_Time();
    if (anythingPlaying()) {
        s_lastBusy.store(now);
        ResumeDevice();
    } else if (!s_devicePaused.load() && now - s_lastBusy.load() >= kIdleMicros) {
        s_devicePaused.store(true);
        HostAudio().PauseDevice();
    }
}

namespace {

bool LogAlError() {
    const int32_t err = HostAudio().GetError();
    if (err != kAudioNoError) g_pRunnerLog->Output("AL Error : %08x(%d)\n", err, err);
    return err != kAudioNoError;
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
    if (!s_outputOpen && !s_toldNoDevice) {
        s_toldNoDevice = true;
        std::fputs("no audio device: running without sound\n", stderr);
        std::fflush(stderr);
    }
}

void SoundHardware::OpenDevice() {
    IAudioBackend& out = HostAudio();
    const HostAudioOpen opened = out.OpenOutput(kMonoSources, kStereoSources);
    if (opened != HostAudioOpen::kOpened) {
        const int32_t code = opened == HostAudioOpen::kNoDevice ? kAudioToolkitOpenDevice : kAudioToolkitCreateContext;
        g_pRunnerLog->Output("ALUT Error : %s\n", out.ToolkitErrorText(code));
        return;
    }
    s_outputOpen = true;
    const int32_t capacity = out.SourceCapacity();
    s_capacity = capacity > 0 ? capacity : 256;
    // A file writer records silence as well as sound: pausing it would take the gaps out of
    // the recording and move every later sound, so it always runs.
    s_canPause = !out.WritesFile() && out.CanPause();
    s_devicePaused.store(false);
    s_lastBusy.store(Timing_Time());
    s_framesToCheck = kIdleCheckFrames;
    if (!out.ToolkitInit()) g_pRunnerLog->Output("ALUT Error : %s\n", out.ToolkitErrorText(out.ToolkitError()));
    LogAlError();
}

void SoundHardware::Quit() {
    if (!m_initialised) return;
    if (s_outputOpen) {
        HostAudio().ToolkitExit();
        StopMusic();
    }
    // The output device writes out what it still holds (a wave file gets its sizes) as it closes.
    ResumeDevice();
    HostAudio().CloseOutput();
    s_outputOpen = false;
    s_canPause = false;
    s_capacity = 0;
    m_initialised = false;
}

bool SoundHardware::BeginTick() {
    if (Audio_Disabled() || !SoundHardware_Present()) return false;
    const int32_t err = HostAudio().GetError();
    if (err != kAudioNoError) g_pRunnerLog->Output("OpenAL error: %d (%s)\n", err, "SoundHardware::Tick");
    return true;
}

void SoundHardware::TickFade(HardwareSound* h) {
    if (h->fadeFrames <= 0) return;
    h->gain = Clamp01(h->gain + h->gainStep);
    --h->fadeFrames;
    for (uint32_t src : h->sources) {
        int32_t state = kAudioStopped;
        HostAudio().GetSourcei(src, kAudioSourceState, &state);
        if (state == kAudioPlaying) HostAudio().Sourcef(src, kAudioGain, h->gain * m_masterVolume);
    }
}

void SoundHardware::TickMusic() {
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
        g_pRunnerLog->Output("ALUT error on load %08x(%d) : %s\n", kAudioToolkitUnsupportedFileType,
                             kAudioToolkitUnsupportedFileType,
                             HostAudio().ToolkitErrorText(kAudioToolkitUnsupportedFileType));
        return nullptr;
    }
    HostAudio().GetError();
    const uint32_t buffer = HostAudio().BufferFromWavImage(image, static_cast<int32_t>(imageSize));
    const int32_t alutError = HostAudio().ToolkitError();
    if (buffer == kAudioNone || alutError != kAudioToolkitNoError) {
        g_pRunnerLog->Output("ALUT error on load %08x(%d) : %s\n", alutError, alutError,
                             HostAudio().ToolkitErrorText(alutError));
        return nullptr;
    }
    const int32_t err = HostAudio().GetError();
    if (err != kAudioNoError) {
        g_pRunnerLog->Output("AL error on load %08x(%d)\n", err, err);
        HostAudio().DeleteBuffers(1, &buffer);
        return nullptr;
    }
    HardwareSound* h = new HardwareSound();
    h->buffer = buffer;
    HostAudio().GenSources(4, h->sources);
    LogAlError();
    for (uint32_t src : h->sources) {
        HostAudio().Sourcei(src, kAudioBuffer, static_cast<int32_t>(buffer));
        LogAlError();
    }
    return h;
}

void SoundHardware::Free(HardwareSound* h) {
    if (h == nullptr) return;
    if (SoundHardware_Present()) {
        HostAudio().SourceStopv(4, h->sources);
        HostAudio().DeleteSources(4, h->sources);
        HostAudio().DeleteBuffers(1, &h->buffer);
    }
    delete h;
}

void SoundHardware::Play(HardwareSound* h, bool loop) {
    if (Audio_Disabled() || h == nullptr) return;
    SoundHardware_Wake();
    const uint32_t src = h->sources[h->nextSource];
    h->nextSource = (h->nextSource + 1) % 4;
    HostAudio().Sourcef(src, kAudioGain, h->gain * m_masterVolume);
    HostAudio().Sourcei(src, kAudioLooping, loop ? kAudioTrue : kAudioFalse);
    HostAudio().SourcePlay(src);
}

void SoundHardware::Stop(HardwareSound* h) {
    if (Audio_Disabled() || h == nullptr) return;
    HostAudio().SourceStopv(4, h->sources);
}

bool SoundHardware::Playing(const HardwareSound* h) const {
    if (Audio_Disabled() || h == nullptr) return false;
    for (uint32_t src : h->sources) {
        int32_t state = kAudioStopped;
        HostAudio().GetSourcei(src, kAudioSourceState, &state);
        if (state == kAudioPlaying) return true;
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

bool SoundHardware_Present() { return s_outputOpen; }

int32_t Audio_CheckError(const char* tag) {
    if (!SoundHardware_Present()) return kAudioNoError;
    const int32_t err = HostAudio().GetError();
    if (err != kAudioNoError) {
        if (tag != nullptr)
            g_pRunnerLog->Output("OpenAL error: %d (%s)\n", err, tag);
        else
            g_pRunnerLog->Output("OpenAL error: %d\n", err);
    }
    return err;
}

void SoundHardware_Wake() {
    s_lastBusy.store(Timing_Time());
    ResumeDevice();
}

bool SoundHardware_DevicePaused() { return s_devicePaused.load(); }

void SoundHardware_Create() {
    delete s_hardware;
    s_hardware = new SoundHardware();
    s_hardware->Init();
}

void SoundHardware_Destroy() {
    if (s_hardware == nullptr) return;
    s_hardware->Quit();
    delete s_hardware;
    s_hardware = nullptr;
}
