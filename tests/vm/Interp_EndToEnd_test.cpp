// The interpreter through the real runner: code shaped as a compiler emits it, the error report
// of creation code, the tracing and no-execution options, and runaway recursion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;
using runner_test::RunGameDesc;

namespace {

// One game that runs, in its room's creation code, the shapes a compiler gives the control flow
// of a script: short circuits (whose two paths meet with a bool on one and an int32 on the
// other), a ternary, a switch inside a loop with fall-through, break and continue, nested loops
// with break and continue, a repeat loop left by break, and a with-block left by continue and
// break. Four instances tagged a to d by their creation code are the with-block's targets.
TEST(InterpEndToEnd, CompilerShapedControlFlowRuns) {
    const std::string say = "    call.i show_debug_message 1\n    popz.v\n";
    const std::string roomCode = R"(.code room_code
    push.i.e 1
    conv.i.v
    pop.v.v global.$a
    push.i.e 0
    conv.i.v
    pop.v.v global.$b
; if (a && b) ... else ...
    push.v global.$a
    conv.v.b
    bf and_false
    push.v global.$b
    conv.v.b
    b and_end
and_false:
    push.i.e 0
and_end:
    bf and_else
    push.s "and: yes"
    conv.s.v
)" + say + R"(    b and_done
and_else:
    push.s "and: no"
    conv.s.v
)" + say + R"(and_done:
; if (!(a || b)) ... else ...
    push.v global.$a
    conv.v.b
    bt or_true
    push.v global.$b
    conv.v.b
    b or_end
or_true:
    push.i.e 1
or_end:
    not.b.b
    bf or_else
    push.s "or: no"
    conv.s.v
)" + say + R"(    b or_done
or_else:
    push.s "or: yes"
    conv.s.v
)" + say + R"(or_done:
; show_debug_message(b && a ? "ternary: yes" : "ternary: no")
    push.v global.$b
    conv.v.b
    bf tern_false
    push.v global.$a
    conv.v.b
    b tern_cond
tern_false:
    push.i.e 0
tern_cond:
    bf tern_else
    push.s "ternary: yes"
    conv.s.v
    b tern_end
tern_else:
    push.s "ternary: no"
    conv.s.v
tern_end:
)" + say + R"(; for (i = 0; i < 5; i += 1) switch (i) { case 0: ... break; case 1: continue;
;     case 2: ... (falls through) case 3: ... break; default: ... }
    push.i.e 0
    conv.i.v
    pop.v.v global.$i
sw_loop:
    push.v global.$i
    push.i.e 5
    set.i.v lt
    bf sw_loop_end
    push.v global.$i
    dup.v 0
    push.i.e 0
    set.i.v eq
    bt case0
    dup.v 0
    push.i.e 1
    set.i.v eq
    bt case1
    dup.v 0
    push.i.e 2
    set.i.v eq
    bt case2
    dup.v 0
    push.i.e 3
    set.i.v eq
    bt case3
    b default
case0:
    push.s "case 0"
    conv.s.v
)" + say + R"(    b sw_end
case1:
    popz.v
    b sw_next
case2:
    push.s "case 2"
    conv.s.v
)" + say + R"(case3:
    push.s "case 3"
    conv.s.v
)" + say + R"(    b sw_end
default:
    push.s "default"
    conv.s.v
)" + say + R"(sw_end:
    popz.v
sw_next:
    push.v global.$i
    push.i.e 1
    add.i.v
    pop.v.v global.$i
    b sw_loop
sw_loop_end:
; for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) {
;     if (j == 1) continue; if (i == 2) break; show_debug_message(i * 10 + j) }
    push.i.e 0
    conv.i.v
    pop.v.v global.$i
outer_cond:
    push.v global.$i
    push.i.e 3
    set.i.v lt
    bf outer_end
    push.i.e 0
    conv.i.v
    pop.v.v global.$j
inner_cond:
    push.v global.$j
    push.i.e 3
    set.i.v lt
    bf inner_end
    push.v global.$j
    push.i.e 1
    set.i.v eq
    bf not_one
    b inner_next
not_one:
    push.v global.$i
    push.i.e 2
    set.i.v eq
    bf not_two
    b inner_end
not_two:
    push.v global.$i
    push.i.e 10
    mul.i.v
    push.v global.$j
    add.v.v
)" + say + R"(inner_next:
    push.v global.$j
    push.i.e 1
    add.i.v
    pop.v.v global.$j
    b inner_cond
inner_end:
    push.v global.$i
    push.i.e 1
    add.i.v
    pop.v.v global.$i
    b outer_cond
outer_end:
; k = 0; repeat (5) { k += 1; if (k == 3) break; } show_debug_message(k)
    push.i.e 0
    conv.i.v
    pop.v.v global.$k
    push.i.e 5
    dup.i 0
    push.i.e 0
    set.i.i le
    bt rep_end
rep_top:
    push.v global.$k
    push.i.e 1
    add.i.v
    pop.v.v global.$k
    push.v global.$k
    push.i.e 3
    set.i.v eq
    bf rep_next
    b rep_end
rep_next:
    push.i.e 1
    sub.i.i
    dup.i 0
    conv.i.b
    bt rep_top
rep_end:
    popz.i
    push.v global.$k
)" + say + R"(; with (obj_thing) { if (tag == "c") continue; show_debug_message("with " + tag);
;     if (tag == "b") break; }
    push.i.e 0
    pushenv with_after
with_body:
    push.v self.$tag
    push.s "c"
    conv.s.v
    set.v.v eq
    bf not_c
    b with_next
not_c:
    push.s "with "
    conv.s.v
    push.v self.$tag
    add.v.v
)" + say + R"(    push.v self.$tag
    push.s "b"
    conv.s.v
    set.v.v eq
    bf with_next
    .word 0xBBF00000
    b with_done
with_next:
    popenv with_body
with_after:
with_done:
    push.s "done"
    conv.s.v
)" + say + "    exit.i\n";
    std::string tags;
    for (const char* t : {"a", "b", "c", "d"})
        tags += Entry(std::string("tag_") + t, Set("self.$tag", Text(t)));
    const std::string desc = "format 16\nname \"Shapes\"\nvariable global a slot=0\nvariable global b slot=1\n"
                             "variable global i slot=2\nvariable global j slot=3\nvariable global k slot=4\n"
                             "variable instance tag slot=0\ncode\n" +
                             roomCode + tags + R"(end
objects
object obj_thing
end
rooms
room r0 creation=0
  instance obj_thing 0 0 creation=1
  instance obj_thing 0 0 creation=2
  instance obj_thing 0 0 creation=3
  instance obj_thing 0 0 creation=4
end
room_order 0
)";
    GameRun r = RunGameDesc(desc, {"-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A with-block over more than two instances runs them last to first: d, c (continue), b
    // (break).
    EXPECT_EQ(r.out,
              "and: no\nor: yes\nternary: no\ncase 0\ncase 2\ncase 3\ncase 3\ndefault\n"
              "0\n2\n10\n12\n3\nwith d\nwith b\ndone\n")
        << r.err;
}

// An error in creation code, which runs outside any event, is reported as an error of that code
// (its position names it), never as a shader's compile error.
TEST(InterpEndToEnd, CreationCodeErrorsReportTheCodeThatRan) {
    const std::string failing = "    push.i 1\n    push.i 0\n    div.i.i\n    popz.i\n";
    for (const std::string where : {"instance", "room"}) {
        const std::string desc = "format 16\nname \"Errors\"\ncode\n" + Entry("inst_code", failing) +
                                 Entry("room_code", failing) + "end\nobjects\nobject obj_thing\nend\nrooms\n" +
                                 (where == "room" ? "room r0 creation=1\n  instance obj_thing 0 0\n"
                                                  : "room r0\n  instance obj_thing 0 0 creation=0\n") +
                                 "end\nroom_order 0\n";
        GameRun r = RunGameDesc(desc, {"-headless"});
        const std::string code = where == "room" ? "room_code" : "inst_code";
        EXPECT_NE(r.out.find("\nFATAL ERROR in\naction number 1\nof <Unknown Event>\nfor object "), std::string::npos)
            << where << ":\n" << r.out;
        EXPECT_NE(r.out.find(":\n\n\nDoDiv :: Divide by zero\nat " + code + "\n"), std::string::npos)
            << where << ":\n" << r.out;
        EXPECT_EQ(r.out.find("Shader"), std::string::npos) << r.out;
    }
}

// A call of a built-in passes at least the arguments the built-in reads, or its code is refused
// before any of it runs: a short call would read the missing ones from whatever lies on the
// stack (room_previous with none read stack bytes as a string). Built-ins whose family handles
// a short call itself take it (the buffer built-ins report it, non-fatally; the array setters do
// nothing), as do variable-count ones; more arguments than registered are taken (ds_map_create
// reads an optional bucket count).
TEST(InterpEndToEnd, ShortBuiltinCallsAreRefusedBeforeTheCodeRuns) {
    const struct {
        std::string call;
        std::string shown;  // in the output: the refusal, or what the call reported
        int exitCode;       // 255: refused (fatal); 1: ran and reported a non-fatal error; 0: ran
    } cases[] = {
        {Call("room_previous"), "room_previous needs 1 argument, the call passes 0", 255},
        {Call("ds_grid_get", {Num(0), Num(0)}), "ds_grid_get needs 3 arguments, the call passes 2", 255},
        {Call("max"), "", 0},
        {Call("ds_map_create", {Num(8)}), "", 0},
        {Call("show_debug_message", {Text("x"), Text("y")}), "x\n", 0},
        {Call("array_height_2d"), "", 0},
        {Call("buffer_create", {Num(16)}), "buffer_create: Illegal argument count", 1},
    };
    for (const auto& c : cases) {
        // The builder refuses such calls itself unless its checks are off.
        const std::string desc = "format 16\nname \"Counts\"\nchecks off\ncode\n" +
                                 Entry("room_code", Say("before") + c.call + "    popz.v\n" + Say("after")) +
                                 "end\nrooms\nroom r0 creation=0\nend\nroom_order 0\n";
        GameRun r = RunGameDesc(desc, {"-headless"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.call << r.out << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.call << r.out;
        if (c.exitCode == 255) {
            EXPECT_NE(r.out.find("Malformed code in room_code: at "), std::string::npos) << c.call << r.out;
            EXPECT_EQ(r.out.find("before"), std::string::npos) << c.call << "nothing of the code runs\n" << r.out;
        } else {
            EXPECT_NE(r.out.find("before\n"), std::string::npos) << c.call << r.out;
            EXPECT_NE(r.out.find("after\n"), std::string::npos) << c.call << r.out;
        }
    }
}

// -trace prints each run ("script = ") and each script call ("script call = "); -oldexec runs no
// code at all, so nothing prints, and the run still ends after the room's creation code.
TEST(InterpEndToEnd, TraceAndNoExecutionOptions) {
    const std::string desc = "format 16\nname \"Options\"\nscript greet greet_code\ncode\n" +
                             Entry("room_code", Say("room code") + Do("greet")) + Entry("greet_code", Say("hello")) +
                             "end\nrooms\nroom r0 creation=0\nend\nroom_order 0\n";
    const struct {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{}, "room code\nhello\n"},
        {{"-trace"}, "script = room_code\nroom code\nscript call = greet\nhello\n"},
        {{"-oldexec"}, ""},
        {{"-trace", "-oldexec"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back("-headless");
        GameRun r = RunGameDesc(desc, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << (c.options.empty() ? "" : c.options[0]);
    }
}

// A store at a negative element index (code that skips the index check before it) reports the
// array as the store found it: the row a non-negative row number names is made first, so the
// range shows the rows and the length of that row, or -1 for a row that cannot exist.
TEST(InterpEndToEnd, NegativeElementStoresReportTheArraysRange) {
    // local 0 = [1, 2, 3]
    const std::string fill = "    push.i 0\n" + Num(1) + "    pop.v.v local.0[]\n" + "    push.i 1\n" + Num(2) + "    pop.v.v local.0[]\n" +
                             "    push.i 2\n" + Num(3) + "    pop.v.v local.0[]\n";
    const std::string fillSelf = "    push.i 3\n" + Num(1) + "    pop.v.v self.$list[]\n";
    struct Case {
        const char* what;
        std::string code;
        const char* report;
    } cases[] = {
        {"element before an existing row", fill + "    push.i -1\n" + Num(5) + "    pop.v.v local.0[]\n",
         "Pop :: Execution Error - Variable Index [0,-1] out of range [1,3] - -7."},
        {"a local that holds no array yet", "    push.i -1\n" + Num(5) + "    pop.v.v local.1[]\n",
         "Pop :: Execution Error - Variable Index [0,-1] out of range [1,0] - -7."},
        {"a negative row", fill + "    push.i -32001\n" + Num(5) + "    pop.v.v local.0[]\n",
         "Pop :: Execution Error - Variable Index [-1,-1] out of range [1,-1] - -7."},
        {"an instance variable", fillSelf + "    push.i -2\n" + Num(5) + "    pop.v.v self.$list[]\n",
         "Pop :: Execution Error - Variable Index [0,-2] out of range [1,4] - -1.list("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string desc = "format 16\nname \"Negative\"\nvariable instance list\ncode\n" +
                                 Entry("room_code locals=2", c.code + Say("not reached")) +
                                 "end\nrooms\nroom r0 creation=0\nend\nroom_order 0\n";
        GameRun r = RunGameDesc(desc, {"-headless"});
        EXPECT_EQ(r.exitCode, 255) << r.err;
        EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("not reached"), std::string::npos);
    }
}

// A script that calls itself without end fills the value stack (some 400,000 calls deep); the
// fatal report shows the innermost and outermost twenty frames with the number left out, and
// the process ends with the fatal error's exit code.
TEST(InterpEndToEnd, RunawayRecursionEndsInAShortReport) {
    const std::string desc = "format 16\nname \"Recursion\"\nscript recurse recurse_code\ncode\n" +
                             Entry("room_code", Do("recurse")) +
                             ".code recurse_code\n    call.i recurse 0\n    ret.v\n"
                             "end\nrooms\nroom r0 creation=0\nend\nroom_order 0\n";
    GameRun r = RunGameDesc(desc, {"-headless"});
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(r.out.find("FATAL ERROR in"), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("Stack overflow"), std::string::npos) << r.out.substr(0, 2000);
    std::string inner = "stack frame is\nrecurse_code (line 0)\n";
    for (int i = 0; i < 20; ++i) inner += "recurse_code\n";
    const size_t at = r.out.find(inner + "... ");
    ASSERT_NE(at, std::string::npos) << r.out.substr(0, 4000);
    const size_t cut = at + inner.size();
    const size_t cutEnd = r.out.find(" frames left out ...\n", cut);
    ASSERT_NE(cutEnd, std::string::npos);
    const long leftOut = std::stol(r.out.substr(cut + 4, cutEnd - cut - 4));
    EXPECT_GT(leftOut, 100000);
    std::string outer;
    for (int i = 0; i < 19; ++i) outer += "recurse_code\n";
    outer += "room_code\n";
    EXPECT_EQ(r.out.substr(cutEnd + 21, outer.size() + 1), outer + "\n") << "the outermost frame ends the report";
}

}  // namespace
