// Audio games for the tests: a game built from a description runs headless on OpenAL's null
// output or on its wave-file writer, and the written wave is read back (with our own reader:
// the writer's extensible header is not one that every reader takes) and measured.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GameBuilder_Audio.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace audio_test {

using namespace e2e;

// What the OpenAL wave writer wrote: 16-bit samples, interleaved.
struct WaveOut {
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<int16_t> samples;
    bool ok = false;

    // The first channel as reals from -1 to 1, from `from` seconds for `seconds` seconds (to the
    // end when 0 or less).
    std::vector<double> Mono(double from = 0.0, double seconds = 0.0) const {
        std::vector<double> out;
        if (channels <= 0) return out;
        const size_t frames = samples.size() / static_cast<size_t>(channels);
        size_t a = static_cast<size_t>(from * rate);
        size_t b = seconds > 0.0 ? a + static_cast<size_t>(seconds * rate) : frames;
        if (b > frames) b = frames;
        for (size_t i = a; i < b; ++i) out.push_back(samples[i * static_cast<size_t>(channels)] / 32768.0);
        return out;
    }
    double Seconds() const { return channels > 0 && rate > 0 ? double(samples.size()) / channels / rate : 0.0; }
};

inline uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

inline WaveOut ReadWave(const std::string& path) {
    WaveOut w;
    const std::string s = runner_test::ReadText(path);
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return w;
    size_t pos = 12;
    while (pos + 8 <= s.size()) {
        const std::string id = s.substr(pos, 4);
        uint64_t len = Le32(s, pos + 4);
        const size_t body = pos + 8;
        if (id == "fmt " && body + 16 <= s.size()) {
            w.channels = static_cast<uint16_t>(Le32(s, body) >> 16);
            w.rate = static_cast<int32_t>(Le32(s, body + 4));
        } else if (id == "data") {
            // A writer that did not close has not written the size yet: take what is there.
            if (len == 0 || body + len > s.size()) len = s.size() - body;
            w.samples.resize(len / 2);
            std::memcpy(w.samples.data(), s.data() + body, w.samples.size() * 2);
            w.ok = w.channels > 0 && w.rate > 0;
            return w;
        }
        pos = body + len + (len & 1);
    }
    return w;
}

// The amplitude of the component at hz (a sine of amplitude A reads close to A).
inline double ToneAmplitude(const std::vector<double>& x, int32_t rate, double hz) {
    if (x.empty()) return 0.0;
    std::complex<double> sum = 0.0;
    const double w = 2.0 * M_PI * hz / rate;
    for (size_t i = 0; i < x.size(); ++i) sum += x[i] * std::polar(1.0, -w * static_cast<double>(i));
    return 2.0 * std::abs(sum) / static_cast<double>(x.size());
}

inline double Rms(const std::vector<double>& x) {
    double s = 0.0;
    for (double v : x) s += v * v;
    return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}

// The first and last sample above a threshold (seconds), -1 when none.
inline double FirstSound(const std::vector<double>& x, int32_t rate, double threshold = 0.01) {
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return double(i) / rate;
    return -1.0;
}

// The longest run of samples below the threshold between the first and the last loud sample.
inline size_t LongestQuietRun(const std::vector<double>& x, double threshold = 0.01) {
    size_t first = x.size(), last = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) {
            if (first == x.size()) first = i;
            last = i;
        }
    size_t best = 0, run = 0;
    for (size_t i = first; i < last; ++i) {
        run = std::fabs(x[i]) <= threshold ? run + 1 : 0;
        if (run > best) best = run;
    }
    return best;
}

// The hex of `seconds` of a 16-bit mono sine at half scale.
inline std::string SineHex(double hz, double seconds, int rate) {
    std::string hex;
    const int n = static_cast<int>(seconds * rate);
    for (int i = 0; i < n; ++i) {
        const int16_t v = static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(2 * M_PI * hz * i / rate)));
        char b[8];
        std::snprintf(b, sizeof b, "%02x%02x", v & 0xff, (v >> 8) & 0xff);
        hex += b;
    }
    return hex;
}

// An Ogg Vorbis image of a WAV image, made with oggenc; empty when it fails.
inline std::string OggOf(const std::string& wav) {
    runner_test::TempDir dir;
    runner_test::WriteText(dir / "in.wav", wav);
    const std::string cmd = "oggenc -Q -q 4 -o '" + (dir / "out.ogg") + "' '" + (dir / "in.wav") + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return runner_test::ReadText(dir / "out.ogg");
}

// A host file holding bytes, kept for the life of the object (the description's data=).
class HostFile {
public:
    explicit HostFile(const std::string& bytes, const std::string& name = "sound.bin") {
        m_path = m_dir / name;
        runner_test::WriteText(m_path, bytes);
    }
    const std::string& Path() const { return m_path; }

private:
    runner_test::TempDir m_dir;
    std::string m_path;
};

struct AudioRun {
    int exitCode = -1;
    std::string out;  // the -output log (script output)
    std::string log;  // the -debugoutput log (runner log)
    std::string err;
    WaveOut wave;
    bool waveExists = false;
};

// Builds the description in a private folder and runs it headless; with `wave` the output goes
// to a wave file (mono when asked) that is read back after the run, otherwise to OpenAL's
// `drivers`.
inline AudioRun RunAudio(const std::string& description, bool wave, bool mono = false,
                         std::vector<std::string> args = {}, const std::string& drivers = "null",
                         const std::vector<std::string>& extraEnv = {}) {
    AudioRun result;
    runner_test::TempDir dir;
    CGameBuilder b;
    std::string error;
    if (!GameDesc_Parse(description, b, &error)) {
        ADD_FAILURE() << error;
        return result;
    }
    if (!b.WriteFile(dir / "data.win", &error)) {
        ADD_FAILURE() << "builder: " << error;
        return result;
    }
    std::filesystem::create_directories(dir / "xdg");
    std::filesystem::create_directories(dir / "tmp");
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp")};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    if (wave) {
        runner_test::WriteText(dir / "alsoft.conf", std::string("[general]\ndrivers = wave\nsample-type = int16\n"
                                                                "frequency = 44100\n") +
                                                        (mono ? "channels = mono\n" : "channels = stereo\n") +
                                                        "[wave]\nfile = " + (dir / "out.wav") + "\n");
        env.push_back("ALSOFT_CONF=" + (dir / "alsoft.conf"));
        env.push_back("ALSOFT_DRIVERS=wave");
    } else {
        env.push_back("ALSOFT_DRIVERS=" + drivers);
    }
    std::vector<std::string> runArgs = {"-game", dir / "data.win", "-headless"};
    runArgs.insert(runArgs.end(), args.begin(), args.end());
    runArgs.insert(runArgs.end(), {"-output", dir / "out.log", "-debugoutput", dir / "runner.log"});
    runner_test::RunResult r = runner_test::RunRunner(dir.Path(), runArgs, env);
    result.exitCode = r.exitCode;
    result.err = r.err;
    result.out = runner_test::ReadText(dir / "out.log");
    result.log = runner_test::ReadText(dir / "runner.log");
    result.waveExists = std::filesystem::exists(dir / "out.wav");
    if (result.waveExists) result.wave = ReadWave(dir / "out.wav");
    return result;
}

// A game of one object whose create event runs `create` and whose step event runs `step`
// (global.t counts the steps from 1); `header` adds sounds, variables and so on. The game must
// end itself (game_end).
inline std::string StepGame(const std::string& header, const std::string& create, const std::string& step,
                            const std::string& extraCode = "", const std::string& extraEvents = "") {
    return "format 16\nname \"AudioTest\"\nvariable global t slot=0\nvariable global v slot=1\nvariable global w slot=2\n"
           "variable global e slot=3\nvariable global x slot=4\n" +
           header + "code\n" + Entry("create", Set("global.$t", Num(0)) + create) +
           Entry("step", Increment("t") + step) + extraCode +
           "end\nobjects\nobject obj_audio\n  event create 0 code=0\n  event step 0 code=1\n" + extraEvents +
           "end\nrooms\nroom first speed=30\n  instance obj_audio 0 0\nend\nroom_order 0\n";
}

// Runs body in the step when global.t equals n.
inline std::string AtStep(int n, const std::string& body) {
    static int label = 0;
    return IfGlobal("t", n, body, "at" + std::to_string(++label));
}

}  // namespace audio_test
