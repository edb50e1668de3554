// The script and time-line built-ins of the resource family through the real runner: time lines
// made and edited by script, moments that clear, replace or delete what is running them, and
// script_execute called through its row of the function table.
#include <gtest/gtest.h>

#include <cstring>

#include "support/FamilyRegistration.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "vm/Code_Function.h"

using namespace e2e;
using runner_test::GameRun;

TEST(Function_ResourceScript_EndToEnd, TimeLinesMadeAndEditedByScript) {
    const std::string t = Var("global.$t");
    const std::string code =
        Set("global.$t", Call("timeline_add")) + Show(t) + Show(Call("timeline_get_name", {t})) +
        Show(Call("timeline_exists", {t})) + Show(Call("timeline_size", {t})) + Show(Call("timeline_max_moment", {t})) +
        Show(Call("timeline_size", {Num(9)})) + Show(Call("timeline_max_moment", {Num(9)})) +
        Show(Call("timeline_max_moment", {Num(-1)})) + Show(Call("timeline_name", {Num(9)})) +
        // Moments kept in time order; a second script for a time replaces the first.
        Do("timeline_moment_add_script", {t, Num(5), Num(0)}) + Do("timeline_moment_add_script", {t, Num(2), Num(0)}) +
        Show(Call("timeline_size", {t})) + Show(Call("timeline_max_moment", {t})) +
        Do("timeline_moment_add_script", {t, Num(5), Num(0)}) + Show(Call("timeline_size", {t})) +
        Do("timeline_moment_clear", {t, Num(2)}) + Do("timeline_moment_clear", {t, Num(3)}) +
        Show(Call("timeline_size", {t})) + Show(Call("timeline_max_moment", {t})) +
        Do("timeline_moment_add", {t, Num(1), Text("x = 1")}) + Show(Call("timeline_size", {t})) +
        Do("timeline_clear", {t}) + Show(Call("timeline_size", {t})) + Show(Call("timeline_delete", {t})) +
        Show(Call("timeline_exists", {t})) + Show(Call("timeline_delete", {t})) +
        // Scripts: the game file's one script and a missing index.
        Show(Call("script_exists", {Num(0)})) + Show(Call("script_get_name", {Num(0)})) +
        Show(Call("script_exists", {Num(1)})) + Show(Call("script_name", {Num(1)})) +
        Show(Call("script_get_text", {Num(1)}));
    const std::string desc = RoomGame("format 16\nname \"E2ETimeLines\"\nvariable global t slot=0\n", code,
                                      Entry("say_code", Say("said"))) +
                             "script scr_say say_code\n";
    runner_test::GameFolder folder(desc);
    GameRun r = folder.Play({{}, {}, {}, true});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(CountOf(r.out, "\nTrying to delete non-existing timeline.\n"), 1) << r.out;
    EXPECT_EQ(CountOf(folder.RunnerLog(), "timeline_moment_add :: deprecated function\n"), 1) << folder.RunnerLog();
    EXPECT_NE(r.out.find("0\n__newtimeline0\n1\n0\n0\n-1\n-1\n-1\n<undefined>\n2\n5\n2\n1\n5\n1\n0\n1\n0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n1\nscr_say\n0\n<undefined>\n\n"), std::string::npos) << r.out;
}

TEST(Function_ResourceScript_EndToEnd, MomentsThatClearReplaceOrDeleteWhatRunsThem) {
    // obj_d runs time line 0, whose moment deletes that time line; obj_t runs time line 1, whose
    // first moment replaces itself by a script and whose second clears the whole time line. Each
    // moment goes on to its end, and nothing of them runs again.
    const std::string code =
        Entry("ctl_step", Increment("steps") + IfGlobal("steps", 4, Do("game_end"), "end")) +                 // 0
        Entry("d_create", Set("self.$timeline_index", Num(0)) + Set("self.$timeline_running", Num(1))) +   // 1
        Entry("t_create", Set("self.$timeline_index", Num(1)) + Set("self.$timeline_running", Num(1)) +
                              Set("self.$timeline_loop", Num(1))) +                                        // 2
        Entry("tl0_m0", Say("tl0 start") + Do("timeline_delete", {Num(0)}) + Say("tl0 end")) +             // 3
        Entry("tl1_m0", Say("tl1 m0 start") + Do("timeline_moment_add_script", {Num(1), Num(0), Num(0)}) +
                            Say("tl1 m0 end")) +                                                           // 4
        Entry("tl1_m1", Say("tl1 m1 start") + Do("timeline_clear", {Num(1)}) + Say("tl1 m1 end")) +        // 5
        Entry("scr_code", Say("script moment")) +                                                          // 6
        Entry("ctl_create", Set("global.$steps", Num(0)));                                                 // 7
    const std::string desc = "format 16\nname \"E2EMoments\"\nvariable global steps slot=0\ncode\n" + code + R"(end
script scr_moment scr_code
timelines
timeline tl_self
  moment 0 3
timeline tl_edit
  moment 0 4
  moment 1 5
end
objects
object obj_ctl
  event create 0 code=7
  event step normal code=0
object obj_d
  event create 0 code=1
object obj_t
  event create 0 code=2
end
rooms
room first
  instance obj_ctl 0 0
  instance obj_d 0 0
  instance obj_t 0 0
end
room_order 0
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "tl0 start\ntl0 end\ntl1 m0 start\ntl1 m0 end\ntl1 m1 start\ntl1 m1 end\n");
}

namespace {

// The function id of a built-in's row in the table (script_execute by name binds to its own id,
// which the call instruction serves; the row is reached through its index).
int32_t TableIdOf(const char* name) {
    runner_test::RegisterAllFamilies();
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        if (std::strcmp(g_BuiltinFunctions.records[i].name, name) == 0) return i;
    return -1;
}

}  // namespace

TEST(Function_ResourceScript_EndToEnd, ScriptExecuteThroughItsTableRow) {
    const int32_t id = TableIdOf("script_execute");
    ASSERT_GE(id, 0);
    const std::string call = "    call.i " + std::to_string(id) + " ";
    // Twenty values after the script: the script sees fifteen, the last of them 15.
    std::string twenty;
    for (int n = 20; n >= 1; --n) twenty += Num(n);
    const std::string code =
        Show(Num(2) + Num(1) + Num(0) + call + "3\n") + Show(twenty + Num(0) + call + "21\n") +
        Show(twenty + Num(3) + call + "21\n") +
        // 1.6 runs script 2; 3.6 would run script 4, which does not exist: reported, nothing runs.
        Show(Num(7) + Real(1.6) + call + "2\n") + Show(Num(7) + Real(3.6) + call + "2\n") +
        Show(Num(-1) + call + "1\n") + Say("after");
    const std::string entries =
        Entry("count_code", Show(Var("self.$argument_count")) + "    push.v self.$argument0\n    ret.v\n") +
        Entry("unused_code", Say("unused")) +
        Entry("last_code", Say("script 2 runs") + Show(Var("self.$argument0")) + "    push.i 99\n    conv.i.v\n    ret.v\n") +
        Entry("fifteenth_code", Show(Var("self.$argument14")));
    const std::string desc = RoomGame("format 16\nname \"E2EScriptExecute\"\n", code, entries) +
                             "script scr_count count_code\nscript scr_unused unused_code\nscript scr_last last_code\n"
                             "script scr_fifteenth fifteenth_code\n";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(CountOf(r.out, "\nTrying to execute non-existing script.\n"), 2) << r.out;
    EXPECT_EQ(CountOf(r.out, "script 2 runs"), 1) << r.out;
    EXPECT_EQ(r.out.rfind("2\n1\n15\n1\n15\n0\nscript 2 runs\n7\n99\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n0\nafter\n"), std::string::npos) << r.out;
}

TEST(Function_ResourceScript_EndToEnd, ScriptExecuteByNamePassesWhatItsRowPasses) {
    // Compiled code calls script_execute by name: the id of its own, which the call instruction
    // serves. Twenty values after the script give the script the first fifteen, in order, and
    // the call's result still lands where the call was (the 1000 beneath it stays).
    std::string twenty;
    for (int n = 20; n >= 1; --n) twenty += Num(n);
    const std::string byName = "    call.i script_execute ";
    const std::string code =
        Show(Sum(Num(1000), twenty + Num(0) + byName + "21\n")) + Show(twenty + Num(1) + byName + "21\n") +
        Show(Sum(Num(1000), Num(5) + Num(4) + Num(0) + byName + "3\n")) + Say("after");
    const std::string entries =
        Entry("count_code", Show(Var("self.$argument_count")) + Show(Var("self.$argument0")) +
                                Show(Var("self.$argument1")) + "    push.v self.$argument0\n    ret.v\n") +
        Entry("last_code", Show(Var("self.$argument_count")) + Show(Var("self.$argument14")) + "    push.i 7\n    conv.i.v\n    ret.v\n");
    const std::string desc = RoomGame("format 16\nname \"E2EScriptExecuteByName\"\n", code, entries) +
                             "script scr_count count_code\nscript scr_last last_code\n";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "15\n1\n2\n1001\n15\n15\n7\n2\n4\n5\n1004\nafter\n") << r.out;
}
