// Code names every resource of its game, as it names objects, rooms and scripts: each name stands
// for its resource's index, and the runner finds the resource the name says.
#include "Tools_Support.h"

using runner_test::ReadText;
using runner_test::RunResult;
using runner_test::TempDir;
using runner_test::WriteText;

namespace {

// Two of each kind, so that a name of the second one must give index 1; the code asks the runner
// for the name of what each index holds (a shader has no name query: its index is printed).
const char* const kGame = R"(format 16
name "ResourceNames"
graphics
page sheet 16 16 png colour=0xFFFFFFFF
entry dot sheet 0 0 4 4
sprite spr_first 4 4 frames=dot
sprite spr_second 4 4 frames=dot
background bg_first entry=dot
background bg_second entry=dot
font fnt_first Arial 12 entry=dot
font fnt_second Arial 12 entry=dot
end
sounds
audiogroup audiogroup_default
sound snd_first 101 tone=440,0.1,22050,1
sound snd_second 101 tone=880,0.1,22050,1
end
paths
path pth_first
  point 0 0
  point 10 10
path pth_second
  point 0 0
  point 20 20
end
shaders
shader sh_first
shader sh_second
end
timelines
timeline tl_first
timeline tl_second
end
code
.code show_names
    push.i spr_second
    conv.i.v
    call.i sprite_get_name 1
    call.i show_debug_message 1
    popz.v
    push.i bg_second
    conv.i.v
    call.i background_get_name 1
    call.i show_debug_message 1
    popz.v
    push.i fnt_second
    conv.i.v
    call.i font_get_name 1
    call.i show_debug_message 1
    popz.v
    push.i snd_second
    conv.i.v
    call.i sound_get_name 1
    call.i show_debug_message 1
    popz.v
    push.i pth_second
    conv.i.v
    call.i path_get_name 1
    call.i show_debug_message 1
    popz.v
    push.i tl_second
    conv.i.v
    call.i timeline_get_name 1
    call.i show_debug_message 1
    popz.v
    push.i sh_second
    conv.i.v
    call.i show_debug_message 1
    popz.v
    push.i obj_names
    conv.i.v
    call.i object_get_name 1
    call.i show_debug_message 1
    popz.v
    push.i room_names
    conv.i.v
    call.i room_get_name 1
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
    exit.i
end
objects
object obj_other
object obj_names
  event create code=show_names
end
rooms
room room_names
  instance obj_names 0 0
end
room_order room_names
)";

}  // namespace

TEST(ToolsResourceNames, CodeNamesEveryKindOfResource) {
    TempDir dir;
    WriteText(dir / "game.txt", kGame);
    RunResult built = tools_test::RunTool(tools_test::GameBuild(), dir, {"game.txt", "-o", "game/data.win"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.err, "");
    std::filesystem::create_directories(dir / "tmp");
    RunResult run =
        runner_test::RunRunner(dir.Path(), {"-game", dir / "game/data.win", "-headless", "-output", dir / "out.log"},
                               {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp"), "ALSOFT_DRIVERS=null"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadText(dir / "out.log"),
              "spr_second\nbg_second\nfnt_second\nsnd_second\npth_second\ntl_second\n1\nobj_names\nroom_names\n");
}
