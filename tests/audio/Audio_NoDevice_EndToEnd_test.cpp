// A machine without sound: the runner says so in one plain line on standard error and runs on
// silently; what OpenAL and the sound system under it say about the missing device stays off
// standard error (it goes to the runner log's file).
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using namespace runner_test;

namespace {
const char* const kNoDeviceLine = "no audio device: running without sound\n";

std::string Description() {
    return "format 16\nname \"Silent\"\ncode\n" + Entry("room_code", Say("the game ran")) +
           "end\nrooms\nroom first creation=room_code\nend\nroom_order first\n";
}
}  // namespace

TEST(Audio_NoDevice_EndToEnd, OnePlainLineOnStandardErrorAndTheGameRunsOn) {
    struct Case {
        const char* what;
        const char* drivers;
        std::string conf;    // OpenAL's configuration file, naming an output that is not there
        const char* logged;  // a line of the libraries' own, kept in the runner log's file
    };
    const Case cases[] = {
        {"an OSS device that does not exist", "oss", "[oss]\ndevice = /nonexistent/dsp\n", "/nonexistent/dsp"},
        {"an ALSA card that does not exist", "alsa", "[alsa]\ndevice = hw:CARD=KorvaneMissing\n", "KorvaneMissing"},
        {"a driver OpenAL does not have", "korvane-none", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder g(Description());
        WriteText(g.Path("alsoft.conf"), c.conf);
        const GameRun r = g.Play(
            {{}, {std::string("ALSOFT_DRIVERS=") + c.drivers, "ALSOFT_CONF=" + g.Path("alsoft.conf")}, {}, true});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, kNoDeviceLine);
        EXPECT_NE(r.out.find("the game ran\n"), std::string::npos) << r.out;
        const std::string log = g.RunnerLog();
        EXPECT_NE(log.find("ALUT Error : There was an error opening the ALC device\n"), std::string::npos) << log;
        if (c.logged[0] != '\0') {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

TEST(Audio_NoDevice_EndToEnd, QuietWithADeviceOrWithoutSound) {
    GameFolder g(Description());
    WriteText(g.Path("alsoft.conf"), "[oss]\ndevice = /nonexistent/dsp\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"OpenAL's null output", {}, {}},
        {"-noaudio, which opens no device",
         {"-noaudio"},
         {"ALSOFT_DRIVERS=oss", "ALSOFT_CONF=" + g.Path("alsoft.conf")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GameRun r = g.Play({c.args, c.env, {}, true});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("the game ran\n"), std::string::npos) << r.out;
    }
}
