// The cost of playing sound, on OpenAL's null output (which mixes in real time): 64 looping
// voices started through audio_play_sound as a game starts them, with the engine's per-frame
// update at 60 Hz, beside 64 bare OpenAL sources playing the same buffer; then the same sound
// as Ogg data decoded while it plays (code 102), beside Tremor decoding it for 64 streams plus
// the bare sources. The figure is process CPU time per voice per second of audio (median of
// three runs). Last, the time of one engine update with 128 voices.
//
// BENCH_SECONDS sets the length of a run (5 by default).
#include "GameBuilder_Audio.h"
#include "audio/Audio_Asset.h"
#include "audio/Audio_Functions.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_OggMemory.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "foundation/Console.h"
#include "runner/Runner_Options.h"
#include "vm/Code_Function.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kVoices = 64;

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double RunSeconds() {
    const char* s = std::getenv("BENCH_SECONDS");
    const double v = s != nullptr ? std::atof(s) : 5.0;
    return v > 0 ? v : 5.0;
}

class Quiet : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

// Paces fn at 60 calls a second for the given seconds; answers the CPU seconds used.
template <typename Fn>
double Paced(double seconds, Fn fn) {
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto frame = std::chrono::microseconds(16667);
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds); ++i) {
        fn();
        std::this_thread::sleep_until(start + frame * (i + 1));
    }
    return CpuSeconds() - cpu0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

BuiltinRoutine Builtin(const char* name) {
    int32_t id = -1;
    if (!Function_Find(name, &id) || Function_GetRecord(id) == nullptr) {
        std::fprintf(stderr, "no built-in %s\n", name);
        std::exit(1);
    }
    return Function_GetRecord(id)->fn;
}

// The engine with one sound asset of the given kind over the image.
void StartEngine(const std::string& image, int32_t kind) {
    g_GameOptions.newAudio = true;
    Sound_Prepare();
    CAudioAsset* a = new CAudioAsset();
    a->fileName = "bench";
    Audio_KindFlags(kind, a->streamed, a->compressed, a->decompressAtLoad);
    a->data = reinterpret_cast<const uint8_t*>(image.data());
    a->dataLength = static_cast<uint32_t>(image.size());
    g_AudioAssets.assign(1, a);
    g_AudioAssetNames.assign(1, "bench");
    Audio_PrepareSound(a, 0);
}

void StopEngine() { Sound_Quit(); }

// 64 voices through audio_play_sound, the update at 60 Hz.
double EngineRun(const std::string& image, int32_t kind, double seconds) {
    StartEngine(image, kind);
    BuiltinRoutine play = Builtin("audio_play_sound");
    for (int i = 0; i < kVoices; ++i) {
        RValue args[3], result;
        RValue_SetReal(&args[0], 0);
        RValue_SetReal(&args[1], 1);
        RValue_SetReal(&args[2], 1);
        RValue_SetReal(&result, 0);
        play(&result, nullptr, nullptr, 3, args);
    }
    const double cpu = Paced(seconds, [] { Sound_Tick(); });
    StopEngine();
    return cpu;
}

// 64 bare sources playing one buffer made from the WAV's samples.
double BareRun(const std::string& wav, double seconds) {
    StartEngine(wav, 101);
    const ALuint buffer = static_cast<ALuint>(g_AudioAssets[0]->alBuffer);
    std::vector<ALuint> sources(kVoices);
    alGenSources(kVoices, sources.data());
    for (ALuint s : sources) {
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcePlay(s);
    }
    const double cpu = Paced(seconds, [] {});
    for (ALuint s : sources) alSourceStop(s);
    alDeleteSources(kVoices, sources.data());
    StopEngine();
    return cpu;
}

// Tremor decoding `seconds` of the Ogg image for each of 64 streams, at full speed.
double TremorRun(const std::string& ogg, double seconds) {
    const double cpu0 = CpuSeconds();
    static char pcm[65536];
    for (int v = 0; v < kVoices; ++v) {
        OggMemorySource src{reinterpret_cast<const uint8_t*>(ogg.data()), static_cast<int64_t>(ogg.size()), 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&src, &vf, nullptr, 0, Ogg_MemCallbacks()) < 0) return 0;
        const vorbis_info* vi = ov_info(&vf, -1);
        int64_t want = static_cast<int64_t>(seconds * vi->rate) * vi->channels * 2;
        int bitstream = 0;
        while (want > 0) {
            long n = ov_read(&vf, pcm, sizeof pcm, &bitstream);
            if (n == 0) {
                ov_raw_seek(&vf, 0);
                continue;
            }
            if (n < 0) break;
            want -= n;
        }
        ov_clear(&vf);
    }
    return CpuSeconds() - cpu0;
}

double TickTime(const std::string& wav) {
    StartEngine(wav, 101);
    BuiltinRoutine channels = Builtin("audio_channel_num");
    BuiltinRoutine play = Builtin("audio_play_sound");
    RValue n, result;
    RValue_SetReal(&n, 129);
    channels(&result, nullptr, nullptr, 1, &n);
    for (int i = 0; i < 128; ++i) {
        RValue args[3];
        RValue_SetReal(&args[0], 0);
        RValue_SetReal(&args[1], 1);
        RValue_SetReal(&args[2], 1);
        play(&result, nullptr, nullptr, 3, args);
    }
    const int calls = 600;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) Audio_Tick();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / calls;
    StopEngine();
    return us;
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    static Quiet quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;
    Function_Free();
    InitSoundFunctions();
    const double seconds = RunSeconds();
    const std::string wav = Wav_Tone(440, 2.0, 44100, 2);
    std::string ogg;
    {
        char dir[] = "/tmp/bench-audio-XXXXXX";
        if (mkdtemp(dir) != nullptr) {
            const std::string in = std::string(dir) + "/in.wav", out = std::string(dir) + "/out.ogg";
            if (FILE* f = std::fopen(in.c_str(), "wb")) {
                std::fwrite(wav.data(), 1, wav.size(), f);
                std::fclose(f);
            }
            const std::string cmd = "oggenc -Q -o '" + out + "' '" + in + "' >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0)
                if (FILE* f = std::fopen(out.c_str(), "rb")) {
                    char buf[65536];
                    size_t n;
                    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) ogg.append(buf, n);
                    std::fclose(f);
                }
            std::remove(in.c_str());
            std::remove(out.c_str());
            rmdir(dir);
        }
    }
    const double perVoice = kVoices * seconds;
    std::vector<double> bare, engine, engineOgg, baseOgg;
    for (int run = 0; run < 3; ++run) {
        bare.push_back(BareRun(wav, seconds) / perVoice);
        engine.push_back(EngineRun(wav, 101, seconds) / perVoice);
        if (!ogg.empty()) {
            engineOgg.push_back(EngineRun(ogg, 102, seconds) / perVoice);
            baseOgg.push_back(bare.back() + TremorRun(ogg, seconds) / perVoice);
        }
    }
    std::printf("CPU seconds per voice per second of audio (median of 3, %g s runs, %d voices)\n", seconds, kVoices);
    std::printf("  WAV   engine %.6f  bare sources %.6f  ratio %.2f\n", Median(engine), Median(bare),
                Median(engine) / Median(bare));
    if (!ogg.empty())
        std::printf("  Ogg   engine %.6f  Tremor + bare %.6f  ratio %.2f\n", Median(engineOgg), Median(baseOgg),
                    Median(engineOgg) / Median(baseOgg));
    else
        std::printf("  Ogg   skipped (no oggenc)\n");
    std::printf("Audio_Tick with 128 voices: %.2f us\n", TickTime(wav));
    return 0;
}
