// The output device pauses while nothing plays (its mixer would run for nothing) and runs again
// before a sound starts: the sound plays from its start and its position moves on.
#include <gtest/gtest.h>

#include "GameBuilder_Audio.h"
#include "audio/Audio_Asset.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "foundation/Timing.h"
#include "runner/Runner_Options.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Frames of the sound layer at about 60 a second, for `seconds`.
void Frames(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        Sound_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

TEST(AudioDevicePause, PausesWhenIdleAndRunsAgainForASound) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    Timing_Init();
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

    Frames(0.5);
    EXPECT_FALSE(SoundHardware_DevicePaused()) << "a short silence keeps the device running";
    Frames(1.5);
    EXPECT_TRUE(SoundHardware_DevicePaused());

    const int32_t voice = Audio_PlaySimpleSound(0, 0, 0);
    ASSERT_GE(voice, 0);
    EXPECT_FALSE(SoundHardware_DevicePaused());
    Frames(0.4);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    EXPECT_GT(Audio_GetTrackPos(voice), 0.2) << "the sound is mixed";
    Frames(1.2);
    EXPECT_FALSE(SoundHardware_DevicePaused()) << "a playing sound keeps the device running";

    Audio_StopSound(voice);
    Frames(2.0);
    EXPECT_TRUE(SoundHardware_DevicePaused());
    // Paused and resumed by the game: the device runs again for it.
    const int32_t again = Audio_PlaySimpleSound(0, 0, 0);
    Audio_PauseSound(again);
    Frames(2.0);
    EXPECT_TRUE(SoundHardware_DevicePaused());
    Audio_ResumeSound(again);
    EXPECT_FALSE(SoundHardware_DevicePaused());
    Frames(0.3);
    EXPECT_GT(Audio_GetTrackPos(again), 0.1);
    Sound_Quit();
    Sound_Free();
    g_AudioAssets.clear();
    g_AudioAssetNames.clear();
}

}  // namespace
