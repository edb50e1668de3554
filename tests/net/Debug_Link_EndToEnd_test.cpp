// The remote debugger's link, with a Python client written from the link's tables: the wait for
// the debugger, the discovery ping, the login, the requests that need no interpreter, the
// refusal of a second client and of another user's client, and checked request lengths.
#include <unistd.h>

#include <future>

#include "NetGame.h"
#include "support/PythonRun.h"

namespace {

using namespace net_test;

const std::string kClient = std::string(KORVANE_SOURCE_DIR) + "/tests/net/debug_client.py";
const std::string kHeader = std::string(KORVANE_SOURCE_DIR) + "/src/net/Network_Protocol.h";

// A game whose header asks for the debugger on the port; its object says when the first room
// started and ends the game a few steps later.
// The full game also has a script, a second room with creation code and instances with their
// own creation code.
std::string DebuggedGame(int port, bool full = false, bool failing = false, int steps = 3) {
    std::string code = Entry("dbg_create", Say("room started") + SetGlobal("steps", Num(0))) +
                       Entry("dbg_step", Increment("steps") + Global("steps") + "    push.i " + std::to_string(steps) +
                                             "\n    set.i.v gt\n    bf on\n" + Do("game_end") + "on:\n" +
                                             (failing ? "    push.i 1\n    push.i 0\n    div.i.i\n    popz.i\n" : ""));
    std::string more, rooms = "room first speed=60\n  instance obj_dbg 0 0\n";
    if (full) {
        code += Entry("dbg_script", Say("script")) + Entry("dbg_room_code", Say("room code")) +
                Entry("dbg_inst_a", Say("a")) + Entry("dbg_inst_b", Say("b"));
        more = "script helper dbg_script\n";
        rooms +=
            "room second creation=dbg_room_code\n  instance obj_dbg 0 0 id=100010 creation=dbg_inst_a\n"
            "  instance obj_dbg 0 0\n  instance obj_dbg 8 8 id=100012 creation=dbg_inst_b\n";
    }
    return "format 16\nname \"DebugLink\"\ndebugger on\ndebugger_port " + std::to_string(port) +
           "\nvariable global steps\ncode\n" + code + "end\n" + more +
           "objects\nobject obj_dbg\n  event create code=dbg_create\n  event step code=dbg_step\nend\n"
           "rooms\n" +
           rooms + "end\nroom_order first" + (full ? " second" : "") + "\n";
}

// The game the inspection requests read: data structures of every kind, arrays of 25 and 8 rows,
// an object, a buffer, a surface saved to surf.png, an instance variable, and a step event that
// calls a script each step, prints the list's first element at its second step (when the array
// of 25 rows also goes) and ends the game after 60 steps. The scripts w_* are watch templates.
std::string InspectGame(int port) {
    auto ds = [](const std::string& global, const std::string& create) { return SetGlobal(global, Call(create)); };
    const std::string create =
        SetGlobal("steps", Num(0)) + SetGlobal("calls", Num(0)) + Set("self.$hp", Num(42)) +
        ds("list", "ds_list_create") + SetGlobal("i", Num(0)) + "fill:\n" + Global("i") +
        "    push.i 120\n    set.i.v lt\n    bf filled\n" + Do("ds_list_add", {Global("list"), Global("i")}) +
        Increment("i") + "    b fill\nfilled:\n" + ds("map", "ds_map_create") +
        Do("ds_map_add", {Global("map"), Text("k"), Num(5)}) + ds("stack", "ds_stack_create") +
        Do("ds_stack_push", {Global("stack"), Num(1)}) + Do("ds_stack_push", {Global("stack"), Num(2)}) +
        Do("ds_stack_push", {Global("stack"), Num(3)}) + ds("queue", "ds_queue_create") +
        Do("ds_queue_enqueue", {Global("queue"), Num(7)}) + Do("ds_queue_enqueue", {Global("queue"), Num(8)}) +
        ds("pri", "ds_priority_create") + Do("ds_priority_add", {Global("pri"), Text("p"), Num(4)}) +
        SetGlobal("grid", CallInts("ds_grid_create", {3, 2})) +
        Do("ds_grid_set", {Global("grid"), Num(1), Num(1), Num(9)}) + "    push.i 768000\n" + Num(5) +
        "    pop.v.v global.$arr25[]\n" + "    push.i 0\n" + Num(1) + "    pop.v.v global.$arr8[]\n" +
        "    push.i 224000\n" + Num(6) + "    pop.v.v global.$arr8[]\n" +
        SetGlobal("obj", Call("@@NewObject@@", {Text("a"), Num(1), Text("b"), Text("two")})) +
        SetGlobal("buf", Call("buffer_create", {Num(3000), "    push.i buffer_fixed\n    conv.i.v\n", Num(1)})) +
        Do("buffer_poke", {Global("buf"), Num(2050), "    push.i buffer_u8\n    conv.i.v\n", Num(77)}) +
        SetGlobal("surf", CallInts("surface_create", {4, 3})) + Do("surface_set_target", {Global("surf")}) +
        Do("draw_clear", {Num(0x0000FF)}) + Do("surface_reset_target") +
        Do("surface_save", {Global("surf"), Text("surf.png")});
    const std::string step =
        Increment("steps") +
        IfGlobal("steps", 2,
                 SetGlobal("arr25", Num(0)) +
                     Show(Concat({Text("list0 "), Str(Call("ds_list_find_value", {Global("list"), Num(0)}))})),
                 "second") +
        Do("helper") + Global("steps") + "    push.i 60\n    set.i.v gt\n    bf on\n" + Do("game_end") + "on:\n";
    const std::string code =
        Entry("dbg_create", create) + Entry("dbg_step", step) + Entry("dbg_helper", Increment("calls")) +
        ".code dbg_w_hp\n    push.v self.$hp\n    ret.v\n" + ".code dbg_w_x\n    push.v self.$x\n    ret.v\n" +
        ".code dbg_w_text\n    push.s \"zz\"\n    conv.s.v\n    ret.v\n" +
        ".code dbg_w_div\n    push.i 1\n    push.i 0\n    div.i.i\n    conv.i.v\n    ret.v\n" +
        ".code dbg_w_loop\nforever:\n    b forever\n";
    std::string globals;
    for (const char* g :
         {"steps", "calls", "i", "list", "map", "stack", "queue", "pri", "grid", "arr25", "arr8", "obj", "buf", "surf"})
        globals += std::string("variable global ") + g + "\n";
    return "format 16\nname \"DebugInspect\"\ndebugger on\ndebugger_port " + std::to_string(port) + "\n" + globals +
           "variable instance hp\ncode\n" + code +
           "end\nscript helper dbg_helper\nscript w_hp dbg_w_hp\nscript w_x dbg_w_x\nscript w_text dbg_w_text\n"
           "script w_div dbg_w_div\nscript w_loop dbg_w_loop\n" +
           "objects\nobject obj_dbg\n  event create code=dbg_create\n  event step code=dbg_step\nend\n"
           "rooms\nroom first speed=60\n  instance obj_dbg 0 0\nend\nroom_order first\n";
}

struct LinkRun {
    runner_test::GameRun game;
    std::string log;
    std::string client;
};

// Runs the game windowed (or headless) with the ping aimed at pingPort, and the client's scenario
// beside it.
LinkRun RunLinked(const std::string& scenario, bool full = false, bool failing = false, int steps = 3,
                  bool inspect = false, bool headless = false) {
    const int port = FreePort();
    const int pingPort = FreePort();
    runner_test::GameFolder folder;
    LinkRun r;
    if (!folder.Describe(inspect ? InspectGame(port) : DebuggedGame(port, full, failing, steps))) return r;
    runner_test::WriteText(folder.GameDir() + "/options.ini",
                           "[DEFAULT]\ndebugIP=127.0.0.1:" + std::to_string(pingPort) + "\n");
    auto game = std::async(std::launch::async, [&] { return folder.Play({{}, {}, {}, headless}); });
    r.client = Python_Run("python3 " + kClient + " " + kHeader + " " + scenario + " " + std::to_string(port) + " " +
                          std::to_string(pingPort) + " " + folder.Data() + "/korvane/DebugInspect 2>&1");
    r.game = game.get();
    r.log = folder.RunnerLog();
    return r;
}

TEST(DebugLink, WaitsPingsServesAndStartsTheRoomOnResume) {
    const LinkRun r = RunLinked("link");
    SCOPED_TRACE("client:\n" + r.client + "\ngame:\n" + r.game.out + "\nlog:\n" + r.log);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(r.client,
              "client: ping 20 bytes ZTT:Ping framed\n"
              "client: ping 20 bytes ZTT:Ping framed\n"
              "client: pings apart\n"
              "client: accepted\n"
              "client: no ping after login\n"
              "client: second client: b'ZT:BYE' closed\n"
              "client: status command=1 paused=1 echo=77 profiler=0 waiting=True\n"
              "client: batch command=19 n=2 first=1 echo=5 nested=19 left=0\n"
              "client: info command=15 picked=-1\n"
              "client: after resume: closed\n");
    // The room waits for the debugger: it starts only after the resume.
    const size_t waiting = r.game.out.find("...Waiting for debugger to connect...\n");
    const size_t connected = r.game.out.find("Debugger connected\n");
    const size_t started = r.game.out.find("room started\n");
    ASSERT_NE(waiting, std::string::npos);
    ASSERT_NE(connected, std::string::npos);
    ASSERT_NE(started, std::string::npos);
    EXPECT_LT(waiting, connected);
    EXPECT_LT(connected, started);
    EXPECT_NE(r.game.out.find("ProcessDebugPacket called with unknown command 5\n"), std::string::npos);
    // The short requests were dropped whole (and said so), not read past their end.
    EXPECT_NE(r.log.find("Debugger: request 1 dropped"), std::string::npos);
    EXPECT_NE(r.log.find("Debugger: request 19 dropped"), std::string::npos);
    EXPECT_NE(r.log.find("Debugger: request 6 dropped"), std::string::npos);
}

// A headless run waits for its debugger as a windowed one does: a debugger that connects well
// after the start finds the game where it began, its first room not started, and the room starts
// when it resumes the game.
TEST(DebugLink, HeadlessRunWaitsForALateDebugger) {
    const LinkRun r = RunLinked("late", false, false, 3, false, true);
    SCOPED_TRACE("client:\n" + r.client + "\ngame:\n" + r.game.out + "\nlog:\n" + r.log);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(r.client,
              "client: accepted\n"
              "client: late status paused=1 waiting=True room started=False\n"
              "client: instances n=1 id=100001 found=0\n"
              "client: after resume: closed\n");
    const size_t waiting = r.game.out.find("...Waiting for debugger to connect...\n");
    const size_t connected = r.game.out.find("Debugger connected\n");
    const size_t started = r.game.out.find("room started\n");
    ASSERT_NE(waiting, std::string::npos);
    ASSERT_NE(connected, std::string::npos);
    ASSERT_NE(started, std::string::npos);
    EXPECT_LT(waiting, connected);
    EXPECT_LT(connected, started);
}

// The debugger's port is on the loopback address only, and a client of another user is refused.
TEST(DebugLink, RefusesAnotherUsersClient) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    const LinkRun r = RunLinked("other_user");
    SCOPED_TRACE("client:\n" + r.client + "\ngame:\n" + r.game.out + "\nlog:\n" + r.log);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(r.client,
              "client: other user: b'ZT:BYE' closed\n"
              "client: accepted\n"
              "client: after resume: closed\n");
    EXPECT_NE(r.log.find("Client Refused: 127.0.0.1\n"), std::string::npos);
    EXPECT_NE(r.game.out.find("room started\n"), std::string::npos);
}

// Request 2 describes the whole game; the client reads it to its last byte.
TEST(DebugLink, GameStructureParsesWhole) {
    const LinkRun r = RunLinked("dump", true);
    SCOPED_TRACE("client:\n" + r.client + "\ngame:\n" + r.game.out + "\nlog:\n" + r.log);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(r.client,
              "client: accepted\n"
              "client: structure command=2\n"
              "client: VER_ 4 0\n"
              "client: code entries dbg_create dbg_inst_a dbg_inst_b dbg_room_code dbg_script dbg_step\n"
              "client: object 0 obj_dbg flags=2 sprite=-1 parent=-1 0.0=dbg_create 3.0=dbg_step\n"
              "client: addresses distinct\n"
              "client: script helper index=2 address\n"
              "client: functions show_debug_message=True variables x=True globals [(0, 'steps')] instances "
              "[(100000, '<unknown variable>'), (100001, '<unknown variable>')] third=0 "
              "strings ['room started', 'room code']\n"
              "client: room first creation=none instances []\n"
              "client: room second creation=code instances ['obj_dbg_100010@100010', 'obj_dbg_100012@100012']\n"
              "client: timelines 0, 0 bytes left\n"
              "client: after resume: closed\n");
    EXPECT_NE(r.log.find("Debug_SendGameStructure: packet size "), std::string::npos);
}

// A breakpoint at the step event's first instruction stops the game there; a step into stops at
// the next line; addresses that are no instruction start are refused and logged.
TEST(DebugLink, BreakpointsAndSteps) {
    const LinkRun r = RunLinked("breakpoints");
    SCOPED_TRACE("client:\n" + r.client + "\ngame:\n" + r.game.out + "\nlog:\n" + r.log);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(r.client,
              "client: accepted\n"
              "client: stopped at the breakpoint: True, the room had started: True\n"
              "client: stopped after the step: True\n"
              "client: stopped after step 1: True\n"
              "client: after resume: closed\n");
    EXPECT_EQ(CountOf(r.log, "is not an instruction of the game's code (255)\n"), 3) << r.log;
}

// The game of the debugger's games whose step event first calls a script with a long text (4000
// lines of comment before its code) and a loop of 50000 turns.
std::string LongCallGame(int port) {
    std::string entry = ".code dbg_long locals=1\n";
    for (int i = 0; i < 4000; ++i)
        entry += "    ; the script's text is long: every line of it is a line of its source\n";
    entry += LocalLoop(0, 50000, "", "spin") + "    exit.i\n";
    std::string game = DebuggedGame(port);
    const std::string step = ".code dbg_step\n";
    game.insert(game.find(step) + step.size(), Do("long_script"));
    // The entry at the code block's end, the script after it.
    const size_t end = game.find("\nend\n") + 1;
    game.insert(end, entry);
    game.insert(end + entry.size() + 4, "script long_script dbg_long\n");
    return game;
}

// A step over a call of a script that runs long stops at the line after the call, as soon as the
// call returns: the instructions of the call, deeper than where the step started, cannot stop it
// and cost the step no look at the source text.
TEST(DebugLink, AStepOverALongCallStopsAfterIt) {
    const int port = FreePort();
    const int pingPort = FreePort();
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(LongCallGame(port)));
    runner_test::WriteText(folder.GameDir() + "/options.ini",
                           "[DEFAULT]\ndebugIP=127.0.0.1:" + std::to_string(pingPort) + "\n");
    auto game = std::async(std::launch::async, [&] { return folder.Play({{}, {}, {}, false}); });
    const std::string client = Python_Run("python3 " + kClient + " " + kHeader + " step_over " + std::to_string(port) +
                                          " " + std::to_string(pingPort) + " 2>&1");
    const runner_test::GameRun run = game.get();
    SCOPED_TRACE("client:\n" + client + "\ngame:\n" + run.out + "\nlog:\n" + folder.RunnerLog());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(client,
              "client: accepted\n"
              "client: stopped at the call: True\n"
              "client: stopped after the call: True\n"
              "client: after resume: closed\n");
}

// A run-time error while a debugger is connected pauses the game (no dialog) until it resumes.
TEST(DebugLink, ErrorPausesTheGame) {
    const LinkRun r = RunLinked("error", false, true);
    SCOPED_TRACE("client:\n" + r.client + "\ngame:\n" + r.game.out + "\nlog:\n" + r.log);
    EXPECT_EQ(r.client,
              "client: accepted\n"
              "client: paused by the error: True\n"
              "client: error text sent: True, then: ''\n"
              "client: still paused: True\n"
              "client: after resume: closed\n");
    // The report, with the line the debug information gives, once the debugger let the game go.
    EXPECT_NE(r.game.out.find("DoDiv :: Divide by zero\n at dbg_step (line 30)"), std::string::npos);
}

TEST(DebugLink, ListensOnLoopbackOnly) {
    const int port = FreePort();
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(DebuggedGame(port)));
    auto game = std::async(std::launch::async, [&] { return folder.Play({{}, {}, {}, false}); });
    ASSERT_TRUE(WaitForPortTaken(port));
    const std::string listening = Python_Run(
        "python3 -c \"import sys\nfor l in open('/proc/net/tcp').readlines()[1:]:\n f=l.split()\n"
        " if f[3]=='0A' and int(f[1].split(':')[1],16)==" +
        std::to_string(port) + ": print(f[1].split(':')[0])\"");
    EXPECT_EQ(listening, "0100007F\n");
    // Let the game go: log in and resume.
    Python_Run("python3 -c \"import socket,struct,time\ns=socket.create_connection(('127.0.0.1'," +
               std::to_string(port) +
               "))\ns.recv(18)\ns.sendall(struct.pack('<IIII',0x4E56524B,0x4E49474C,16,0))\ns.recv(12)\n"
               "s.sendall(struct.pack('<IIII',0xBE11C0DE,44,16,4))\ns.settimeout(20)\nwhile s.recv(64): pass\"");
    const runner_test::GameRun run = game.get();
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace

// The status request switches profiling with bit 0 and carries the profiler's block: nothing is
// counted while paused, frames and records once the game runs.
TEST(DebugLink, StatusSwitchesTheProfilerAndCarriesItsBlock) {
    const LinkRun r = RunLinked("profile", false, false, 120);
    SCOPED_TRACE("client:\n" + r.client + "\ngame:\n" + r.game.out + "\nlog:\n" + r.log);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(r.client,
              "client: accepted\n"
              "client: paused profile frames=0\n"
              "client: running profile frames>0 records>0: True\n"
              "client: after resume: closed\n");
}

// The inspection requests on a game paused in a script called from a step event: the context
// with its instance and caller, instances, objects and arrays by handle, every kind of data
// structure, buffers, surface pixels, watches, an edit the game then sees, a step out of the
// script, handles that go with their target and watches on the scratch instance while running.
TEST(DebugLink, InspectionRequests) {
    const LinkRun r = RunLinked("inspect", false, false, 3, true);
    SCOPED_TRACE("client:\n" + r.client + "\ngame:\n" + r.game.out + "\nlog:\n" + r.log);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(r.client,
              "client: accepted\n"
              "client: paused in the script: True\n"
              "client: context at the script: True pc=0 self=1 physics=18 zero=True hp=['42'] frames=1 caller is the "
              "step: True left=0\n"
              "client: render state words=35 surfaces listed=True error=''\n"
              "client: instances n=2 first found=1 hp var=['42'] missing=99999 found=0 left=0\n"
              "client: object [('b', \"'two'\"), ('a', '1')] forged=0 left=0\n"
              "client: arrays 25/20/5[0, 0, 0, 0, 1] 25/0/0 8/0/8[1, 0, 0, 0, 0, 0, 0, 1] 0/0/0 left=0\n"
              "client: ds 0:120/0 [] | 0:120/20 ['100', '101', '102'] | 1:1/1 [\"'k'=5\"] | 2:3/3 ['3', '2', '1'] | "
              "3:2/2 ['7', '8'] | 4:1/1 [\"'p'@4\"] | grid 3x2 cols=3 ['0', '0', '0', '9', '0', '0'] | absent left=0\n"
              "client: buffers size=3000 offset=0 length=1024 byte2=0 | size=3000 offset=2048 length=952 byte2=77 | "
              "absent left=0\n"
              "client: surface 4x3 bytes=48 first=0000ffff own id=True same as saved=True missing=-1 left=0\n"
              "client: paused watches [(1, '42'), (2, \"'Unable to evaluate'\"), (3, \"'Unable to evaluate'\"), "
              "(4, \"'Unable to evaluate'\"), (5, \"'Unable to evaluate'\"), (6, \"'Unable to evaluate'\"), "
              "(10, \"'Unable to evaluate'\")]\n"
              "client: edit 1, past the end 0\n"
              "client: after step out: paused=True in the step event=True frames=0\n"
              "client: stale array rows=0; running watches [(7, '0'), (8, \"'abc'\"), (9, '0')]\n"
              "client: batch n=3 subs=5,99,1 echo=3\n"
              "client: after resume: closed\n");
    // The edit made while paused is what the game reads next.
    EXPECT_NE(r.game.out.find("list0 555\n"), std::string::npos);
    EXPECT_NE(r.log.find("Debug_ReadCommand: unknown command 5\n"), std::string::npos);
    EXPECT_NE(r.log.find("Debug_ReadCommand: unknown command 99\n"), std::string::npos);
    // The watch with a word the bytecode check refuses never ran.
    EXPECT_EQ(CountOf(r.log, "Debugger: a watch was refused"), 1) << r.log;
}
