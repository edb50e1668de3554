// The output device pauses while nothing plays (its mixer would run for nothing) and runs again
// before a sound starts: the sound plays from its start and its position moves on.
#include <gtest/gtest.h>

#include "GameBuilder_Audio.h"
#include "audio/Audio_Asset.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_System.h"
#include "foundation/Timing.h"
#include "runner/Runner_Options.h"
#include "support/TestClock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Frames of the sound layer at 60 a second for `seconds` of the runner's clock, which the test
// holds: the idle time the device pauses after is counted in frames, whatever the machine's load.
// While a sound must be mixed, each frame also lets 16 ms of real time pass for the mixer.
void Frames(runner_test::CTestClock& clock, double seconds, bool mixing = false) {
    for (long frame = 0; frame < std::lround(seconds * 60); ++frame) {
        clock.Advance(16667);
        Sound_Tick();
        if (mixing) std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

TEST(AudioDevicePause, PausesWhenIdleAndRunsAgainForASound) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    runner_test::CTestClock clock;
    g_GameOptions.newAudio = true;
    Sound_Prepare();
    if (!SoundHardware_Present()) {
        Sound_Quit();
        GTEST_SKIP() << "no OpenAL output";
    }
    const std::string wav = Wav_Tone(440, 2.0, 44100, 1);
    CAudioAsset* a = new CAudioAsset();
    a->fileName = "tone";
    Audio_KindFlags(101, a->streamed, a->compressed, a->decompressAtLoad);
    a->data = reinterpret_cast<const uint8_t*>(wav.data());
    a->dataLength = static_cast<uint32_t>(wav.size());
    g_AudioAssets.assign(1, a);
    g_AudioAssetNames.assign(1, "tone");
    Audio_PrepareSound(a, 0);

    Frames(clock, 0.5);
    EXPECT_FALSE(SoundHardware_DevicePaused()) << "a short silence keeps the device running";
    Frames(clock, 1.5);
    EXPECT_TRUE(SoundHardware_DevicePaused());

    const int32_t voice = Audio_PlaySimpleSound(0, 0, 0);
    ASSERT_GE(voice, 0);
    EXPECT_FALSE(SoundHardware_DevicePaused());
    Frames(clock, 0.4, true);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    EXPECT_GT(Audio_GetTrackPos(voice), 0.2) << "the sound is mixed";
    Frames(clock, 1.2);
    EXPECT_FALSE(SoundHardware_DevicePaused()) << "a playing sound keeps the device running";

    Audio_StopSound(voice);
    Frames(clock, 2.0);
    EXPECT_TRUE(SoundHardware_DevicePaused());
    // Paused and resumed by the game: the device runs again for it.
    const int32_t again = Audio_PlaySimpleSound(0, 0, 0);
    Audio_PauseSound(again);
    Frames(clock, 2.0);
    EXPECT_TRUE(SoundHardware_DevicePaused());
    Audio_ResumeSound(again);
    EXPECT_FALSE(SoundHardware_DevicePaused());
    Frames(clock, 0.3, true);
    EXPECT_GT(Audio_GetTrackPos(again), 0.1);
    Sound_Quit();
    Sound_Free();
    g_AudioAssets.clear();
    g_AudioAssetNames.clear();
}

}  // namespace
