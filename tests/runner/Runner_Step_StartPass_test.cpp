// The start of a step over every active instance: the previous position and path position are
// taken, and the image index advances by the image speed (one wrap at most, with the
// animation-end event where an object has it). What the instances read back, step by step,
// with and without a listener of the animation end, and whoever moved them when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StepStart_GameCode.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// One instance's state: its object's name, what its create event sets, and its own begin-step
// and step code (empty for none); for a listener, what its animation-end event does after
// printing.
struct AnimRow {
    std::string name;
    std::string create;
    std::string begin;
    std::string step;
    std::string end = "";
};

std::string Str(const std::string& v) { return Call("string", {v}); }

// "name: xprevious yprevious x image_index path_positionprevious", the index to 9 places.
std::string Report(const std::string& name) {
    std::string line = Text(name + ":");
    for (const char* v : {"xprevious", "yprevious", "x"})
        line = Sum(Sum(line, Text(" ")), Str(Var(std::string("self.$") + v)));
    line = Sum(Sum(line, Text(" ")), Fixed(Var("self.$image_index")));
    line = Sum(Sum(line, Text(" ")), Str(Var("self.$path_positionprevious")));
    return Show(line);
}

std::string AddTo(const std::string& var, int n) { return Set(var, Sum(Var(var), Num(n))); }

// A game of the rows' instances (each at (100 + 10 k, 50)) and a controller that comes last,
// five steps long. The objects named in `endListeners` have the animation-end event (printing
// "end <name>"); no other object has it.
std::string StartPassGame(const std::vector<AnimRow>& rows, const std::vector<std::string>& endListeners) {
    std::string code, objects, instances;
    int entry = 0;
    auto add = [&](const std::string& name, const std::string& body) {
        code += Entry(name, body);
        return entry++;
    };
    for (size_t k = 0; k < rows.size(); ++k) {
        const AnimRow& r = rows[k];
        auto event = [&](const std::string& kind, const std::string& suffix, const std::string& body) {
            return "  event " + kind + " code=" + std::to_string(add(r.name + suffix, body)) + "\n";
        };
        std::string events = event("create 0", "_create", r.create);
        if (!r.begin.empty()) events += event("step begin", "_begin", r.begin);
        if (!r.step.empty()) events += event("step normal", "_step", r.step);
        events += event("step end", "_end", Report(r.name));
        for (const std::string& l : endListeners)
            if (l == r.name) events += event("other animation_end", "_anim", Say("end " + r.name) + r.end);
        objects += "object obj_" + r.name + "\n" + events;
        instances += "  instance obj_" + r.name + " " + std::to_string(100 + 10 * k) + " 50\n";
    }
    // The controller: its begin step prints the step and makes a new instance of the first row
    // in step 2 (after that step's start); its step event moves the instances of the row named
    // "pushed" by 5 (from another instance's event); its end step ends the game in step 5.
    int pushed = -1;
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k].name == "pushed") pushed = static_cast<int>(k);
    const std::string ctlBegin = Increment("steps") + Show(Sum(Text("step "), Str(Var("global.$steps")))) +
                                 IfGlobal("steps", 2, Do("instance_create", {Num(7), Num(8), Num(0)}), "made");
    std::string ctlStep;
    if (pushed >= 0) {
        const std::string target = "    push.i.e " + std::to_string(pushed) + "\n";
        ctlStep = target + target + "    push.v stack.$x\n" + Num(5) + "    add.v.v\n    pop.v.v stack.$x\n";
    }
    const int b = add("ctl_begin", ctlBegin), st = add("ctl_step", ctlStep),
              e = add("ctl_end", IfGlobal("steps", 5, Do("game_end"), "last"));
    const int c = add("ctl_create", Set("global.$steps", Num(0)));
    // The time line's moments 0 and 2 print the moment and the object index of the instance.
    const int m0 = add("moment0", Show(Sum(Text("moment 0 of "), Str(Var("self.$object_index")))));
    const int m2 = add("moment2", Show(Sum(Text("moment 2 of "), Str(Var("self.$object_index")))));
    objects += "object obj_ctl\n  event create 0 code=" + std::to_string(c) + "\n  event step begin code=" +
               std::to_string(b) + "\n  event step normal code=" + std::to_string(st) + "\n  event step end code=" +
               std::to_string(e) + "\n";
    instances += "  instance obj_ctl 0 0\n";
    return "format 16\nname \"E2EStartPass\"\nvariable global steps slot=0\ncode\n" + code + "end\nobjects\n" +
           objects + "end\nrooms\nroom first width=640 height=480\n" + instances + "end\nroom_order 0\n" +
           StepStartSprites() +
           "paths\npath pth_line open\n  point 0 0\n  point 100 0\nend\n"
           "timelines\ntimeline tl_two\n  moment 0 " + std::to_string(m0) + "\n  moment 2 " + std::to_string(m2) +
           "\nend\n";
}

std::string Speed(double s) { return Set("self.$image_speed", Real(s)); }
std::string Sprite(int s) { return Set("self.$sprite_index", Num(s)); }

// The rows: no sprite (the index only grows or shrinks), four frames and one frame with
// positive, negative, fine (rounding) and zero speeds, an index beyond the frames at speed 0,
// a sprite changed mid-run, and instances moved in their begin step, in their step, by the
// controller, along a path, and one that destroys itself.
const std::vector<AnimRow>& Rows() {
    static const std::vector<AnimRow> rows = {
        {"plain", Speed(0.5), "", ""},
        {"back", Speed(-0.75), "", ""},
        {"four", Sprite(0) + Speed(1.5), "", ""},
        {"rewind", Sprite(0) + Speed(-1.25), "", ""},
        {"single", Sprite(1) + Speed(0.3), "", ""},
        {"fine", Sprite(0) + Speed(0.1) + Set("self.$image_index", Real(3.7)), "", ""},
        {"beyond", Sprite(0) + Speed(0) + Set("self.$image_index", Real(9.5)), "", ""},
        {"swap", Sprite(0) + Speed(1), "", IfGlobal("steps", 2, Sprite(1), "swap")},
        {"early", Speed(0.25), AddTo("self.$x", 3) + Report("early-begin"), Report("early-step")},
        {"late", Speed(2), "", AddTo("self.$y", -4) + Report("late-step")},
        {"pushed", "", "", ""},
        {"path", Do("path_start", {Num(0), Num(30), Num(0), Num(0)}), "", ""},
        {"doomed", Speed(1), "", IfGlobal("steps", 3, Do("instance_destroy"), "doom")},
    };
    return rows;
}

// What the game prints with the listeners: before each step's begin step, the animation-end
// events of the instances that wrapped in that step's start (an instance without a sprite wraps
// over 0 frames every step); then the reports. Without listeners the same, less the "end" lines.
const char* const kListenedOutput = R"(end plain
end rewind
end beyond
early-begin: 180 50 183 0.250000000 0
step 1
early-step: 180 50 183 0.250000000 0
late-step: 190 50 190 2.000000000 0
plain: 100 50 100 0.500000000 0
back: 110 50 110 -0.750000000 0
four: 120 50 120 1.500000000 0
rewind: 130 50 130 2.750000000 0
single: 140 50 140 0.300000012 0
fine: 150 50 150 3.799999952 0
beyond: 160 50 160 5.500000000 0
swap: 170 50 170 1.000000000 0
early: 180 50 183 0.250000000 0
late: 190 50 190 2.000000000 0
pushed: 200 50 205 1.000000000 0
path: 210 50 240 1.000000000 0
doomed: 220 50 220 1.000000000 0
end plain
end beyond
early-begin: 183 50 186 0.500000000 0
step 2
early-step: 183 50 186 0.500000000 0
late-step: 190 46 190 4.000000000 0
plain: 100 50 100 1.000000000 0
plain: 7 8 7 0.000000000 0
back: 110 50 110 -1.500000000 0
four: 120 50 120 3.000000000 0
rewind: 130 50 130 1.500000000 0
single: 140 50 140 0.600000024 0
fine: 150 50 150 3.899999857 0
beyond: 160 50 160 1.500000000 0
swap: 170 50 170 0.000000000 0
early: 183 50 186 0.500000000 0
late: 190 46 190 4.000000000 0
pushed: 205 50 210 2.000000000 0
path: 240 50 270 2.000000000 0.30
doomed: 220 50 220 2.000000000 0
end plain
end four
end swap
end plain
early-begin: 186 50 189 0.750000000 0
step 3
early-step: 186 50 189 0.750000000 0
late-step: 190 42 190 6.000000000 0
plain: 100 50 100 1.500000000 0
plain: 7 8 7 0.500000000 0
back: 110 50 110 -2.250000000 0
four: 120 50 120 0.500000000 0
rewind: 130 50 130 0.250000000 0
single: 140 50 140 0.900000036 0
fine: 150 50 150 3.999999762 0
beyond: 160 50 160 1.500000000 0
swap: 170 50 170 0.000000000 0
early: 186 50 189 0.750000000 0
late: 190 42 190 6.000000000 0
pushed: 210 50 215 3.000000000 0
path: 270 50 300 3.000000000 0.60
end plain
end rewind
end single
end swap
end plain
early-begin: 189 50 192 1.000000000 0
step 4
early-step: 189 50 192 1.000000000 0
late-step: 190 38 190 8.000000000 0
plain: 100 50 100 2.000000000 0
plain: 7 8 7 1.000000000 0
back: 110 50 110 -3.000000000 0
four: 120 50 120 2.000000000 0
rewind: 130 50 130 3.000000000 0
single: 140 50 140 0.200000048 0
fine: 150 50 150 0.099999763 0
beyond: 160 50 160 1.500000000 0
swap: 170 50 170 0.000000000 0
early: 189 50 192 1.000000000 0
late: 190 38 190 8.000000000 0
pushed: 215 50 220 4.000000000 0
path: 300 50 310 4.000000000 0.90
end plain
end swap
end plain
early-begin: 192 50 195 1.250000000 0
step 5
early-step: 192 50 195 1.250000000 0
late-step: 190 34 190 10.000000000 0
plain: 100 50 100 2.500000000 0
plain: 7 8 7 1.500000000 0
back: 110 50 110 -3.750000000 0
four: 120 50 120 3.500000000 0
rewind: 130 50 130 1.750000000 0
single: 140 50 140 0.500000060 0
fine: 150 50 150 0.199999765 0
beyond: 160 50 160 1.500000000 0
swap: 170 50 170 0.000000000 0
early: 192 50 195 1.250000000 0
late: 190 34 190 10.000000000 0
pushed: 220 50 225 5.000000000 0
path: 310 50 310 5.000000000 1
)";

std::string WithoutEndLines(const std::string& text) {
    std::string out;
    for (const std::string& line : Lines(text))
        if (line.rfind("end ", 0) != 0) out += line + "\n";
    return out;
}

}  // namespace

TEST(Runner_Step_StartPass, PathsAndTimeLinesStartedAfterTheStartOfAStep) {
    // Nothing follows a path or runs a time line at first: a time line assigned but not running,
    // and one running without an index, count for nothing. The rows' begin steps in step 3 (the
    // controller, which counts the steps, comes after them) start a path, which moves in that
    // step's motion phase, and a time line, whose moment 0 waits for step 4: the time-line
    // phase runs only in a step whose start found a time line running.
    const std::string timeline = Set("self.$timeline_index", Num(0));
    const std::string running = Set("self.$timeline_running", Num(1));
    const std::vector<AnimRow> rows = {
        {"assigned", timeline, "", ""},
        {"runs_blank", running, "", ""},
        {"tl_late", "", IfGlobal("steps", 2, timeline + running, "tl"), ""},
        {"path_late", "", IfGlobal("steps", 2, Do("path_start", {Num(0), Num(30), Num(0), Num(0)}), "pth"), ""},
    };
    GameRun r = RunHeadless(StartPassGame(rows, {}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, R"(step 1
assigned: 100 50 100 1.000000000 0
runs_blank: 110 50 110 1.000000000 0
tl_late: 120 50 120 1.000000000 0
path_late: 130 50 130 1.000000000 0
step 2
assigned: 100 50 100 2.000000000 0
assigned: 7 8 7 0.000000000 0
runs_blank: 110 50 110 2.000000000 0
tl_late: 120 50 120 2.000000000 0
path_late: 130 50 130 2.000000000 0
step 3
assigned: 100 50 100 3.000000000 0
assigned: 7 8 7 1.000000000 0
runs_blank: 110 50 110 3.000000000 0
tl_late: 120 50 120 3.000000000 0
path_late: 130 50 160 3.000000000 0
step 4
moment 0 of 2
assigned: 100 50 100 4.000000000 0
assigned: 7 8 7 2.000000000 0
runs_blank: 110 50 110 4.000000000 0
tl_late: 120 50 120 4.000000000 0
path_late: 160 50 190 4.000000000 0.30
step 5
assigned: 100 50 100 5.000000000 0
assigned: 7 8 7 3.000000000 0
runs_blank: 110 50 110 5.000000000 0
tl_late: 120 50 120 5.000000000 0
path_late: 190 50 220 5.000000000 0.60
)") << r.err;
}

TEST(Runner_Step_StartPass, AnAnimationEndThatChangesASpriteCountsForTheInstancesAfterIt) {
    // "merger" (one frame, so it wraps in the first step) makes spr_one a copy of spr_four in
    // that animation end; "after", of the same sprite and later in the walk, then advances over
    // four frames in the same pass, and so does merger from the next step on.
    const std::vector<AnimRow> rows = {
        {"merger", Sprite(1) + Speed(1), "", "", IfGlobal("steps", 0, Do("sprite_assign", {Num(1), Num(0)}), "copy")},
        {"after", Sprite(1) + Speed(1), "", ""},
    };
    GameRun r = RunHeadless(StartPassGame(rows, {"merger"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, R"(end merger
step 1
merger: 100 50 100 0.000000000 0
after: 110 50 110 1.000000000 0
step 2
merger: 100 50 100 1.000000000 0
merger: 7 8 7 0.000000000 0
after: 110 50 110 2.000000000 0
step 3
merger: 100 50 100 2.000000000 0
merger: 7 8 7 1.000000000 0
after: 110 50 110 3.000000000 0
step 4
merger: 100 50 100 3.000000000 0
merger: 7 8 7 2.000000000 0
after: 110 50 110 0.000000000 0
end merger
step 5
merger: 100 50 100 0.000000000 0
merger: 7 8 7 3.000000000 0
after: 110 50 110 1.000000000 0
)") << r.err;
}

TEST(Runner_Step_StartPass, PreviousPositionsAndAnimationWithoutAnEndListener) {
    GameRun r = RunHeadless(StartPassGame(Rows(), {}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, WithoutEndLines(kListenedOutput)) << r.err;
}

TEST(Runner_Step_StartPass, PreviousPositionsAndAnimationWithEndListeners) {
    GameRun r = RunHeadless(StartPassGame(Rows(), {"plain", "four", "rewind", "single", "beyond", "swap"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kListenedOutput) << r.err;
}
