// What a game reads of the state that the start of each step sets (xprevious, yprevious,
// image_index, path_positionprevious), from every kind of place: another instance's events,
// a with-block, the draw event, after motion and writes of those variables, a new instance's
// create event, an instance deactivated for some steps, a sprite whose frames change, an
// instance read only after many steps, across room changes (a persistent instance, a
// persistent room left and entered again) and a game load.
#include <gtest/gtest.h>

#include <string>

#include "StepStart_GameCode.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// "tag: xprevious yprevious x y image_index path_positionprevious", the index to 9 places.
std::string Report(const std::string& tag, const std::string& target = "") {
    // Builds game code as text; nothing is read here. The reads happen where the returned text
    // runs, so the same helper can go in an event, a with-block or a create event. An empty target
    // reads the instance whose code is running.
    std::string line = Text(tag + ":");
    for (const char* v : {"xprevious", "yprevious", "x", "y"})
        line = Sum(Sum(line, Text(" ")), Call("string", {Field(target, v)}));
    // Nine decimal places keep the rounding of single floats visible, so an index reached by
    // another sequence of additions can differ in the printed text even when it is nearly equal.
    line = Sum(Sum(line, Text(" ")), Fixed(Field(target, "image_index")));
    line = Sum(Sum(line, Text(" ")), Fixed(Field(target, "path_positionprevious")));
    return Show(line);
}

// Pushes the target before the value, so the value lies above it on the stack when the pop stores
// it. The value text must therefore leave just one item on the stack.
std::string SetOf(int object, const std::string& var, const std::string& value) {
    return ObjectTarget(object) + value + "    pop.v.v stack.$" + var + "\n";
}

// The path is 100 long and open, so an instance on it at speed 20 advances its path position by
// 0.2 a step and arrives after five steps.
std::string Graphics() {
    return StepStartSprites() +
           "paths\npath pth_line open\n  point 0 0\n  point 100 0\nend\n";
}

// The objects of the first game, by index.
enum { kWatched, kIdle, kPathed, kDeact, kSwapped, kChild, kObserver };

// The observer counts steps in its begin step, and the other events compare that count to pick
// their moment. Reads tagged B, with, E and D come from begin step, step, end step and draw, so
// one step shows a value before and after the events that change it.
std::string ReadsGame() {
    const std::string speed = "self.$image_speed";
    std::string code;
    int entry = 0;
    // Appends one code entry and returns its index as text for the object table. The index is the
    // entry's place in the code section, so the text and the counter must advance together.
    auto add = [&](const std::string& name, const std::string& body) {
        code += Entry(name, body);
        return std::to_string(entry++);
    };
    // The index goes 0.7, 1.4, 2.1, 2.8, 3.5 over the first five steps, which stays below the four
    // frames of sprite 0, so no wrap hides a missed or doubled advance.
    const std::string wCreate = add("w_create", Set("self.$sprite_index", Num(0)) + Set(speed, Real(0.7)));
    // The store of 1.5 in step 5 replaces the 3.5 set at the start of that step, and step 6 goes
    // on from it to 2.2. By step 7 sprite 1 has been given the frames of sprite 0, so the swap
    // leaves the index at 1.9.
    const std::string wStep = add("w_step", IfGlobal("steps", 3, Set("self.$x", Sum(Var("self.$x"), Num(3))), "a") +
                                                IfGlobal("steps", 5, Set("self.$image_index", Real(1.5)), "b") +
                                                IfGlobal("steps", 7, Set("self.$sprite_index", Num(1)), "c"));
    // Read for the first time in step 8. The expected 0.800000072 is what eight single-float
    // additions of 0.1 give; one multiplication by 8 would print 0.800000012, so steps that are
    // caught up late must still be added one by one.
    const std::string iCreate = add("i_create", Set(speed, Real(0.1)));
    // The path runs relative to the instance, from x 120 to 220. The position before the step is
    // 0.8 in step 5 and 1.0 from step 6 on, when the instance rests at the end.
    const std::string pCreate = add("p_create", Do("path_start", {Num(0), Num(20), Num(0), Num(0)}));
    // The index is 2 when begin step 2 deactivates the instance. The starts of steps 3 to 5 pass
    // it by, since it is activated again only in begin step 5, after that step's start. Step 6
    // then gives 3, step 7 wraps 4 to 0 and step 8 gives 1.
    const std::string dCreate = add("d_create", Set("self.$sprite_index", Num(0)) + Set(speed, Real(1)));
    // While sprite 1 has one frame the index wraps at 1: 0.6, 0.2, 0.8, 0.4. After the change of
    // frames in step 4 it runs on to 1.0, 1.6, 2.2 and 2.8. Steps that are still owed at the
    // change must wrap by the old frame count, not the new one.
    const std::string sCreate = add("s_create", Set("self.$sprite_index", Num(1)) + Set(speed, Real(0.6)));
    // The child is made in the step event of step 3, after that step's start, so its index is 0
    // and its previous position is the place of creation. The move in its create event changes x
    // to 21 and leaves xprevious at 20 until step 4.
    const std::string cCreate =
        add("c_create", Report("C create") + Set("self.$x", Sum(Var("self.$x"), Num(1))) + Report("C moved"));
    const std::string cEnd = add("c_end", Report("C end"));
    const std::string oCreate = add("o_create", Set("global.$steps", Num(0)));
    // These reads come before any step event has moved something, so the previous position equals
    // the current one. The deactivation and activation also fall after the start of their step,
    // which decides the steps the instance misses.
    const std::string oBegin = add(
        "o_begin", Increment("steps") + Show(Sum(Text("step "), Call("string", {Var("global.$steps")}))) +
                       Report("B w", ObjectTarget(kWatched)) + Report("B p", ObjectTarget(kPathed)) +
                       IfGlobal("steps", 2, Do("instance_deactivate_object", {Num(kDeact)}), "a") +
                       IfGlobal("steps", 5, Do("instance_activate_object", {Num(kDeact)}), "b") +
                       IfGlobal("steps", 3, Report("B s", ObjectTarget(kSwapped)), "c"));
    // The observer stands last in the room, so the watched instance's own step event has already
    // run: in step 3 the with-block sees x 103. Speed set here is applied after the step events,
    // so in step 4 x is still 103 in the with-block of the next reads and becomes 105 by end step.
    // A written previous value lasts until the next start: xprevious 11 in step 5 is 107 again in
    // step 6.
    const std::string oStep = add(
        "o_step",
        WithObject(kWatched, Report("with w"), "ww") +
            IfGlobal("steps", 3, Do("instance_create", {Num(20), Num(30), Num(kChild)}), "a") +
            IfGlobal("steps", 4, WithObject(kWatched, Do("motion_set", {Num(0), Num(2)}), "wm") + Do("sprite_assign", {Num(1), Num(0)}),
                     "b") +
            IfGlobal("steps", 5, SetOf(kWatched, "xprevious", Num(11)), "c") +
            IfGlobal("steps", 6,
                     WithObject(kWatched,
                          Do("motion_set", {Num(0), Num(0)}) + Set("self.$x", Var("self.$xprevious")) +
                              Set(speed, Real(-0.3)),
                          "ws"),
                     "d") +
            IfGlobal("steps", 7, SetOf(kPathed, "path_positionprevious", Real(0.25)), "e"));
    // The idle, deactivated and swapped instances are read in few steps, so that several starts
    // lie between two reads. Ending the game here in step 8 means that step has no draw line in
    // the expected output.
    const std::string oEnd = add(
        "o_end", Report("E w", ObjectTarget(kWatched)) + Report("E p", ObjectTarget(kPathed)) +
                     IfGlobal("steps", 6, Report("E d", ObjectTarget(kDeact)), "a") +
                     IfGlobal("steps", 7, Report("E s", ObjectTarget(kSwapped)), "b") +
                     IfGlobal("steps", 8, Report("E d", ObjectTarget(kDeact)) + Report("E s", ObjectTarget(kSwapped)) +
                                              Report("E i", ObjectTarget(kIdle)) + Do("game_end"),
                              "c"));
    const std::string oDraw = add("o_draw", Report("D w", ObjectTarget(kWatched)));
    // The objects must stand in the order of the enum above, because the code refers to them by
    // index.
    const std::string objects =
        "object obj_w\n  event create 0 code=" + wCreate + "\n  event step normal code=" + wStep +
        "\nobject obj_i\n  event create 0 code=" + iCreate + "\nobject obj_p\n  event create 0 code=" + pCreate +
        "\nobject obj_d\n  event create 0 code=" + dCreate + "\nobject obj_s\n  event create 0 code=" + sCreate +
        "\nobject obj_c\n  event create 0 code=" + cCreate + "\n  event step end code=" + cEnd +
        "\nobject obj_o\n  event create 0 code=" + oCreate + "\n  event step begin code=" + oBegin +
        "\n  event step normal code=" + oStep + "\n  event step end code=" + oEnd + "\n  event draw normal code=" +
        oDraw + "\n";
    // The child object has no instance in the room; step 3 creates it. The observer must stay
    // last, since its step reads rely on the watched instance having run first.
    return "format 16\nname \"E2EPreviousReads\"\nvariable global steps slot=0\ncode\n" + code + "end\nobjects\n" +
           objects +
           "end\nrooms\nroom first width=640 height=480\n  instance obj_w 100 50\n  instance obj_i 110 50\n"
           "  instance obj_p 120 50\n  instance obj_d 130 50\n  instance obj_s 140 50\n  instance obj_o 0 0\n"
           "end\nroom_order 0\n" +
           Graphics();
}

// Pinned from the runner that took every start-of-step value in one pass before begin step.
const char* const kReadsOutput = R"(step 1
B w: 100 50 100 50 0.699999988 0.000000000
B p: 120 50 120 50 1.000000000 0.000000000
with w: 100 50 100 50 0.699999988 0.000000000
E w: 100 50 100 50 0.699999988 0.000000000
E p: 120 50 140 50 1.000000000 0.000000000
D w: 100 50 100 50 0.699999988 0.000000000
step 2
B w: 100 50 100 50 1.399999976 0.000000000
B p: 140 50 140 50 2.000000000 0.200000003
with w: 100 50 100 50 1.399999976 0.000000000
E w: 100 50 100 50 1.399999976 0.000000000
E p: 140 50 160 50 2.000000000 0.200000003
D w: 100 50 100 50 1.399999976 0.000000000
step 3
B w: 100 50 100 50 2.099999905 0.000000000
B p: 160 50 160 50 3.000000000 0.400000006
B s: 140 50 140 50 0.800000072 0.000000000
with w: 100 50 103 50 2.099999905 0.000000000
C create: 20 30 20 30 0.000000000 0.000000000
C moved: 20 30 21 30 0.000000000 0.000000000
C end: 20 30 21 30 0.000000000 0.000000000
E w: 100 50 103 50 2.099999905 0.000000000
E p: 160 50 180 50 3.000000000 0.400000006
D w: 100 50 103 50 2.099999905 0.000000000
step 4
B w: 103 50 103 50 2.799999952 0.000000000
B p: 180 50 180 50 4.000000000 0.600000024
with w: 103 50 103 50 2.799999952 0.000000000
C end: 21 30 21 30 1.000000000 0.000000000
E w: 103 50 105 50 2.799999952 0.000000000
E p: 180 50 200 50 4.000000000 0.600000024
D w: 103 50 105 50 2.799999952 0.000000000
step 5
B w: 105 50 105 50 3.500000000 0.000000000
B p: 200 50 200 50 5.000000000 0.800000012
with w: 105 50 105 50 1.500000000 0.000000000
C end: 21 30 21 30 2.000000000 0.000000000
E w: 11 50 107 50 1.500000000 0.000000000
E p: 200 50 220 50 5.000000000 0.800000012
D w: 11 50 107 50 1.500000000 0.000000000
step 6
B w: 107 50 107 50 2.200000048 0.000000000
B p: 220 50 220 50 6.000000000 1.000000000
with w: 107 50 107 50 2.200000048 0.000000000
C end: 21 30 21 30 3.000000000 0.000000000
E w: 107 50 107 50 2.200000048 0.000000000
E p: 220 50 220 50 6.000000000 1.000000000
E d: 130 50 130 50 3.000000000 0.000000000
D w: 107 50 107 50 2.200000048 0.000000000
step 7
B w: 107 50 107 50 1.900000095 0.000000000
B p: 220 50 220 50 7.000000000 1.000000000
with w: 107 50 107 50 1.900000095 0.000000000
C end: 21 30 21 30 4.000000000 0.000000000
E w: 107 50 107 50 1.900000095 0.000000000
E p: 220 50 220 50 7.000000000 0.250000000
E s: 140 50 140 50 2.200000286 0.000000000
D w: 107 50 107 50 1.900000095 0.000000000
step 8
B w: 107 50 107 50 1.600000143 0.000000000
B p: 220 50 220 50 8.000000000 1.000000000
with w: 107 50 107 50 1.600000143 0.000000000
C end: 21 30 21 30 5.000000000 0.000000000
E w: 107 50 107 50 1.600000143 0.000000000
E p: 220 50 220 50 8.000000000 1.000000000
E d: 130 50 130 50 1.000000000 0.000000000
E s: 140 50 140 50 2.800000191 0.000000000
E i: 110 50 110 50 0.800000072 0.000000000
)";

// The second game: a persistent controller and a persistent instance in a persistent first room
// with an instance that stays there, and an empty second room. The controller keeps a save of
// step 2 and a flag outside it; it goes to the second room in step 3, back in step 5, and in
// step 6 (once) loads the save, so that the steps from 2 on run again, up to step 7.
std::string RoomsGame() {
    const std::string speed = "self.$image_speed";
    std::string code;
    int entry = 0;
    auto add = [&](const std::string& name, const std::string& body) {
        code += Entry(name, body);
        return std::to_string(entry++);
    };
    // The index grows by 0.3 in each step, in both rooms: 0.9 in step 3, 1.2 in step 4 and 1.5 in
    // step 5.
    const std::string perCreate = add("per_create", Set("self.$sprite_index", Num(0)) + Set(speed, Real(0.3)));
    const std::string perStep = add("per_step", Set("self.$x", Sum(Var("self.$x"), Num(2))));
    // This instance is left behind in steps 4 and 5, so its index goes from 0.75 in step 3 to 1.0
    // in step 6. Counting the steps spent in the other room would give 1.5.
    const std::string stayCreate = add("stay_create", Set(speed, Real(0.25)));
    // The flag lives in a buffer because a load puts global variables back to their saved values.
    // The byte in the buffer keeps its value across the load.
    const std::string ctlCreate =
        add("ctl_create", Set("global.$steps", Num(0)) +
                              Set("global.$flag", Call("buffer_create", {Real(16), Real(1), Real(1)})) +
                              Set("global.$save", Call("buffer_create", {Real(1024), Real(1), Real(1)})));
    // The flag is set before the load, so the repeated step 6 finds it. The seek puts the save
    // buffer back at its start for reading. The rest of step 6 still runs after the load call, and
    // the restored game begins with step 3.
    const std::string load = Do("buffer_poke", {Var("global.$flag"), Real(0), Real(1), Real(1)}) +
                             Do("buffer_seek", {Var("global.$save"), Real(0), Real(0)}) +
                             Do("game_load_buffer", {Var("global.$save")}) + Say("loading");
    // The save is made in begin step 2, after the index has advanced to 0.6 but before the step
    // event moves x from 102. After the load, step 3 therefore shows 102 and 104 where the first
    // pass showed 104 and 106, while the index is 0.9 both times. In step 6 a flag of 0 lets the
    // load run; a flag of 1 branches past it.
    const std::string ctlBegin = add(
        "ctl_begin",
        Increment("steps") + Show(Sum(Text("step "), Call("string", {Var("global.$steps")}))) +
            IfGlobal("steps", 2, Do("game_save_buffer", {Var("global.$save")}), "a") +
            IfGlobal("steps", 6,
                     Call("buffer_peek", {Var("global.$flag"), Real(0), Real(1)}) + "    push.i 0\n    set.i.v eq\n" +
                         "    bf noload\n" + load + "noload:\n",
                     "b"));
    // With-blocks run no code when the object has no instance, so the second room simply prints no
    // line for the one that stayed. The room changes asked for here take effect after the end
    // step, so steps 3 and 5 still report from the room being left.
    const std::string ctlEnd =
        add("ctl_end", WithObject(0, Report("per"), "p") + WithObject(1, Report("stay"), "s") +
                           IfGlobal("steps", 3, Do("room_goto", {Num(1)}), "a") +
                           IfGlobal("steps", 5, Do("room_goto", {Num(0)}), "b") +
                           IfGlobal("steps", 7, Do("game_end"), "c"));
    // Object order fixes the indices 0 and 1 used by the with-blocks. The controller has to be
    // persistent too, or the step count would stop in the second room.
    const std::string objects = "object obj_per persistent\n  event create 0 code=" + perCreate +
                                "\n  event step normal code=" + perStep + "\nobject obj_stay\n  event create 0 code=" +
                                stayCreate + "\nobject obj_ctl persistent\n  event create 0 code=" + ctlCreate +
                                "\n  event step begin code=" + ctlBegin + "\n  event step end code=" + ctlEnd + "\n";
    // The first room is persistent, so coming back finds the instance that stayed with its old
    // index rather than a newly created one.
    return "format 16\nname \"E2EPreviousRooms\"\nvariable global steps slot=0\nvariable global flag slot=1\n"
           "variable global save slot=2\ncode\n" +
           code + "end\nobjects\n" + objects +
           "end\nrooms\nroom first persistent width=640 height=480\n  instance obj_per 100 50\n"
           "  instance obj_stay 200 60\n  instance obj_ctl 0 0\nroom second width=640 height=480\nend\n"
           "room_order 0 1\n" +
           Graphics();
}

const char* const kRoomsOutput = R"(step 1
per: 100 50 102 50 0.300000012 0.000000000
stay: 200 60 200 60 0.250000000 0.000000000
step 2
per: 102 50 104 50 0.600000024 0.000000000
stay: 200 60 200 60 0.500000000 0.000000000
step 3
per: 104 50 106 50 0.900000036 0.000000000
stay: 200 60 200 60 0.750000000 0.000000000
step 4
per: 106 50 108 50 1.200000048 0.000000000
step 5
per: 108 50 110 50 1.500000000 0.000000000
step 6
loading
per: 110 50 112 50 1.799999952 0.000000000
stay: 200 60 200 60 1.000000000 0.000000000
step 3
per: 102 50 104 50 0.900000036 0.000000000
stay: 200 60 200 60 0.750000000 0.000000000
step 4
per: 104 50 106 50 1.200000048 0.000000000
step 5
per: 106 50 108 50 1.500000000 0.000000000
step 6
per: 108 50 110 50 1.799999952 0.000000000
stay: 200 60 200 60 1.000000000 0.000000000
step 7
per: 110 50 112 50 2.099999905 0.000000000
stay: 200 60 200 60 1.250000000 0.000000000
)";

// The third game: a one-frame listener (it wraps every step) whose animation-end event reads an
// instance after it in the list (not yet advanced in that step's start) and, in the second
// step's start, makes one instance placed before it (by depth) and one after it.
enum { kListener, kMover, kEarly, kLate, kController };
// The animation-end event runs inside the start of a step, before begin step, which is why its
// lines come ahead of the "step" line they belong to. The step count it sees is still that of the
// step before.
std::string ListenerGame() {
    std::string code;
    int entry = 0;
    auto add = [&](const std::string& name, const std::string& body) {
        code += Entry(name, body);
        return std::to_string(entry++);
    };
    // With one frame and speed 1 the index reaches 1 and wraps to 0 at each start, so the event
    // fires every step and reports an index of 0.
    const std::string aCreate = add("a_create", Set("self.$sprite_index", Num(1)) + Set("self.$image_speed", Real(1)));
    // A count of 1 here means the start of step 2. The early instance lands behind the walk and
    // keeps index 0 in step 2; the late one is still ahead of it and is advanced at once, to 1.
    // Both then gain 1 a step.
    const std::string aAnim =
        add("a_anim", Report("anim a", "") + Report("anim sees mover", ObjectTarget(kMover)) +
                          IfGlobal("steps", 1,
                                   Do("instance_create", {Num(5), Num(5), Num(kEarly)}) +
                                       Do("instance_create", {Num(6), Num(6), Num(kLate)}),
                                   "a"));
    // In the event the mover still has the values of the step before: at the start of step 2 it
    // shows xprevious 110, x 111 and index 0.5, and by end step xprevious is 111 and the index
    // 1.0.
    const std::string mCreate = add("m_create", Set("self.$image_speed", Real(0.5)));
    const std::string mStep = add("m_step", Set("self.$x", Sum(Var("self.$x"), Num(1))));
    const std::string eEnd = add("e_end", Report("early"));
    const std::string lEnd = add("l_end", Report("late"));
    // The count must be set in the create event, since the first animation end compares it before
    // any begin step has run.
    const std::string cCreate = add("c_create", Set("global.$steps", Num(0)));
    const std::string cBegin =
        add("c_begin", Increment("steps") + Show(Sum(Text("step "), Call("string", {Var("global.$steps")}))));
    const std::string cEnd =
        add("c_end", Report("mover", ObjectTarget(kMover)) + IfGlobal("steps", 4, Do("game_end"), "a"));
    // Depth -10 is what puts the early instance ahead of the listener in the walk; the late object
    // has no depth given and follows it. The order again matches the enum.
    const std::string objects =
        "object obj_a\n  event create 0 code=" + aCreate + "\n  event other animation_end code=" + aAnim +
        "\nobject obj_m\n  event create 0 code=" + mCreate + "\n  event step normal code=" + mStep +
        "\nobject obj_early depth=-10\n  event step end code=" + eEnd + "\nobject obj_late\n  event step end code=" +
        lEnd + "\nobject obj_c\n  event create 0 code=" + cCreate + "\n  event step begin code=" + cBegin +
        "\n  event step end code=" + cEnd + "\n";
    // The listener must be placed before the mover. The other way round, the mover would already
    // be advanced when the event reads it, and the case would not be tested.
    return "format 16\nname \"E2EPreviousListener\"\nvariable global steps slot=0\ncode\n" + code + "end\nobjects\n" +
           objects +
           "end\nrooms\nroom first width=640 height=480\n  instance obj_a 100 50\n  instance obj_m 110 50\n"
           "  instance obj_c 0 0\nend\nroom_order 0\n" +
           Graphics();
}

const char* const kListenerOutput = R"(anim a: 100 50 100 50 0.000000000 0.000000000
anim sees mover: 110 50 110 50 0.000000000 0.000000000
step 1
mover: 110 50 111 50 0.500000000 0.000000000
anim a: 100 50 100 50 0.000000000 0.000000000
anim sees mover: 110 50 111 50 0.500000000 0.000000000
step 2
early: 5 5 5 5 0.000000000 0.000000000
late: 6 6 6 6 1.000000000 0.000000000
mover: 111 50 112 50 1.000000000 0.000000000
anim a: 100 50 100 50 0.000000000 0.000000000
anim sees mover: 111 50 112 50 1.000000000 0.000000000
step 3
early: 5 5 5 5 1.000000000 0.000000000
late: 6 6 6 6 2.000000000 0.000000000
mover: 112 50 113 50 1.500000000 0.000000000
anim a: 100 50 100 50 0.000000000 0.000000000
anim sees mover: 112 50 113 50 1.500000000 0.000000000
step 4
early: 5 5 5 5 2.000000000 0.000000000
late: 6 6 6 6 3.000000000 0.000000000
mover: 113 50 114 50 2.000000000 0.000000000
)";

}  // namespace

// The text is compared whole, so the order of the lines is checked as well as the numbers: an
// event fired at another point of the step fails even with equal values.
TEST(Runner_Step_PreviousReads, InAnAnimationEndWalk) {
    GameRun r = RunHeadless(ListenerGame());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kListenerOutput) << r.err;
}

TEST(Runner_Step_PreviousReads, FromEveryKindOfPlace) {
    GameRun r = RunHeadless(ReadsGame());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kReadsOutput) << r.err;
}

// Covers both passes over steps 3 to 6, so a value left over from before the load would show up in
// the second pass.
TEST(Runner_Step_PreviousReads, AcrossRoomChangesAndAGameLoad) {
    GameRun r = RunHeadless(RoomsGame());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kRoomsOutput) << r.err;
}
