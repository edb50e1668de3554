// CD audio against a scripted drive: the commands each operation sends and how it reads the
// answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "audio/CD_Audio.h"
#include "host/Host_CdDrive.h"

namespace {

class CScriptedDrive final : public ICdDrive {
public:
    std::map<std::string, std::string> answers;
    std::vector<std::string> sent;
    std::string Send(const std::string& command) override {
        sent.push_back(command);
        auto it = answers.find(command);
        return it != answers.end() ? it->second : std::string();
    }
    // The commands sent, without the presence tests' "open cdaudio" and "status ... present".
    std::vector<std::string> Acts() const {
        std::vector<std::string> out;
        for (const std::string& c : sent)
            if (c != "open cdaudio" && c != "status cdaudio media present" && c != "status cdaudio number of tracks")
                out.push_back(c);
        return out;
    }
};

class CdAudio : public ::testing::Test {
protected:
    void SetUp() override {
        drive.answers = {{"status cdaudio media present", "true"}, {"status cdaudio number of tracks", "5"}};
        HostCd_SetDrive(&drive);
    }
    void TearDown() override { HostCd_SetDrive(nullptr); }
    CScriptedDrive drive;
};

using Acts = std::vector<std::string>;

}  // namespace

// cd_play: a range whose end is before its start only sets the time format; a first track
// below 1 becomes 1 and the end is exclusive; a range to the last track plays to the end.
TEST_F(CdAudio, PlayRanges) {
    struct Case {
        int first, last;
        Acts acts;
    } cases[] = {
        {3, 2, {"set cdaudio time format tmsf wait"}},
        {0, 2, {"set cdaudio time format tmsf wait", "play cdaudio from 1 to 3"}},
        {2, 5, {"set cdaudio time format tmsf wait", "play cdaudio from 2"}},
    };
    for (const Case& c : cases) {
        drive.sent.clear();
        CD_Play(c.first, c.last);
        EXPECT_EQ(drive.Acts(), c.acts) << c.first << ".." << c.last;
    }
}

// Readings: a stopped disc counts as paused; the track and its position come from the "tmsf"
// answer's characters; a track length of track 0 asks nothing; seeking within a track while
// stopped seeks to track:minutes:seconds.
TEST_F(CdAudio, ReadingsAndTrackPositions) {
    drive.answers["status cdaudio mode"] = "stopped";
    EXPECT_TRUE(CD_Paused());
    EXPECT_FALSE(CD_Playing());
    drive.answers["status cdaudio position"] = "03:01:15:00";
    EXPECT_EQ(CD_Track(), 3);
    EXPECT_EQ(CD_TrackPosition(), 1 * 60000 + 15 * 1000);
    drive.sent.clear();
    EXPECT_EQ(CD_TrackLength(0), 0);
    EXPECT_EQ(drive.Acts(), Acts{});
    drive.sent.clear();
    CD_SetTrackPosition(75000);
    const Acts acts = drive.Acts();
    ASSERT_FALSE(acts.empty());
    EXPECT_NE(std::find(acts.begin(), acts.end(), "seek cdaudio to 3:1:15"), acts.end());
    EXPECT_EQ(acts.back(), "set cdaudio time format tmsf");
    // Answers longer than the 19 characters the answer buffer holds are cut.
    drive.answers["status cdaudio number of tracks"] = "000000000000000004212";
    EXPECT_EQ(CD_Number(), 42);
}

// Without media (the drive this machine has) every reading is 0 or false and nothing plays.
TEST(CdAudioNoMedia, EveryReadingIsEmpty) {
    EXPECT_FALSE(CD_Present());
    EXPECT_EQ(CD_Number(), 0);
    EXPECT_FALSE(CD_Playing());
    EXPECT_FALSE(CD_Paused());
    EXPECT_EQ(CD_Track(), 0);
    EXPECT_EQ(CD_Length(), 0);
    EXPECT_EQ(CD_Position(), 0);
    EXPECT_EQ(CD_TrackPosition(), 0);
    EXPECT_EQ(CD_TrackLength(1), 0);
}
