// Which sound output a start takes: -noaudio the silent one (no device, nothing reaches OpenAL),
// and the next start without it OpenAL again, as a game switch or a second game in one process
// meets it.
#include <gtest/gtest.h>

#include "audio/Sound_Hardware.h"
#include "audio/Sound_System.h"
#include "host/Host_Audio.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Options.h"

#include <cstdlib>

namespace {

TEST(AudioOutput, NoAudioStartsOnTheSilentOutputAndTheNextStartOnOpenAl) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    const bool wasDisabled = g_RunnerOptions.perParse.audioDisabled;
    g_GameOptions.newAudio = true;

    g_RunnerOptions.perParse.audioDisabled = true;
    Sound_Prepare();
    EXPECT_EQ(g_HostAudio, &HostAudio_Silent());
    EXPECT_FALSE(SoundHardware_Present());
    EXPECT_EQ(SoundHardware_SourceCapacity(), 0);
    Sound_Quit();

    g_RunnerOptions.perParse.audioDisabled = false;
    g_GameOptions.newAudio = true;
    Sound_Prepare();
    EXPECT_NE(g_HostAudio, &HostAudio_Silent());
    const bool present = SoundHardware_Present();
    Sound_Quit();
    g_RunnerOptions.perParse.audioDisabled = wasDisabled;
    if (!present) GTEST_SKIP() << "no OpenAL output";
}

// Code written for the real output runs through the silent one: names come back 0, queries
// leave what the caller set, and nothing is an error.
TEST(AudioOutput, TheSilentOutputAnswersNothingThereWithoutErrors) {
    IAudioBackend& out = HostAudio_Silent();
    EXPECT_EQ(out.OpenOutput(2048, 64), HostAudioOpen::kNoDevice);
    uint32_t sources[3] = {7, 7, 7};
    out.GenSources(3, sources);
    EXPECT_EQ(sources[0] | sources[1] | sources[2], 0u);
    int32_t state = kAudioInitial;
    out.GetSourcei(sources[0], kAudioSourceState, &state);
    EXPECT_EQ(state, kAudioInitial);
    EXPECT_FALSE(out.IsBuffer(1));
    EXPECT_EQ(out.BufferFromWavImage("RIFF", 4), 0u);
    EXPECT_EQ(out.CaptureOpen("mic", 16000, kAudioFormatMono16, 1024), nullptr);
    EXPECT_EQ(out.GetError(), kAudioNoError);
    EXPECT_FALSE(out.HasContext());
}

}  // namespace
