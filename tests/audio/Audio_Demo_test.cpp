// The README's demo game: it keeps running, so it is run off screen for two seconds onto the
// wave writer and then stopped as Ctrl+C would; the mix holds its looping tune, the bell of a
// new ball and the sync group's first layer. In the test process, the F key fades the group's
// second layer in and out.
#include "Audio_TestSupport.h"
#include "support/BuiltinCall.h"
#include "support/InProcessGame.h"
#include "support/SdlEvents.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace audio_test;

TEST(AudioDemo, TunePlaysAndABellRingsOverIt) {
    runner_test::TempDir dir;
    CGameBuilder b;
    std::string error;
    ASSERT_TRUE(GameDesc_Parse(runner_test::ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/demo/game.txt"), b,
                               &error))
        << error;
    ASSERT_TRUE(b.WriteFile(dir / "data.win", &error)) << error;
    runner_test::WriteText(dir / "alsoft.conf", "[general]\ndrivers = wave\nsample-type = int16\nchannels = mono\n"
                                                "frequency = 44100\n[wave]\nfile = " + (dir / "out.wav") + "\n");
    std::vector<std::string> store = {KORVANE_RUNNER_PATH, "-game", dir / "data.win", "-output", dir / "out.log"};
    std::vector<std::string> envStore = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=wave",
                                         "ALSOFT_CONF=" + (dir / "alsoft.conf"), "XDG_DATA_HOME=" + dir.Path(),
                                         "HOME=" + dir.Path(), "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : envStore) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    // Stopped a little after the first ball came (a slow start under load only moves it later).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (runner_test::ReadText(dir / "out.log").find("ball: created") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ::kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The runner ends as a stopped game does, closing the device (the writer completes the file).
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);

    EXPECT_NE(runner_test::ReadText(dir / "out.log").find("ball: created"), std::string::npos);
    const WaveOut w = ReadWave(dir / "out.wav");
    ASSERT_TRUE(w.ok);
    const std::vector<double> x = w.Mono();
    const double start = FirstSound(x, w.rate);
    ASSERT_GE(start, 0.0);
    // The tune opens with its first note.
    const std::vector<double> early = w.Mono(start, 0.25);
    EXPECT_GT(ToneAmplitude(early, w.rate, 262), 0.05);
    EXPECT_LT(ToneAmplitude(early, w.rate, 600), 0.02);
    // The bell rings with the new ball, over a note of the tune.
    bool bellOverTune = false;
    for (double at = start; at + 0.1 <= w.Seconds() && !bellOverTune; at += 0.05) {
        const std::vector<double> part = w.Mono(at, 0.1);
        double tune = 0.0;
        for (double hz : {262.0, 330.0, 392.0, 523.0}) tune = std::max(tune, ToneAmplitude(part, w.rate, hz));
        bellOverTune = ToneAmplitude(part, w.rate, 880) > 0.05 && tune > 0.05;
    }
    EXPECT_TRUE(bellOverTune);
    // The sync group's low C, from its Ogg file beside the game; its silent fifth is not heard.
    const std::vector<double> later = w.Mono(start + 0.5, 0.5);
    EXPECT_GT(ToneAmplitude(later, w.rate, 131), 0.05);
    EXPECT_LT(ToneAmplitude(later, w.rate, 196), 0.01);
}

namespace {

double CallReal(const char* name, std::initializer_list<builtin_test::Arg> args) {
    builtin_test::ArgValues values(args);
    return builtin_test::CallBuiltin(name, values.values).Real();
}

}  // namespace

// F fades the fifth (sound 3) to half volume over one second (30 frames at the room's speed)
// while the group plays on; the next press fades it out again.
TEST(AudioDemo, FKeyFadesTheSyncGroupsSecondLayer) {
    runner_test::GameFolder folder;
    CGameBuilder b;
    std::string error;
    ASSERT_TRUE(GameDesc_Parse(runner_test::ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/demo/game.txt"), b,
                               &error))
        << error;
    ASSERT_TRUE(b.WriteFile(folder.Game(), &error)) << error;
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    for (int i = 0; i < 10; ++i) {
        game.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(CallReal("audio_sync_group_get_track_pos", {0.0}), 0.0);
    EXPECT_TRUE(CallReal("audio_sync_group_is_playing", {0.0}));
    EXPECT_EQ(CallReal("audio_sound_get_gain", {3.0}), 0.0);
    EXPECT_EQ(CallReal("audio_sound_get_gain", {2.0}), 0.5);

    auto gainAfter = [&](int frames) {
        for (int i = 0; i < frames; ++i) game.Tick();
        return std::lround(CallReal("audio_sound_get_gain", {3.0}) * 1000);
    };
    runner_test::PushKey(SDL_SCANCODE_F, true);
    game.Tick();
    runner_test::PushKey(SDL_SCANCODE_F, false);
    EXPECT_EQ(game.NewOutput({"sync group"}), "sync group: fading the fifth in\n");
    EXPECT_EQ(gainAfter(15), 250);
    EXPECT_EQ(gainAfter(14), 483);
    EXPECT_EQ(gainAfter(1), 500);
    EXPECT_EQ(gainAfter(5), 500);
    runner_test::PushKey(SDL_SCANCODE_F, true);
    game.Tick();
    runner_test::PushKey(SDL_SCANCODE_F, false);
    EXPECT_EQ(game.NewOutput({"sync group"}), "sync group: fading the fifth out\n");
    EXPECT_EQ(gainAfter(30), 0);
    EXPECT_TRUE(CallReal("audio_sync_group_is_playing", {0.0}));
}
