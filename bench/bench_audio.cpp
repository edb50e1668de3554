// The cost of playing sound, on OpenAL's null output (which mixes in real time).
//
// Engine: a game file made by the builder, run by korvane-runner headless at 60 steps a second:
// its create event starts N looping voices of one sound with audio_play_sound in a loop, as
// compiled code does, and its step event ends the game after the run's length. The cost of the
// voices is the process CPU time of that run less the CPU time of the same game starting none,
// per voice per second of audio. The sound is a 44.1 kHz stereo WAV (code 101), then the same
// sound as Ogg data decoded while it plays (code 102).
// Baselines, in this process on the same output: 64 bare OpenAL sources looping the WAV's buffer
// (less the device open with no source), and for the Ogg sound the bare sources plus Tremor
// decoding the same seconds of audio for 64 streams.
// Last, the time of one Audio_Tick as the number of voices grows (built-ins through the
// function table).
//
// Every figure is the median of three runs. BENCH_SECONDS sets the length of a run (5 by
// default); KORVANE_RUNNER the runner (default: korvane-runner beside the bench folder).
#include "BenchRunner.h"
#include "GameBuilder.h"
#include "GameBuilder_Audio.h"
#include "GameDesc.h"
#include "audio/Audio_Asset.h"
#include "audio/Audio_Functions.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_OggMemory.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_System.h"
#include "foundation/Console.h"
#include "runner/Runner_Options.h"
#include "vm/Code_Function.h"

#include <AL/al.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace bench_runner;

namespace {

constexpr int kVoices = 64;

class Quiet : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

// ---- the engine through the runner ----

// The game: `voices` looping voices of sound 0 (kind `kind`, its image in `imagePath`) started in
// a loop by the create event; the game ends after `steps` steps at 60 a second.
std::string BenchGame(int kind, const std::string& imagePath, int voices, int steps) {
    const std::string n = std::to_string(voices);
    return "format 16\nname \"AudioBench\"\nvariable global t\nvariable local i\n"
           "sounds\nsound snd_loop " + std::to_string(kind) + " data=" + imagePath + "\nend\n"
           "code\n"
           ".code ctl_create locals=1\n"
           "    push.i 0\n    pop.v.i local.$i\n"
           "    push.i 0\n    pop.v.i global.$t\n"
           "loop:\n"
           "    push.v local.$i\n    push.i " + n + "\n    set.i.v lt\n    bf done\n"
           "    push.i 1\n    conv.i.v\n    push.i 1\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
           "    call.i audio_play_sound 3\n    popz.v\n"
           "    push.v local.$i\n    push.i 1\n    add.i.v\n    pop.v.v local.$i\n"
           "    b loop\n"
           "done:\n"
           "    exit.i\n"
           + BenchGameEnd(steps);
}

// CPU seconds per voice per second of audio of `voices` voices through the runner.
double EnginePerVoice(const std::string& dir, int kind, const std::string& imagePath, int voices, double seconds) {
    const int steps = static_cast<int>(seconds * 60);
    const double with = RunnerCpu(dir, BenchGame(kind, imagePath, voices, steps));
    const double without = RunnerCpu(dir, BenchGame(kind, imagePath, 0, steps));
    if (with < 0 || without < 0) std::exit(1);
    return (with - without) / (voices * seconds);
}

// ---- baselines in this process ----

// The engine with one sound asset of the given kind over the image (for its AL buffer and for
// Audio_Tick).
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

// `sources` bare sources looping one buffer made from the WAV's samples, for `seconds`.
double BareCpu(const std::string& wav, int sources, double seconds) {
    StartEngine(wav, 101);
    const ALuint buffer = static_cast<ALuint>(g_AudioAssets[0]->alBuffer);
    std::vector<ALuint> names(static_cast<size_t>(sources));
    if (sources > 0) alGenSources(sources, names.data());
    for (ALuint s : names) {
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcePlay(s);
    }
    const double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = CpuSeconds() - cpu0;
    for (ALuint s : names) alSourceStop(s);
    if (sources > 0) alDeleteSources(sources, names.data());
    StopEngine();
    return cpu;
}

double BarePerVoice(const std::string& wav, double seconds) {
    return (BareCpu(wav, kVoices, seconds) - BareCpu(wav, 0, seconds)) / (kVoices * seconds);
}

// Tremor decoding `seconds` of the Ogg image for each of 64 streams, at full speed.
double TremorPerVoice(const std::string& ogg, double seconds) { return TremorPerStream(ogg, kVoices, seconds); }

BuiltinRoutine Builtin(const char* name) {
    int32_t id = -1;
    if (!Function_Find(name, &id) || Function_GetRecord(id) == nullptr) {
        std::fprintf(stderr, "no built-in %s\n", name);
        std::exit(1);
    }
    return Function_GetRecord(id)->fn;
}

// Microseconds of one Audio_Tick with `voices` looping voices of the sound.
double TickMicros(const std::string& image, int32_t kind, int voices) {
    StartEngine(image, kind);
    BuiltinRoutine channels = Builtin("audio_channel_num");
    BuiltinRoutine play = Builtin("audio_play_sound");
    RValue n, result;
    RValue_SetReal(&n, std::max(voices, 128));
    channels(&result, nullptr, nullptr, 1, &n);
    for (int i = 0; i < voices; ++i) {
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

    char dirName[] = "/tmp/bench-audio-XXXXXX";
    if (mkdtemp(dirName) == nullptr) return 1;
    const std::string dir = dirName;
    const std::string wav = Wav_Tone(440, 2.0, 44100, 2);
    const std::string wavPath = WriteTemp(dir, "tone.wav", wav);
    const std::string oggPath = dir + "/tone.ogg";
    const std::string cmd = "oggenc -Q -o '" + oggPath + "' '" + wavPath + "' >/dev/null 2>&1";
    const std::string ogg = std::system(cmd.c_str()) == 0 ? ReadAll(oggPath) : std::string();

    std::printf("CPU seconds per voice per second of audio (median of 3, %g s runs)\n", seconds);
    std::vector<double> bare, tremor;
    for (int run = 0; run < 3; ++run) {
        bare.push_back(BarePerVoice(wav, seconds));
        if (!ogg.empty()) tremor.push_back(TremorPerVoice(ogg, seconds));
    }
    std::printf("  bare sources (64)          %.6f\n", Median(bare));
    if (!ogg.empty()) std::printf("  Tremor + bare sources (64) %.6f\n", Median(bare) + Median(tremor));
    // Fewer voices than 64 cost less than the run-to-run spread of the runner's own CPU time.
    for (int voices : {64, 128}) {
        std::vector<double> engine;
        for (int run = 0; run < 3; ++run) engine.push_back(EnginePerVoice(dir, 101, wavPath, voices, seconds));
        std::printf("  WAV (101), %3d voices      %.6f  (%.2fx bare)\n", voices, Median(engine),
                    Median(engine) / Median(bare));
    }
    if (!ogg.empty()) {
        for (int voices : {64, 128}) {
            std::vector<double> engine;
            for (int run = 0; run < 3; ++run) engine.push_back(EnginePerVoice(dir, 102, oggPath, voices, seconds));
            std::printf("  Ogg (102), %3d voices      %.6f  (%.2fx Tremor + bare)\n", voices, Median(engine),
                        Median(engine) / (Median(bare) + Median(tremor)));
        }
    } else {
        std::printf("  Ogg skipped (no oggenc)\n");
    }
    std::printf("Audio_Tick (us), median of 3:\n");
    for (int voices : {16, 64, 128}) {
        std::vector<double> wavTick, oggTick;
        for (int run = 0; run < 3; ++run) {
            wavTick.push_back(TickMicros(wav, 101, voices));
            if (!ogg.empty()) oggTick.push_back(TickMicros(ogg, 102, voices));
        }
        std::printf("  %3d voices  WAV %.2f", voices, Median(wavTick));
        if (!ogg.empty()) std::printf("  Ogg %.2f", Median(oggTick));
        std::printf("\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
