// Extension packages through the runner: a game's package naming the stand-in library beside
// it, its start and end functions, its functions called by name, a file without native code, the
// reserved package, -ext, and chunks that lie.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::GameRun;

namespace {

const char kHeader[] = "format 16\nname \"Pkg\"\n";

const char kPackages[] =
    "extensions\n"
    "package Demo\n"
    "file libexttest.dll kind=1 init=ext_init final=ext_final\n"
    "function shape_11 id=0 args=real\n"
    "function shape_212 id=1 args=real,text returns=text\n"
    "function reals_5 id=2 args=real,real,real,real,real\n"
    "function plain id=3 export=shape_1\n"
    "function -\n"
    "function ext_init id=8\n"
    "function ext_final id=9\n"
    "file none.js kind=4\n"
    "function nothing id=4 args=real\n"
    "package -\n"
    "package VostrelMakers\n"
    "file libexttest.so kind=1 init=missing_start\n"
    "function dropped id=7 export=shape_1\n"
    "package Second\n"
    "file libexttest.so kind=1\n"
    "function shape_11 id=5 export=shape_1\n"
    "end\n";

void PutLibrary(const GameFolder& folder) {
    std::filesystem::copy_file(KORVANE_TEST_EXTLIB, folder.GameDir() + "/libexttest.so");
}

// Calls an extension function by name.
std::string CallByName(const std::string& name, std::initializer_list<std::string> args) { return Call(name, args); }

// A game whose one instance runs `create` and ends the game in its first step (so that the end
// functions run, as they do when a game ends by itself).
std::string StepGame(const std::string& create) {
    return "code\n" + Entry("create", create) + Entry("step", Do("game_end")) +
           "end\nobjects\nobject obj_run\n  event create code=create\n  event step code=step\nend\n"
           "rooms\nroom first\n  instance obj_run 0 0\nend\nroom_order 0\n";
}

}  // namespace

TEST(ExtensionPackages, StartFunctionsNamedCallsAndEndFunctions) {
    GameFolder folder;
    PutLibrary(folder);
    const std::string code = Say("room") + Show(CallByName("shape_11", {Real(1.5)})) +
                             Show(CallByName("shape_212", {Real(2), Text("ab")})) +
                             Show(CallByName("reals_5", {Num(1), Num(1), Num(1), Num(1), Num(1)})) +
                             Show(CallByName("plain", {})) + Show(CallByName("nothing", {Real(9)}));
    ASSERT_TRUE(folder.Describe(std::string(kHeader) + kPackages + StepGame(code)));
    const std::vector<std::string> env = {"KORVANE_EXTLIB_LOG=" + folder.Path("calls.log")};
    GameRun r = folder.Play({{}, env, {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The first package's shape_11 wins over the second's; the file without native code answers 0.
    EXPECT_EQ(r.out, "room\n12.50\n212:2,ab\n15\n1\n0\n");
    EXPECT_EQ(runner_test::ReadText(folder.Path("calls.log")),
              "init\nshape_11 1.5\nshape_212 2 ab\nreals_5 1 1 1 1 1\nshape_1\nfinal\n");

    // With -ext nothing reaches the library, the start and end functions neither.
    std::filesystem::remove(folder.Path("calls.log"));
    r = folder.Play({{"-ext"}, env, {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "room\n0\n0\n0\n0\n0\n");
    EXPECT_EQ(runner_test::ReadText(folder.Path("calls.log")), "");
}

// The reserved package is dropped: its functions are unknown names and its start function is
// never looked for, while the other packages' functions are there.
TEST(ExtensionPackages, TheReservedPackageIsAbsent) {
    GameFolder folder;
    PutLibrary(folder);
    ASSERT_TRUE(folder.Describe(std::string(kHeader) + kPackages + StepGame(Show(CallByName("plain", {})))));
    GameRun r = folder.Play({{}, {}, {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    ASSERT_TRUE(folder.Describe(std::string(kHeader) + kPackages + StepGame(Show(CallByName("dropped", {})))));
    r = folder.Play({{}, {}, {}, true});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Unable to find function dropped"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("missing_start"), std::string::npos) << r.err;
}

// A start function that no script or package function has is a fatal error before the first room.
TEST(ExtensionPackages, AMissingStartFunctionEndsTheGame) {
    GameFolder folder;
    PutLibrary(folder);
    ASSERT_TRUE(folder.Describe(std::string(kHeader) +
                                "extensions\npackage P\nfile libexttest.so kind=1 init=nowhere\nend\n" +
                                RoomGame("", Say("room"))));
    const GameRun r = folder.Play({{}, {}, {}, true});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE((r.out + r.err).find("Could not locate initialization function nowhere"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.out.find("room"), std::string::npos) << r.out;
}

// An extension chunk whose counts, offsets, texts or ids lie fails the load, naming the chunk and
// the offset of the field that lies; the ids are limited since they size the tables.
TEST(ExtensionPackages, ChunksThatLieFailTheLoad) {
    struct Case {
        const char* reason;
        void (*fill)(CChunkBuilder& c);
    } cases[] = {
        {"extension package count 1073741824 too large", [](CChunkBuilder& c) { c.U32(0x40000000u); }},
        {"extension package count -1 is negative", [](CChunkBuilder& c) { c.U32(0xFFFFFFFFu); }},
        {"extension package at offset 2147483632", [](CChunkBuilder& c) { c.U32(1).U32(0x7FFFFFF0u); }},
        {"extension package name: text offset 2147483632",
         [](CChunkBuilder& c) { c.U32(1).Ref("p").Label("p").U32(0x7FFFFFF0u).U32(0).U32(0).U32(0); }},
        {"extension file count -1 is negative",
         [](CChunkBuilder& c) { c.U32(1).Ref("p").Label("p").U32(0).U32(0).U32(0).I32(-1); }},
        {"extension file count (1073741824 bytes) lies outside the file",
         [](CChunkBuilder& c) { c.U32(1).Ref("p").Label("p").U32(0).U32(0).U32(0).U32(0x10000000u); }},
        {"extension function id 16777216 is too large",
         [](CChunkBuilder& c) {
             c.U32(1).Ref("p").Label("p").U32(0).U32(0).U32(0).U32(1).Ref("f");
             c.Label("f").Text("lib.so").U32(0).U32(0).I32(1).U32(1).Ref("fn");
             c.Label("fn").Text("g").I32(1 << 24).I32(12).I32(2).Text("g").U32(0);
         }},
        {"extension argument count -2 is negative",
         [](CChunkBuilder& c) {
             c.U32(1).Ref("p").Label("p").U32(0).U32(0).U32(0).U32(1).Ref("f");
             c.Label("f").Text("lib.so").U32(0).U32(0).I32(1).U32(1).Ref("fn");
             c.Label("fn").Text("g").I32(3).I32(12).I32(2).Text("g").I32(-2);
         }},
    };
    for (const Case& c : cases) {
        GameFolder folder;
        CGameBuilder b;
        std::string error;
        ASSERT_TRUE(GameDesc_Parse(std::string(kHeader) + RoomGame("", Say("room")), b, &error)) << error;
        c.fill(b.AddChunk("EXTN"));
        folder.Write(b);
        const GameRun r = folder.Play({{}, {}, {}, true});
        EXPECT_NE(r.exitCode, 0) << c.reason;
        EXPECT_NE(r.err.find("chunk EXTN at offset "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.reason << "\n" << r.err;
        EXPECT_EQ(r.out.find("room"), std::string::npos) << r.out;
    }
}

// Start and end functions may be scripts: they run on a stand-in instance before the first room
// and at the end, once each; a package without a name is kept like any other.
TEST(ExtensionPackages, ScriptsAsStartAndEndFunctions) {
    GameFolder folder;
    const std::string description =
        std::string(kHeader) +
        "extensions\npackage\nfile none.js kind=4 init=on_start final=on_stop\nfunction quiet id=0\nend\n"
        "script on_start start_code\nscript on_stop stop_code\n"
        "code\n" + Entry("start_code", Say("start") + Show(Var("self.$x"))) + Entry("stop_code", Say("stop")) +
        Entry("create", Say("create") + Show(Call("quiet", {}))) + Entry("step", Do("game_end")) +
        "end\nobjects\nobject obj_run\n  event create code=create\n  event step code=step\nend\n"
        "rooms\nroom first\n  instance obj_run 0 0\nend\nroom_order 0\n";
    ASSERT_TRUE(folder.Describe(description));
    const GameRun r = folder.Play({{}, {}, {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "start\n0\ncreate\n0\nstop\n");
}

// At the end of a game the room end and game end events run first, then the end functions; an
// end function that fails (here one that nothing defines) still sees the events before it.
TEST(ExtensionPackages, EndFunctionsRunAfterTheRoomEndAndGameEndEvents) {
    for (const char* final : {"on_stop", "nowhere"}) {
        SCOPED_TRACE(final);
        GameFolder folder;
        const std::string description =
            std::string(kHeader) + "extensions\npackage\nfile none.js kind=4 final=" + final +
            "\nfunction quiet id=0\nend\nscript on_stop stop_code\ncode\n" + Entry("stop_code", Say("final")) +
            Entry("step", Do("game_end")) + Entry("room_end", Say("room end")) + Entry("game_end", Say("game end")) +
            "end\nobjects\nobject obj_run\n  event step code=step\n  event other 5 code=room_end\n"
            "  event other 3 code=game_end\nend\nrooms\nroom first\n  instance obj_run 0 0\nend\nroom_order 0\n";
        ASSERT_TRUE(folder.Describe(description));
        const GameRun r = folder.Play({{}, {}, {}, true});
        if (std::string(final) == "on_stop") {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, "room end\ngame end\nfinal\n");
        } else {
            EXPECT_EQ(r.out, "room end\ngame end\nERROR!!! :: Could not locate finalization function nowhere\n");
        }
    }
}
