// Skeleton sprites in built games: from the game file and from ".json" files beside it, their
// lists as Python's json module reads the same text, an instance's animations, skins,
// attachments, bones and image_number, its bounding box and collisions, the errors of the
// skeleton built-ins and of bad skeleton files, and the Animation Update event of drawn frames.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "Png_Reader.h"

#include <cstdio>
#include <string>

using namespace e2e;
using runner_test::GameFolder;

namespace {

// Bones root, body and arm; a region, a weighted mesh, a slot without a setup attachment and a
// bounding box of (10.4, 20.6)-(30.5, 40.49) on screen at the skeleton's origin; two skins;
// "wave" (1 s: the arm turns to 45 degrees and back), "jump" (2 s) and "still" (no length).
const char* kJson = R"({
  "skeleton": {"hash": "x4SdWr7lJ2c", "spine": "2.1.27", "width": 64, "height": 64, "images": ""},
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root", "y": 16, "length": 20},
    {"name": "arm", "parent": "body", "x": 8, "rotation": 90, "length": 8}
  ],
  "slots": [
    {"name": "body", "bone": "body", "attachment": "body"},
    {"name": "arm", "bone": "arm", "attachment": "arm"},
    {"name": "cape", "bone": "body"},
    {"name": "hit", "bone": "root", "attachment": "hit"}
  ],
  "skins": {
    "default": {
      "body": {"body": {"width": 32, "height": 32}},
      "arm": {"arm": {"x": 4, "width": 16, "height": 8},
              "cape": {"type": "weightedmesh", "path": "arm", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,2],
                       "vertices": [1, 2, 0,0,1,  2, 1, 0,0,0.5, 2, 8,0,0.5,  1, 2, 8,4,1]}},
      "hit": {"hit": {"type": "boundingbox", "vertices": [10.4,-20.6, 30.5,-20.6, 30.5,-40.49, 10.4,-40.49]}}
    },
    "night": {"body": {"body": {"path": "arm", "width": 32, "height": 32}}}
  },
  "animations": {
    "wave": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 45}, {"time": 1, "angle": 0}]}}},
    "jump": {"bones": {"body": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 2, "x": 0, "y": 20}]}}},
    "still": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 30}]}}}
  }
})";

// The atlas as the skeleton tool writes it.
const char* kAtlas =
    "\nhero.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "body\n  rotate: false\n  xy: 0, 0\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n  index: -1\n"
    "arm\n  rotate: false\n  xy: 32, 0\n  size: 16, 8\n  orig: 16, 8\n  offset: 0, 0\n  index: -1\n";

std::string FileBlock(const std::string& name, const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return "file " + name + "\n" + t + "\nend\n";
}

// The skeleton files (also beside the game), the skeleton sprite spr_hero (0) from them, an
// 8 x 8 bitmap sprite spr_block (1) with a mask and spr_plain (2) of the same size without one.
std::string Resources() {
    return FileBlock("hero.json", kJson) + FileBlock("hero.atlas", kAtlas) +
           "graphics\nimage hero.png 64 32 colour=0xFFFF0000\nrect hero.png 32 0 16 8 0xFF0000FF\n"
           "page sheet 16 16 png colour=0xFF00FF00\nentry blk sheet 0 0 8 8\n"
           "sprite spr_hero 64 64 skeleton=hero.json precise\nsprite spr_block 8 8 frames=blk mask=solid precise\n"
           "sprite spr_plain 8 8 frames=blk precise\nend\n";
}

const std::string kHeader = "format 16\nname \"Skel\"\nvariable global l\nvariable global m\nvariable global s\n";

std::string Headless(const std::string& description, std::string* runnerLog = nullptr) {
    GameFolder folder(description);
    const runner_test::RunResult r = folder.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (runnerLog != nullptr) *runnerLog = folder.RunnerLog();
    return folder.Output();
}

std::string Python(const std::string& script) {
    std::string out;
    FILE* p = popen(("python3 -c '" + script + "'").c_str(), "r");
    if (p == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
    return out;
}

// Runs body as each instance of the object (labels unique within the entry).
std::string WithObject(int object, const std::string& body, const std::string& label) {
    return "    push.i " + std::to_string(object) + "\n    pushenv " + label + "_end\n" + label + "_body:\n" + body +
           "    popenv " + label + "_body\n" + label + "_end:\n";
}

// Prints element i of the list in global.l.
std::string ShowItem(int i) { return Show(Call("ds_list_find_value", {Var("global.$l"), Num(i)})); }

// Prints "name bone attachment" of the slot map at element i of global.l.
std::string ShowSlot(int i) {
    const std::string map = Call("ds_list_find_value", {Var("global.$l"), Num(i)});
    auto key = [&](const char* k) { return Call("ds_map_find_value", {map, Text(k)}); };
    return Show(Sum(Sum(Sum(Sum(key("name"), Text(" ")), key("bone")), Text(" ")), key("attachment")));
}

// The lists of a skeleton sprite (sprite index in global.s).
std::string ShowLists() {
    std::string code;
    code +=
        Set("global.$l", Call("ds_list_create")) + Do("skeleton_animation_list", {Var("global.$s"), Var("global.$l")});
    for (int i = 0; i < 3; ++i) code += ShowItem(i);
    code += Set("global.$l", Call("ds_list_create")) + Do("skeleton_skin_list", {Var("global.$s"), Var("global.$l")});
    for (int i = 0; i < 2; ++i) code += ShowItem(i);
    code += Set("global.$l", Call("ds_list_create")) + Do("skeleton_slot_data", {Var("global.$s"), Var("global.$l")});
    for (int i = 0; i < 4; ++i) code += ShowSlot(i);
    return code;
}

}  // namespace

TEST(Skeleton_EndToEnd, RecordsAndFilesGiveTheListsPythonReads) {
    const std::string code =
        Show(Call("sprite_get_number", {Num(0)})) + Set("global.$s", Num(0)) + ShowLists() +
        Set("global.$s", Call("sprite_add", {Text("hero.json"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
        Show(Var("global.$s")) + ShowLists() +
        // The same file by an upper-case extension is a skeleton too.
        Show(Call("sprite_get_number",
                  {Call("sprite_add", {Text("HERO.JSON"), Num(1), Num(0), Num(0), Num(0), Num(0)})}));
    GameFolder folder(RoomGame(kHeader + Resources(), code));
    // HERO.JSON names the same files on a case-sensitive system only through its own copies.
    ASSERT_TRUE(folder.Describe(
        RoomGame(kHeader + Resources() + FileBlock("HERO.JSON", kJson) + FileBlock("HERO.atlas", kAtlas), code)));
    const runner_test::RunResult r = folder.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string lists = Python(
        "import json\n"
        "d = json.load(open(\"" +
        folder.GameDir() +
        "/hero.json\"))\n"
        "for a in d[\"animations\"]: print(a)\n"
        "for s in d[\"skins\"]: print(s)\n"
        "for s in d[\"slots\"]: print(s[\"name\"], s[\"bone\"], s.get(\"attachment\", \"(none)\"))\n");
    ASSERT_EQ(lists,
              "wave\njump\nstill\ndefault\nnight\nbody body body\narm arm arm\ncape body (none)\nhit root hit\n");
    EXPECT_EQ(folder.Output(), "2147483647\n" + lists + "3\n" + lists + "2147483647\n");
    // Loading from files prints the atlas's first region and page and the default skin.
    EXPECT_NE(folder.RunnerLog().find("First region name: body, x: 0, y: 0\nFirst page name: hero.png, size: 64, 32\n"
                                      "Default skin name: default\n"),
              std::string::npos)
        << folder.RunnerLog();
}

TEST(Skeleton_EndToEnd, BadSkeletonFilesSayWhyAndPageNamesStayInTheGame) {
    const std::string code = Show(Call("sprite_add", {Text("bad.json"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
                             Show(Call("sprite_add", {Text("up.json"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
                             Show(Call("sprite_add", {Text("sub/ok.json"), Num(1), Num(0), Num(0), Num(0), Num(0)}));
    std::string log;
    const std::string out = Headless(
        RoomGame(kHeader + Resources() + FileBlock("bad.json", "{\"bones\": [{\"name\": \"a\", \"parent\": \"b\"}]}") +
                     FileBlock("bad.atlas", kAtlas) + FileBlock("up.json", kJson) +
                     FileBlock("up.atlas", "../hero.png\nbody\n  xy: 0, 0\n  size: 32, 32\n") +
                     FileBlock("sub/ok.json", kJson) + FileBlock("sub/ok.atlas", kAtlas),
                 code),
        &log);
    // Neither bad file loads as a skeleton nor as an image; the one in a subfolder reads its page
    // beside it (none there: it loads without a texture).
    EXPECT_EQ(out, "-1\n-1\n3\n");
    EXPECT_NE(log.find("Error: parent bone not found: b\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: atlas page name is not a relative path inside the folder at line 1: ../hero.png\n"),
              std::string::npos)
        << log;
}

TEST(Skeleton_EndToEnd, AnInstanceAnimatesSkinsAttachesAndReadsItsBones) {
    const std::string create =
        Show(Call("skeleton_animation_get")) + Show(Var("self.$image_number")) +
        Show(Call("skeleton_animation_get_duration", {Text("jump")})) +
        Show(Call("skeleton_animation_get_duration", {Text("nope")})) + Set("self.$image_index", Num(5)) +
        Show(Call("skeleton_animation_set", {Text("jump")})) + Show(Var("self.$image_index")) +
        Show(Var("self.$image_number")) + Show(Call("skeleton_animation_get_ext", {Num(0)})) +
        // No name on track 1 does nothing; on track 0 the first animation starts.
        Show(Call("skeleton_animation_set_ext", {Text(""), Num(1)})) +
        Show(Call("skeleton_animation_get_ext", {Num(1)})) + Do("skeleton_animation_set_ext", {Text(""), Num(0)}) +
        Show(Call("skeleton_animation_get")) + Do("skeleton_animation_set_ext", {Text("jump"), Num(1)}) +
        Show(Call("skeleton_animation_get_ext", {Num(1)})) + Show(Call("skeleton_animation_clear", {Num(1)})) +
        Show(Call("skeleton_animation_get_ext", {Num(1)})) +
        // Skins.
        Show(Call("skeleton_skin_get", {Num(0), Num(0)})) + Show(Call("skeleton_skin_set", {Text("night"), Num(0)})) +
        Show(Call("skeleton_skin_get", {Num(0), Num(0)})) +
        // Attachments: a skin's by name, an unknown name keeps the slot's, a custom one from a sprite,
        // a sprite index by its name, a deleted sprite's index clears the slot.
        Show(Call("skeleton_attachment_get", {Text("arm"), Num(0)})) +
        Do("skeleton_attachment_set", {Text("arm"), Text("cape")}) +
        Show(Call("skeleton_attachment_get", {Text("arm"), Num(0)})) +
        Do("skeleton_attachment_set", {Text("arm"), Text("nothing")}) +
        Show(Call("skeleton_attachment_get", {Text("arm"), Num(0)})) +
        Show(Call("skeleton_attachment_create",
                  {Text("spr_block"), Num(1), Num(-1), Num(0), Num(0), Num(1), Num(1), Num(0)})) +
        Show(Call("skeleton_attachment_create",
                  {Text("spr_block"), Num(1), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0)})) +
        Show(Call("skeleton_attachment_set", {Text("arm"), Num(1)})) +
        Show(Call("skeleton_attachment_get", {Text("arm"), Num(0)})) +
        Set("global.$s", Call("sprite_duplicate", {Num(1)})) + Do("sprite_delete", {Var("global.$s")}) +
        Do("skeleton_attachment_set", {Text("arm"), Var("global.$s")}) +
        Show(Sum(Text("["), Sum(Call("skeleton_attachment_get", {Text("arm"), Num(0)}), Text("]")))) +
        // Bones: the root has no parent; a key the map holds keeps its value.
        Set("global.$m", Call("ds_map_create")) +
        Show(Call("skeleton_bone_data_get", {Text("root"), Var("global.$m")})) +
        Show(Call("ds_map_exists", {Var("global.$m"), Text("parent")})) + Set("global.$m", Call("ds_map_create")) +
        Do("ds_map_add", {Var("global.$m"), Text("length"), Num(99)}) +
        Show(Call("skeleton_bone_data_get", {Text("arm"), Var("global.$m")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("parent")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("length")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("angle")})) +
        Show(Call("skeleton_bone_data_get", {Text("leg"), Var("global.$m")})) +
        Show(Call("skeleton_bone_data_get", {Text("arm"), Num(9999)}));
    const std::string objects =
        "object obj_hero sprite=0\n  event create code=hero_create\nobject obj_plain sprite=1\n"
        "  event create code=plain_create\n";
    // A bitmap sprite's instance has no skeleton state.
    const std::string plain = Show(Call("skeleton_animation_set", {Text("wave")})) +
                              Show(Call("skeleton_skin_set", {Text("night"), Num(0)})) +
                              Show(Sum(Text("["), Sum(Call("skeleton_animation_get"), Text("]"))));
    std::string log;
    const std::string out =
        Headless(RoomGame(kHeader + Resources(), "", Entry("hero_create", create) + Entry("plain_create", plain),
                          objects, "  instance obj_hero 0 0\n  instance obj_plain 100 100\n"),
                 &log);
    EXPECT_EQ(out,
              "wave\n30\n2\n0\n1\n0\n60\njump\n1\n\nwave\njump\n0\n\n"
              "default\n1\nnight\n"
              "arm\ncape\ncape\n-1\n1\n1\nspr_block\n[]\n"
              "1\n0\n1\nbody\n99\n90\n0\n0\n"
              "0\n-1\n[]\n");
    EXPECT_NE(log.find("WARNING: Could not find animation \"nope\"\n"), std::string::npos) << log;
}

TEST(Skeleton_EndToEnd, ImageNumberIsOneLoopAtTheRoomSpeed) {
    // "jump" lasts 2 seconds: 120 frames in a room of speed 60; "still" has no length.
    const std::string create = Do("skeleton_animation_set", {Text("jump")}) + Show(Var("self.$image_number")) +
                               Do("skeleton_animation_set", {Text("still")}) + Show(Var("self.$image_number"));
    const std::string out = Headless(
        kHeader + Resources() + "code\n" + Entry("room_create", Do("game_end")) + Entry("hero_create", create) +
        "end\nobjects\nobject obj_hero sprite=0\n  event create code=hero_create\n"
        "end\nrooms\nroom first speed=60 creation=0\n  instance obj_hero 0 0\nend\nroom_order 0\n");
    EXPECT_EQ(out, "120\n0\n");
}

TEST(Skeleton_EndToEnd, FramesPoseForwardsWithinTheLoop) {
    // wave at 30 frames a loop: frame 5 is 1/6 s (15 degrees), 29 then 31 is 1/30 s (3 degrees);
    // 10 back to 5 moves 25 frames on, to 15 degrees again.
    auto angleAt = [](int frame) {
        return Set("self.$image_index", Num(frame)) +
               Do("collision_point", {Num(20), Num(30), Var("self.$object_index"), Num(1), Num(0)}) +
               Set("global.$m", Call("ds_map_create")) +
               Do("skeleton_bone_state_get", {Text("arm"), Var("global.$m")}) +
               Show(Call("round", {Call("ds_map_find_value", {Var("global.$m"), Text("angle")})}));
    };
    const std::string create = angleAt(5) + angleAt(29) + angleAt(31) + angleAt(10) + angleAt(5) + angleAt(-25);
    const std::string out =
        Headless(RoomGame(kHeader + Resources(), "", Entry("hero_create", create),
                          "object obj_hero sprite=0\n  event create code=hero_create\n", "  instance obj_hero 0 0\n"));
    // The arm's rotation is its setup 90 plus the key's angle.
    EXPECT_EQ(out, "105\n93\n93\n120\n105\n105\n");
}

TEST(Skeleton_EndToEnd, BoxesAndCollisionsUseTheBoundingPolygons) {
    auto hit = [](const std::string& call) { return Show(Sum(call, Num(4))); };  // noone (-4) prints 0
    const std::string code =
        // The first test poses the skeleton; its box comes from the polygons from then on.
        Do("collision_point", {Num(20), Num(30), Num(0), Num(1), Num(0)}) + Show(Var("obj_hero.$bbox_left")) +
        Show(Var("obj_hero.$bbox_top")) + Show(Var("obj_hero.$bbox_right")) + Show(Var("obj_hero.$bbox_bottom")) +
        hit(Call("collision_point", {Num(20), Num(30), Num(0), Num(1), Num(0)})) +
        hit(Call("collision_point", {Num(11), Num(39), Num(0), Num(1), Num(0)})) +
        hit(Call("collision_point", {Num(32), Num(30), Num(0), Num(1), Num(0)})) +
        // A rectangle around the polygon whose diagonal passes above it finds nothing when precise.
        hit(Call("collision_rectangle", {Num(0), Num(0), Num(200), Num(100), Num(0), Num(1), Num(0)})) +
        hit(Call("collision_rectangle", {Num(0), Num(0), Num(200), Num(100), Num(0), Num(0), Num(0)})) +
        hit(Call("collision_rectangle", {Num(0), Num(25), Num(200), Num(100), Num(0), Num(1), Num(0)})) +
        hit(Call("collision_line", {Num(0), Num(30), Num(15), Num(30), Num(0), Num(1), Num(0)})) +
        hit(Call("collision_line", {Num(0), Num(30), Num(9), Num(30), Num(0), Num(1), Num(0)})) +
        hit(Call("collision_ellipse", {Num(15), Num(25), Num(25), Num(35), Num(0), Num(1), Num(0)})) +
        // A zero-height ellipse is its centre line.
        hit(Call("collision_ellipse", {Num(0), Num(30), Num(40), Num(30), Num(0), Num(1), Num(0)})) +
        hit(Call("collision_ellipse", {Num(0), Num(0), Num(9), Num(19), Num(0), Num(1), Num(0)})) +
        // One pixel wide: its half width is not a whole number.
        hit(Call("collision_ellipse", {Num(20), Num(25), Num(21), Num(35), Num(0), Num(1), Num(0)})) +
        // Against a sprite's mask (the block at 28, 36 overlaps the polygon; with the skeleton 3 to
        // the left it only meets its box) and against another skeleton.
        WithObject(0,
                   hit(Call("instance_place", {Num(0), Num(0), Num(1)})) +
                       hit(Call("instance_place", {Num(-3), Num(0), Num(1)})) +
                       hit(Call("instance_place", {Num(15), Num(15), Num(2)})) +
                       hit(Call("instance_place", {Num(195), Num(195), Num(2)})) +
                       // A sprite without masks is solid over its whole frame.
                       hit(Call("instance_place", {Num(72), Num(64), Num(3)})),
                   "places");
    const std::string objects =
        "object obj_hero sprite=0\nobject obj_block sprite=1\nobject obj_other sprite=0\nobject obj_plain sprite=2\n";
    const std::string out =
        Headless(RoomGame(kHeader + Resources(), code, "", objects,
                          "  instance obj_hero 0 0\n  instance obj_block 28 36\n  instance obj_other 200 200\n"
                          "  instance obj_plain 100 100\n"));
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 21u) << out;
    EXPECT_EQ(lines[0] + " " + lines[1] + " " + lines[2] + " " + lines[3], "10 21 31 40");
    const char* expected[] = {"hit", "hit",  "miss", "miss", "hit",  "hit",  "hit", "miss", "hit",
                              "hit", "miss", "hit",  "hit",  "miss", "miss", "hit", "hit"};
    for (size_t i = 4; i < lines.size(); ++i)
        EXPECT_EQ(lines[i] == "0" ? "miss" : "hit", std::string(expected[i - 4])) << "line " << i << "\n" << out;
}

TEST(Skeleton_EndToEnd, BuiltinsReportWhatIsNotASkeletonOrAList) {
    const std::string code =
        Set("global.$l", Call("ds_list_create")) + Show(Call("skeleton_slot_data", {Num(1), Var("global.$l")})) +
        Show(Call("skeleton_animation_list", {Num(7), Var("global.$l")})) +
        Show(Call("skeleton_skin_list", {Num(1), Var("global.$l")})) + Do("ds_list_destroy", {Var("global.$l")}) +
        Show(Call("skeleton_animation_list", {Num(0), Var("global.$l")})) +
        // draw_skeleton of a bitmap sprite draws nothing, without an error.
        Show(Call("draw_skeleton", {Num(1), Text(""), Text(""), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0),
                                    Num(0xFFFFFF), Num(1)})) +
        Show(Call("draw_skeleton_time", {Num(0), Text("still"), Text(""), Num(1), Num(0), Num(0), Num(1), Num(1),
                                         Num(0), Num(0xFFFFFF), Num(1)}));
    GameFolder folder(RoomGame(kHeader + Resources(), code));
    folder.Run();
    const std::string out = folder.Output();
    const char* messages[] = {
        "skeleton_slot_map: Sprite is not a Skeleton", "skeleton_animation_list: Sprite is not a Skeleton",
        "skeleton_skin_list: Sprite is not a Skeleton", "Data structure with index does not exist."};
    size_t at = 0;
    for (const char* m : messages) {
        at = out.find(std::string("\n") + m + "\n", at);
        ASSERT_NE(at, std::string::npos) << m << "\n" << out;
        // Each built-in still answers -1 after its message.
        at = out.find("\n-1\n", at);
        ASSERT_NE(at, std::string::npos) << out;
    }
    int answers = 0;
    for (const std::string& line : Lines(out)) answers += line == "-1";
    EXPECT_EQ(answers, 6) << out;
}

namespace {

runner_test::RunResult Play(const GameFolder& folder) { return folder.Start({{}, {}, {}, false}); }

}  // namespace

// Drawn in a window: each frame an instance draws by default raises its Animation Update event;
// the red body region and the blue arm stand where the bones put them; draw_skeleton_time of an
// animation without length poses its first frame; deleting the sprite an instance's skeleton
// uses leaves the state its data (the instance's collisions still pose it), and a sprite_replace
// of the drawn sprite draws the new skeleton.
TEST(Skeleton_EndToEnd, DrawnFramesRaiseAnimationUpdateAndShowTheBones) {
    const std::string code =
        Entry("hero_update", Increment("updates")) +
        // An Animation Update event that changes its instance's sprite lets go of the skeleton
        // being posed.
        Entry("changer_update", Increment("changes") + Set("self.$sprite_index", Num(1))) +
        Entry("step",
              Increment("steps") +
                  IfGlobal("steps", 3,
                           Do("screen_save", {Text("shot.png")}) + Show(Var("global.$updates")) +
                               Do("sprite_delete", {Num(0)}) +
                               Do("collision_point", {Num(120), Num(130), Num(0), Num(1), Num(0)}) +
                               Show(Var("self.$bbox_left")) +
                               Show(Call("skeleton_animation_get_duration", {Text("jump")})),
                           "shoot") +
                  IfGlobal("steps", 5, Show(Var("global.$updates")) + Show(Var("global.$changes")) + Do("game_end"),
                           "end")) +
        Entry("still_draw", Do("draw_skeleton_time", {Num(0), Text("still"), Text(""), Num(1), Num(300), Num(100),
                                                      Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)})) +
        Entry("room_code",
              Set("global.$steps", Num(0)) + Set("global.$updates", Num(0)) + Set("global.$changes", Num(0)));
    const std::string header =
        "format 16\nname \"SkelDraw\"\nwindow_colour 0x000000\nvariable global steps slot=0\n"
        "variable global updates slot=1\nvariable global changes slot=2\n";
    GameFolder folder(header + Resources() + "code\n" + code +
                      "end\nobjects\nobject obj_hero sprite=0\n  event other animation_update code=hero_update\n"
                      "  event step normal code=step\nobject obj_still\n  event draw normal code=still_draw\n"
                      "object obj_changer sprite=0\n  event other animation_update code=changer_update\nend\n"
                      "rooms\nroom first colour=0 creation=room_code\n  instance obj_hero 100 100\n"
                      "  instance obj_still 0 0\n  instance obj_changer 400 300\nend\nroom_order first\n");
    const runner_test::RunResult r = Play(folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two frames drawn before the third step, none once the sprite is gone.
    const std::vector<std::string> lines = Lines(folder.Output());
    ASSERT_EQ(lines.size(), 5u) << folder.Output();
    EXPECT_EQ(lines[0], "2");
    EXPECT_EQ(lines[1], "110");  // the box of the bounding polygon, posed after the sprite went
    EXPECT_EQ(lines[2] + " " + lines[3] + " " + lines[4], "2 2 1");
    const PngPixels shot = ReadPng(folder.Data() + "/korvane/SkelDraw/shot.png");
    ASSERT_EQ(shot.width, 640);
    // The body: 32 x 32 centred 16 above the origin; the arm: 16 x 8 turned upright 8 to the right.
    EXPECT_EQ(shot.At(100, 84), "ff0000ff");
    EXPECT_EQ(shot.At(85, 99), "ff0000ff");
    EXPECT_EQ(shot.At(83, 84), "000000ff");
    EXPECT_EQ(shot.At(108, 74), "0000ffff");
    EXPECT_EQ(shot.At(108, 66), "000000ff");
    // draw_skeleton_time of "still": the arm at 30 degrees past upright, the body in place.
    EXPECT_EQ(shot.At(300, 84), "ff0000ff");
}

// A negative xscale mirrors the skeleton (its box too) while the root bone's scale stays
// positive; instance_copy copies the skeleton's animation, skin, custom attachment on its slot
// and pose.
TEST(Skeleton_EndToEnd, MirroredAndCopiedSkeletons) {
    const std::string body =
        Set("self.$image_xscale", Num(-1)) + Do("collision_point", {Num(0), Num(0), Num(0), Num(1), Num(0)}) +
        Do("collision_point", {Num(0), Num(0), Num(0), Num(1), Num(0)}) + Show(Var("self.$bbox_left")) +
        Show(Var("self.$bbox_right")) + Set("global.$m", Call("ds_map_create")) +
        Do("skeleton_bone_state_get", {Text("root"), Var("global.$m")}) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("xscale")})) +
        Do("skeleton_animation_set", {Text("jump")}) + Do("skeleton_skin_set", {Text("night"), Num(0)}) +
        Do("skeleton_attachment_create", {Text("blockhand"), Num(1), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0)}) +
        Do("skeleton_attachment_set", {Text("cape"), Text("blockhand")}) +
        Set("global.$s", Call("instance_copy", {Num(0)})) +
        WithObject(
            0,
            Show(Sum(Sum(Call("skeleton_animation_get"), Text(" ")), Call("skeleton_skin_get", {Num(0), Num(0)}))) +
                Show(Call("skeleton_attachment_get", {Text("cape"), Num(0)})),
            "copies");
    const std::string out = Headless(RoomGame(kHeader + Resources(), WithObject(0, body, "hero"), "",
                                              "object obj_hero sprite=0\n", "  instance obj_hero 0 0\n"));
    // The mirrored polygon spans x -30.5 to -10.4 (each side + 0.5, truncated); both instances
    // then print their skeleton.
    EXPECT_EQ(out, "-30\n-9\n1\njump night\nblockhand\njump night\nblockhand\n");
}

// A custom attachment keeps the image of the sprite frame it was made from after that sprite is
// deleted, even when a surface made next could take the freed texture's handle.
TEST(Skeleton_EndToEnd, AttachmentKeepsItsImageAfterItsSpriteIsDeleted) {
    const std::string setup =
        Set("global.$s", Call("sprite_duplicate", {Num(1)})) +
        Do("skeleton_attachment_create",
           {Text("blockhand"), Var("global.$s"), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0)}) +
        Do("skeleton_attachment_set", {Text("cape"), Text("blockhand")}) + Do("sprite_delete", {Var("global.$s")}) +
        Set("global.$m", Call("surface_create", {Num(8), Num(8)})) + Do("surface_set_target", {Var("global.$m")}) +
        Do("draw_clear", {Num(0x00FFFF)}) + Do("surface_reset_target");
    const std::string code =
        Entry("step", Increment("steps") + IfGlobal("steps", 1, setup, "setup") +
                          IfGlobal("steps", 3, Do("screen_save", {Text("shot.png")}) + Do("game_end"), "end")) +
        Entry("room_code", Set("global.$steps", Num(0)));
    const std::string header =
        "format 16\nname \"SkelAttach\"\nwindow_colour 0x000000\nvariable global steps slot=0\n"
        "variable global s slot=1\nvariable global m slot=2\n";
    GameFolder folder(header + Resources() + "code\n" + code +
                      "end\nobjects\nobject obj_hero sprite=0\n  event step normal code=step\nend\n"
                      "rooms\nroom first colour=0 creation=room_code\n  instance obj_hero 100 100\nend\n"
                      "room_order first\n");
    const runner_test::RunResult r = Play(folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const PngPixels shot = ReadPng(folder.Data() + "/korvane/SkelAttach/shot.png");
    ASSERT_EQ(shot.width, 640);
    // The green 8 x 8 block on the body bone, over the red body; the body around it.
    EXPECT_EQ(shot.At(100, 84), "00ff00ff");
    EXPECT_EQ(shot.At(97, 81), "00ff00ff");
    EXPECT_EQ(shot.At(100, 92), "ff0000ff");
}

// skeleton_attachment_create is registered with one argument: a call with only the name reads
// nothing past it and answers -1; the game goes on.
TEST(Skeleton_EndToEnd, AttachmentCreateReadsOnlyTheArgumentsGiven) {
    const std::string create = Show(Call("skeleton_attachment_create", {Text("blockhand")})) + Show(Text("after")) +
                               Show(Call("skeleton_attachment_create",
                                         {Text("blockhand"), Num(1), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0)}));
    const std::string out =
        Headless(RoomGame(kHeader + Resources(), "", Entry("hero_create", create),
                          "object obj_hero sprite=0\n  event create code=hero_create\n", "  instance obj_hero 0 0\n"));
    EXPECT_EQ(out, "-1\nafter\n1\n");
}

// A page the tool packed: a region stored turned a quarter counter-clockwise (its image's top up
// the left side of its rectangle) draws upright, and a trimmed region draws its kept part where
// it sat in the whole image. The atlas has CR LF line ends and a blank first line; the builder
// finds its page there.
TEST(Skeleton_EndToEnd, TurnedAndTrimmedRegionsOfAToolPageDrawInPlace) {
    const char* atlas =
        "\r\ntool.png\r\nsize: 32,16\r\nformat: RGBA8888\r\nfilter: Linear,Linear\r\nrepeat: none\r\n"
        "turned\r\n  rotate: true\r\n  xy: 0, 0\r\n  size: 16, 8\r\n  orig: 16, 8\r\n  offset: 0, 0\r\n  index: -1\r\n"
        "trim\r\n  rotate: false\r\n  xy: 16, 0\r\n  size: 4, 4\r\n  orig: 8, 8\r\n  offset: 0, 4\r\n  index: -1\r\n";
    const char* json = R"({
"skeleton": { "hash": "Tq1lY2hJk0s", "spine": "2.1.27", "width": 40, "height": 20, "images": "" },
"bones": [ { "name": "root" } ],
"slots": [
  { "name": "t", "bone": "root", "attachment": "turned" },
  { "name": "k", "bone": "root", "attachment": "trim" }
],
"skins": { "default": {
  "t": { "turned": { "y": 20, "width": 16, "height": 8 } },
  "k": { "trim": { "x": 50, "y": 20, "width": 8, "height": 8 } }
} },
"animations": { "still": {} }
})";
    // The turned rectangle: its top half red, its bottom half blue; the kept 4 x 4 part green.
    const std::string files = FileBlock("tool.json", json) + FileBlock("tool.atlas", atlas) +
                              "graphics\nimage tool.png 32 16 colour=0x00000000\nrect tool.png 0 0 8 8 0xFFFF0000\n"
                              "rect tool.png 0 8 8 8 0xFF0000FF\nrect tool.png 16 0 4 4 0xFF00FF00\n"
                              "sprite spr_tool 64 64 skeleton=tool.json\nend\n";
    const std::string code =
        Entry("step", Increment("steps") +
                          IfGlobal("steps", 3, Do("screen_save", {Text("shot.png")}) + Do("game_end"), "end")) +
        Entry("room_code", Set("global.$steps", Num(0)));
    GameFolder folder("format 16\nname \"SkelTool\"\nwindow_colour 0x000000\nvariable global steps slot=0\n" + files +
                      "code\n" + code +
                      "end\nobjects\nobject obj_tool sprite=0\n  event step normal code=step\nend\n"
                      "rooms\nroom first colour=0 creation=room_code\n  instance obj_tool 100 100\nend\n"
                      "room_order first\n");
    const runner_test::RunResult r = Play(folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const PngPixels shot = ReadPng(folder.Data() + "/korvane/SkelTool/shot.png");
    ASSERT_EQ(shot.width, 640);
    // Upright 16 x 8 centred on (100, 80): the image's left half is the rectangle's bottom.
    EXPECT_EQ(shot.At(94, 80), "0000ffff");
    EXPECT_EQ(shot.At(106, 80), "ff0000ff");
    EXPECT_EQ(shot.At(106, 86), "000000ff");
    // The 8 x 8 image centred on (150, 80) spans 146..154 and 76..84; its kept part is the
    // top-left quarter.
    EXPECT_EQ(shot.At(148, 78), "00ff00ff");
    EXPECT_EQ(shot.At(152, 78), "000000ff");
    EXPECT_EQ(shot.At(148, 82), "000000ff");
}

// draw_self in an instance's draw event poses the instance's own skeleton as its default draw
// does: its Animation Update event runs each time and its bones follow its image_index.
TEST(Skeleton_EndToEnd, DrawSelfPosesTheInstancesOwnSkeleton) {
    const std::string code =
        Entry("hero_update", Increment("updates")) +
        Entry("hero_draw", Set("self.$image_index", Num(15)) + Do("draw_self")) +
        Entry("step",
              Increment("steps") +
                  IfGlobal("steps", 3,
                           Show(Var("global.$updates")) + Set("global.$m", Call("ds_map_create")) +
                               Do("skeleton_bone_state_get", {Text("arm"), Var("global.$m")}) +
                               Show(Call("round", {Call("ds_map_find_value", {Var("global.$m"), Text("angle")})})) +
                               Do("game_end"),
                           "end")) +
        Entry("room_code", Set("global.$steps", Num(0)) + Set("global.$updates", Num(0)));
    GameFolder folder(
        "format 16\nname \"SkelSelf\"\nvariable global steps slot=0\nvariable global updates slot=1\n"
        "variable global m slot=2\n" +
        Resources() + "code\n" + code +
        "end\nobjects\nobject obj_hero sprite=0\n  event other animation_update code=hero_update\n"
        "  event draw normal code=hero_draw\n  event step normal code=step\nend\n"
        "rooms\nroom first colour=0 creation=room_code\n  instance obj_hero 100 100\nend\n"
        "room_order first\n");
    const runner_test::RunResult r = Play(folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two frames drawn before the third step; "wave" at frame 15 of 30 holds the arm at its
    // setup 90 plus 45.
    EXPECT_EQ(folder.Output(), "2\n135\n");
}
