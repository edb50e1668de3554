// Object types and rooms through the real runner: a game file from the builder with objects
// and rooms starts; damaged object and room chunks fail the load with one line and exit code 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "GameBuilder_Objects.h"
#include "RunnerTestUtil.h"

using namespace runner_test;

namespace {

// Runs the runner as a separate process on game files made in memory and judges it by exit code,
// error output and debug log. Each run needs its game written to the fixture's path first, since
// Run only passes that path on. One test expects a clean start with the loading steps logged in
// order; the other feeds broken object and room data and expects a single line of error.
struct ObjFixture {
    // Must stay the first member: members initialise in declaration order, and the paths below are
    // built from it.
    TempDir dir;
    std::string game = dir / "data.win";
    std::string log = dir / "out.log";
    std::string debugLog = dir / "debug.log";
    std::vector<std::string> env;

    ObjFixture() {
        std::filesystem::create_directories(dir / "xdg");
        std::filesystem::create_directories(dir / "tmp");
        env = {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp")};
    }
    RunResult Run() {
        return RunRunner(dir.Path(), {"-game", game, "-headless", "-output", log, "-debugoutput", debugLog}, env);
    }
};

// `code` (assembler text) gives the rooms their creation code entries.
CGameBuilder GameWith(const std::vector<ObjectDesc>& objects, const std::vector<RoomDesc>& rooms,
                      std::vector<int32_t> order, const std::string& code = "") {
    CGameBuilder b;
    b.header.gameName = "ObjGame";
    b.header.lastInstanceId = 200000;
    b.header.roomOrder = std::move(order);
    if (!code.empty()) {
        GameCodeDesc desc;
        desc.assembly = code;
        std::string error;
        if (!GameBuilder_AddCode(b, desc, &error)) ADD_FAILURE() << error;
    }
    GameBuilder_AddObjects(b, objects);
    GameBuilder_AddRooms(b, rooms);
    return b;
}

ObjectDesc Obj(const std::string& name, int32_t parent = -1) {
    ObjectDesc o;
    o.name = name;
    o.parent = parent;
    return o;
}

RoomDesc Room(const std::string& name, int32_t instances) {
    RoomDesc r;
    r.name = name;
    // Ids run upward from 100001, so three instances take 100001 to 100003, below the last
    // instance id of 200000 set in GameWith. Each one is of object 1, so a game with instances
    // needs at least two objects.
    for (int32_t k = 0; k < instances; ++k) r.instances.push_back({10 * k, 0, 1, 100001 + k, -1, 1, 1, 0xFFFFFFFF, 0});
    return r;
}

}  // namespace

TEST(Obj_EndToEnd, GameWithObjectsAndRoomsStarts) {
    ObjFixture f;
    std::vector<RoomDesc> rooms = {Room("rm_unused", 0), Room("rm_first", 3)};
    rooms[1].creationCode = 0;  // the headless run ends after it
    // The order {1, 0} makes rm_first the starting room although it is stored second.
    CGameBuilder b = GameWith({Obj("obj_base"), Obj("obj_child", 0)}, rooms, {1, 0}, ".code rm_first_code\n    exit.i\n");
    WriteBytes(f.game, BuildBytes(b));
    RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string dlog = ReadText(f.debugLog);
    const char* expected[] = {"Process Chunk: OBJT", "Process Chunk: ROOM", "Object_Prepare() \n",
                              "Preparing 2 objects:\n", "\tObjects 0: obj_base\n", "\tObjects 1: obj_child\n",
                              "StartGame()\n", "Headless run: the first room creation code has run"};
    size_t at = 0;
    for (const char* line : expected) {
        const size_t found = dlog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << dlog;
        // The next search starts at this match, so a line logged only before it counts as missing.
        at = found;
    }
}

TEST(Obj_EndToEnd, DamagedObjectAndRoomChunksFailCleanly) {
    struct Case {
        const char* name;
        CGameBuilder game;
        const char* mentions;
    };
    std::vector<Case> cases;
    // Object 0 names 1 as its parent and 1 names 0, so following parents would never end.
    cases.push_back({"parent cycle", GameWith({Obj("a", 1), Obj("b", 0)}, {Room("r", 0)}, {0}), "cycle"});
    {
        // A room whose instance list says it holds far more entries than the file has.
        CGameBuilder b;
        b.header.roomOrder = {0};
        CChunkBuilder& c = b.AddChunk("ROOM");
        c.U32(1).Ref("r0").Label("r0").Text("r").U32(0).I32(640).I32(480).I32(30).I32(0).I32(0).I32(1).I32(-1);
        // The count claims 0x10000000 entries, with no entry after it.
        c.U16(0).U16(1).U32(0).U32(0).Ref("inst").U32(0).Zeros(36).Label("inst").U32(0x10000000);
        cases.push_back({"instance list past the end", std::move(b), "ROOM"});
    }
    {
        // An object whose event list offset points outside the file.
        CGameBuilder b;
        b.header.roomOrder = {0};
        CChunkBuilder& c = b.AddChunk("OBJT");
        c.U32(1).Ref("o").Label("o").Text("o").I32(-1).I32(1).I32(0).I32(0).I32(0).I32(-1).I32(-1);
        // Twelve event lists are announced: the first offset is the bad one, and the 44 zero bytes
        // are the other eleven. 0x7FFFFFF0 is still positive as a signed 32-bit value, so a test
        // for negative offsets would not catch it.
        c.Zeros(48).I32(12).U32(0x7FFFFFF0).Zeros(44);
        cases.push_back({"event list outside", std::move(b), "OBJT"});
    }
    for (Case& c : cases) {
        ObjFixture f;
        WriteBytes(f.game, BuildBytes(c.game));
        RunResult r = f.Run();
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    }
}
