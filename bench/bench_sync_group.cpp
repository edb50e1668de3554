// The cost of a sync group, on OpenAL's null output (which mixes in real time).
//
// Engine: a game file made by the builder, run by korvane-runner headless at 60 steps a second:
// its create event sets 256 channels (audio_channel_num), creates a looping sync group, adds
// 64 layers of a 44.1 kHz stereo Ogg sound (code 102) with audio_play_in_sync_group in a loop,
// as compiled code does, and starts the group; its step event ends the game after the run's
// length. The cost of the layers is the process CPU time of that run less the CPU time of the
// same game adding none, per layer per second of audio; beside it, the CPU time of the group's
// own thread in that run (read from /proc while it runs), which leaves out what the rest of the
// runner spends (the software renderer's threads among it, whose share varies from run to run). Baseline: Tremor decoding the same
// seconds of audio for 64 streams in this process.
// Last, the mix alone: 64 layers mixed offline block by block, less Tremor's decoding of the
// same samples, in nanoseconds per layer sample.
//
// Every figure is the median of three runs. BENCH_SECONDS sets the length of a run (5 by
// default); KORVANE_RUNNER the runner.
#include "BenchRunner.h"
#include "GameBuilder_Audio.h"
#include "audio/Audio_SyncGroup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace bench_runner;

namespace {

constexpr int kLayers = 64;

std::string SyncGame(const std::string& oggPath, int layers, int steps) {
    const std::string n = std::to_string(layers);
    return "format 16\nname \"SyncBench\"\nvariable global t\nvariable global g\nvariable local i\n"
           "sounds\nsound snd_layer 102 data=" + oggPath + "\nend\n"
           "code\n"
           ".code ctl_create locals=1\n"
           "    push.i 0\n    pop.v.i global.$t\n"
           "    push.i 256\n    conv.i.v\n    call.i audio_channel_num 1\n    popz.v\n"
           "    push.i 1\n    conv.i.v\n    call.i audio_create_sync_group 1\n    pop.v.v global.$g\n"
           "    push.i 0\n    pop.v.i local.$i\n"
           "loop:\n"
           "    push.v local.$i\n    push.i " + n + "\n    set.i.v lt\n    bf done\n"
           "    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.v global.$g\n"
           "    call.i audio_play_in_sync_group 4\n    popz.v\n"
           "    push.v local.$i\n    push.i 1\n    add.i.v\n    pop.v.v local.$i\n"
           "    b loop\n"
           "done:\n"
           "    push.v global.$g\n    call.i audio_start_sync_group 1\n    popz.v\n"
           "    exit.i\n"
           + BenchGameEnd(steps);
}

// Also the group's own thread (the busiest of the runner's threads) per layer per second.
double EnginePerLayer(const std::string& dir, const std::string& oggPath, double seconds, double& thread) {
    const int steps = static_cast<int>(seconds * 60);
    double busiest = 0;
    const double with = RunnerCpu(dir, SyncGame(oggPath, kLayers, steps), &busiest);
    const double without = RunnerCpu(dir, SyncGame(oggPath, 0, steps));
    if (with < 0 || without < 0) std::exit(1);
    thread = busiest / (kLayers * seconds);
    return (with - without) / (kLayers * seconds);
}

double OfflineNs(const std::string& ogg, int blocks) {
    const std::vector<SyncGroupLayerImage> layers(kLayers, {reinterpret_cast<const uint8_t*>(ogg.data()), ogg.size()});
    std::vector<int16_t> out;
    const double cpu0 = CpuSeconds();
    SyncGroup_MixOffline(layers, blocks, true, out);
    return (CpuSeconds() - cpu0) * 1e9;
}

// Nanoseconds per 16-bit layer sample of mixing 64 layers offline, decoding included: `blocks`
// blocks less one (opening the 64 decoders and the first block are left out).
double OfflineNsPerSample(const std::string& ogg, int blocks) {
    return (OfflineNs(ogg, blocks) - OfflineNs(ogg, 1)) / ((blocks - 1) * 32768.0 * kLayers);
}

}  // namespace

int main() {
    const double seconds = RunSeconds();
    char dirName[] = "/tmp/bench-sync-XXXXXX";
    if (mkdtemp(dirName) == nullptr) return 1;
    const std::string dir = dirName;
    const std::string wavPath = WriteTemp(dir, "tone.wav", Wav_Tone(440, 3.0, 44100, 2));
    const std::string oggPath = dir + "/tone.ogg";
    const std::string cmd = "oggenc -Q -o '" + oggPath + "' '" + wavPath + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        std::printf("skipped (no oggenc)\n");
        return 0;
    }
    const std::string ogg = ReadAll(oggPath);
    std::vector<double> engine, thread, tremor, offline, decodeNs;
    const int blocks = static_cast<int>(seconds * 44100 / 16384);
    for (int run = 0; run < 3; ++run) {
        double threadPerLayer = 0;
        engine.push_back(EnginePerLayer(dir, oggPath, seconds, threadPerLayer));
        thread.push_back(threadPerLayer);
        tremor.push_back(TremorPerStream(ogg, kLayers, seconds));
        offline.push_back(OfflineNsPerSample(ogg, blocks));
        // Tremor's share of a 16-bit sample: its CPU seconds per stream-second over 88,200 samples.
        decodeNs.push_back(tremor.back() * 1e9 / 88200.0);
    }
    std::printf("CPU seconds per layer per second of audio (median of 3, %g s runs, 64 layers, 256 channels)\n",
                seconds);
    std::printf("  Tremor alone (64 streams)  %.6f\n", Median(tremor));
    std::printf("  sync group, 64 layers      %.6f  (%.2fx Tremor)\n", Median(engine), Median(engine) / Median(tremor));
    std::printf("  the group's thread alone   %.6f  (%.2fx Tremor)\n", Median(thread), Median(thread) / Median(tremor));
    std::printf("Offline mix of 64 layers, ns per 16-bit layer sample: %.2f with decoding, %.2f for the mix alone\n",
                Median(offline), Median(offline) - Median(decodeNs));
    std::filesystem::remove_all(dir);
    return 0;
}
