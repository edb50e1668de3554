// The object-type and asset built-ins of the resource family through the real runner: the
// properties and parents of object types, object types made and deleted by script, events and
// object types taken away while they run, and the asset lookups by name.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

TEST(Function_ResourceObject_EndToEnd, PropertiesParentsAndAssetLookups) {
    // obj_q (0), obj_p (1, child of obj_q), obj_o (2, child of obj_p, depth 5, solid); the sprite
    // obj_q (0) shares its name with the object, spr_only (1) does not.
    const std::string o = Var("global.$o");
    const std::string code =
        Show(Call("object_is_ancestor", {Num(2), Num(2)})) + Show(Call("object_is_ancestor", {Num(2), Num(0)})) +
        Show(Call("object_is_ancestor", {Num(0), Num(2)})) + Show(Call("object_is_ancestor", {Num(2), Num(1)})) +
        // A parent of itself changes nothing; a cycle and a missing parent are refused.
        Do("object_set_parent", {Num(2), Num(2)}) + Show(Call("object_get_parent", {Num(2)})) +
        Do("object_set_parent", {Num(0), Num(2)}) + Show(Call("object_get_parent", {Num(0)})) +
        Do("object_set_parent", {Num(2), Num(50)}) + Show(Call("object_get_parent", {Num(2)})) +
        Do("object_set_parent", {Num(2), Real(0.7)}) + Show(Call("object_get_parent", {Num(2)})) +
        Show(Call("object_is_ancestor", {Num(2), Num(1)})) + Do("object_set_parent", {Num(2), Num(-5)}) +
        Show(Call("object_get_parent", {Num(2)})) +
        // Properties of a game-file object and of a missing one.
        Show(Call("object_get_depth", {Num(2)})) + Show(Call("object_get_solid", {Num(2)})) +
        Show(Call("object_get_visible", {Num(2)})) + Show(Call("object_get_persistent", {Num(2)})) +
        Show(Call("object_get_sprite", {Num(2)})) + Show(Call("object_get_physics", {Num(2)})) +
        Show(Call("object_get_sprite", {Num(99)})) + Show(Call("object_get_depth", {Num(99)})) +
        Show(Call("object_get_solid", {Num(99)})) + Show(Call("object_get_name", {Num(99)})) +
        // An object type made by script, changed, deleted.
        Set("global.$o", Call("object_add")) + Show(o) + Show(Call("object_name", {o})) +
        Do("object_set_depth", {o, Num(-7)}) + Do("object_set_solid", {o, Num(1)}) +
        Do("object_set_visible", {o, Num(0)}) + Do("object_set_persistent", {o, Num(1)}) +
        Do("object_set_sprite", {o, Num(1)}) + Do("object_set_mask", {o, Num(0)}) +
        Show(Call("object_get_depth", {o})) + Show(Call("object_get_solid", {o})) +
        Show(Call("object_get_visible", {o})) + Show(Call("object_get_persistent", {o})) +
        Show(Call("object_get_sprite", {o})) + Show(Call("object_get_mask", {o})) +
        Show(Call("object_delete", {o})) + Show(Call("object_exists", {o})) + Show(Call("object_delete", {o})) +
        Do("object_set_depth", {o, Num(3)}) + Do("object_event_add", {Num(0), Num(3), Num(0), Text("x = 1")}) +
        // Assets by name: objects come first, then sprites, ..., rooms last.
        Show(Call("asset_get_type", {Text("obj_q")})) + Show(Call("asset_get_type", {Text("spr_only")})) +
        Show(Call("asset_get_type", {Text("pth_a")})) + Show(Call("asset_get_type", {Text("first")})) +
        Show(Call("asset_get_type", {Text("nothing")})) + Show(Call("asset_get_index", {Text("obj_p")})) +
        Show(Call("asset_get_index", {Text("spr_only")})) + Show(Call("asset_get_index", {Text("nothing")}));
    const std::string desc =
        RoomGame("format 16\nname \"E2EObjects\"\nvariable global o slot=0\n", code, "",
                 "object obj_q\nobject obj_p parent=obj_q\nobject obj_o parent=obj_p depth=5 solid\n") +
        "paths\npath pth_a\n  point 0 0\nend\n"
        "graphics\npage sheet 16 16 png\nentry e sheet 0 0 16 16\nsprite obj_q 16 16 frames=e\n"
        "sprite spr_only 16 16 frames=e\nend\n";
    runner_test::GameFolder folder(desc);
    GameRun r = folder.Play({{}, {}, {}, true});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(CountOf(r.out, "\nCreating a cycle in the parent relation.\n"), 1) << r.out;
    EXPECT_EQ(CountOf(r.out, "\nSetting a non-existing parent.\n"), 1) << r.out;
    EXPECT_EQ(CountOf(r.out, "\nTrying to delete non-existing object.\n"), 1) << r.out;
    EXPECT_EQ(CountOf(folder.RunnerLog(), "object_event_add :: deprecated function\n"), 1) << folder.RunnerLog();
    std::string values;
    for (const std::string& line : Lines(r.out))
        if (!line.empty() && (line.find_first_not_of("-0123456789") == std::string::npos || line.rfind("__", 0) == 0 ||
                              line[0] == '<'))
            values += line + "\n";
    EXPECT_EQ(values,
              "0\n1\n0\n1\n"
              "1\n-1\n1\n0\n0\n-1\n"
              "5\n1\n1\n0\n-1\n0\n-1\n-1\n0\n<undefined>\n"
              "3\n__newobject3\n-7\n1\n0\n1\n1\n0\n1\n0\n0\n"
              "0\n1\n5\n3\n-1\n1\n1\n-1\n")
        << r.out;
}

TEST(Function_ResourceObject_EndToEnd, ObjectsAndEventsTakenAwayWhileTheyRun) {
    // obj_self (1, two instances, and obj_child (2) inherits from it) deletes its own object type
    // in its step: its second instance gets no step and no end step, and obj_child's chain ends
    // there. obj_clear (3) clears its own step event. The instances stay, with no object.
    const std::string code =
        Entry("ctl_step", Increment("steps") +
                              IfGlobal("steps", 3,
                                       Show(Var("self.$instance_count")) + Show(Call("object_exists", {Num(1)})) +
                                           Show(Call("instance_number", {Num(1)})) +
                                           Show(Call("instance_number", {Num(2)})),
                                       "third") +
                              IfGlobal("steps", 4, Do("game_end"), "last")) +                                   // 0
        Entry("self_step", Say("self step") + Do("object_delete", {Num(1)}) + Say("self deleted")) +          // 1
        Entry("self_end", Say("self end step")) +                                                             // 2
        Entry("clear_step", Say("clear step") + Do("object_event_clear", {Num(3), Num(3), Num(0)}) +
                                Say("cleared")) +                                                             // 3
        Entry("clear_end", Say("clear end step")) +                                                          // 4
        Entry("ctl_create", Set("global.$steps", Num(0)));                                                   // 5
    const std::string desc = "format 16\nname \"E2EObjectDelete\"\nvariable global steps slot=0\ncode\n" + code + R"(end
objects
object obj_ctl
  event create 0 code=5
  event step normal code=0
object obj_self
  event step normal code=1
  event step end code=2
object obj_child parent=obj_self
object obj_clear
  event step normal code=3
  event step end code=4
end
rooms
room first
  instance obj_ctl 0 0
  instance obj_self 0 0
  instance obj_self 0 0
  instance obj_child 0 0
  instance obj_clear 0 0
end
room_order 0
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "self step\nself deleted\nclear step\ncleared\nclear end step\nclear end step\n5\n0\n0\n1\n"
              "clear end step\n");
}
