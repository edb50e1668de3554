// Sounds the builder makes from a WAV image (a tone) for the kinds that hold Ogg Vorbis: it
// encodes them itself, with no program to start, and the runner decodes them.
#include "Tools_Support.h"

using runner_test::ReadText;
using runner_test::RunResult;
using runner_test::TempDir;
using runner_test::WriteText;

namespace {

// Ogg in memory, Ogg decoded at load and Ogg streamed from beside the game, of three lengths.
const char* const kGame = R"(format 16
name "OggTone"
sounds
audiogroup audiogroup_default
sound snd_memory 102 tone=440,0.5,22050,1
sound snd_loaded 103 tone=440,0.75,44100,2
sound snd_beside 100 file=beside.ogg tone=440,1.25,22050,1
end
code
.code main
    push.i snd_memory
    conv.i.v
    call.i audio_sound_length 1
    call.i show_debug_message 1
    popz.v
    push.i snd_loaded
    conv.i.v
    call.i audio_sound_length 1
    call.i show_debug_message 1
    popz.v
    push.i snd_beside
    conv.i.v
    call.i audio_sound_length 1
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
    exit.i
end
objects
object obj_main
  event create code=main
end
rooms
room r
  instance obj_main 0 0
end
room_order r
)";

}  // namespace

TEST(ToolsSounds, OggToneSoundsBuildWithNoProgramOnThePathAndDecode) {
    TempDir dir;
    WriteText(dir / "game.txt", kGame);
    // Nothing on the search path: no encoder program can be started.
    RunResult built = runner_test::RunRunner(dir.Path(), {"game.txt", "-o", "game/data.win"}, {"PATH=/nonexistent"},
                                             tools_test::GameBuild());
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.err, "");
    EXPECT_EQ(ReadText(dir / "game/beside.ogg").substr(0, 4), "OggS");
    std::filesystem::create_directories(dir / "tmp");
    RunResult run =
        runner_test::RunRunner(dir.Path(), {"-game", dir / "game/data.win", "-headless", "-output", dir / "out.log"},
                               {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp"), "ALSOFT_DRIVERS=null"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The lengths the runner reads from each decoded stream.
    EXPECT_EQ(ReadText(dir / "out.log"), "0.50\n0.75\n1.25\n");
}

TEST(ToolsSounds, TheSameToneGivesTheSameFile) {
    TempDir dir;
    WriteText(dir / "game.txt", kGame);
    ASSERT_EQ(tools_test::RunTool(tools_test::GameBuild(), dir, {"game.txt", "-o", "one/data.win"}).exitCode, 0);
    ASSERT_EQ(tools_test::RunTool(tools_test::GameBuild(), dir, {"game.txt", "-o", "two/data.win"}).exitCode, 0);
    EXPECT_EQ(ReadText(dir / "one/data.win"), ReadText(dir / "two/data.win"));
    EXPECT_EQ(ReadText(dir / "one/beside.ogg"), ReadText(dir / "two/beside.ogg"));
}
