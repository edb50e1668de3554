// Damaged sound data: bad SOND, AUDO and AGRP chunks fail the load naming the chunk, and a
// decoding error on a streaming thread reaches the runner log with the thread's number.
#include "Audio_TestSupport.h"

#include <cstring>

using namespace audio_test;

namespace {

// The Ogg image without its fourth page: decoding runs into a hole there.
std::string WithoutFourthPage(const std::string& ogg) {
    std::vector<size_t> pages;
    for (size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (std::memcmp(ogg.data() + i, "OggS", 4) == 0) pages.push_back(i);
    if (pages.size() < 5) return std::string();
    return ogg.substr(0, pages[3]) + ogg.substr(pages[4]);
}

}  // namespace

TEST(AudioInput, DecodingErrorOnThreadTwoReachesTheLog) {
    const std::string ogg = WithoutFourthPage(OggOf(Wav_Tone(440, 10, 22050, 1)));
    ASSERT_FALSE(ogg.empty());
    HostFile oggFile(ogg);
    // Sources 0 and 1 are busy, so the damaged sound plays on source 2, of streaming thread 2.
    const std::string sounds = "sounds\nsound s 101 tone=440,1,22050,1\nsound d 102 data=" + oggFile.Path() + "\nend\n";
    const std::string create = Do("audio_play_sound", {Num(0), Num(1), Num(1)}) +
                               Do("audio_play_sound", {Num(0), Num(1), Num(1)}) +
                               Do("audio_play_sound", {Num(1), Num(1), Num(0)});
    AudioRun r = RunAudio(StepGame(sounds, create, AtStep(120, Do("game_end"))), false);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_NE(r.log.find("(2): ov_read error: -3\n"), std::string::npos) << r.log;
}

// Chunks whose counts, offsets, lengths or indices lead outside the file fail the load, and
// the message names the chunk and the offset.
TEST(AudioInput, BadSoundChunksFailTheLoad) {
    struct Case {
        const char* what;
        std::string description;
        const char* chunk;
    } cases[] = {
        {"sound count past the chunk", "option new_audio on\nchunk SOND hex \"ffffff7f\"\n", "SOND"},
        {"sound record past the file", "option new_audio on\nchunk SOND hex \"01000000f0ffff7f\"\n", "SOND"},
        {"audio entry past the file", "option new_audio on\nchunk AUDO hex \"01000000f0ffffff\"\n", "AUDO"},
        {"group count past the chunk", "option new_audio on\nchunk AGRP hex \"02000000\"\n", "AGRP"},
        {"audio index past the table", "sounds\nsound s 101 index=5 tone=440,0.1,8000,1\nend\n", "AUDO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioRun r = RunAudio(StepGame(c.description, Do("game_end"), ""), false);
        EXPECT_EQ(r.exitCode, 1) << r.log;
        EXPECT_NE(r.err.find(std::string("chunk ") + c.chunk + " at offset"), std::string::npos) << r.err;
    }
}
