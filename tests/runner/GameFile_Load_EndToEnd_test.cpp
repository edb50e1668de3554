// Game files whose chunks come in the order of a real game file (objects and rooms before the
// code and function chunks) and in shuffled orders a game file may have: every call made by an
// object event, an instance or room creation code or a script binds to the function it names.
// Also the files the loaders must not refuse (a room order entry naming no room, a large
// window, event sub-events beyond the dispatch lists), the files they must refuse with one line
// and exit code 1 (a damaged container, header, strings, object or room chunk), and a game with
// objects and rooms whose start-up log shows them loaded and prepared.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

using namespace e2e;
using namespace runner_test;

namespace {

// The tags of a built file, in file order.
std::vector<std::string> ChunkTags(const std::vector<uint8_t>& file) {
    std::vector<std::string> tags;
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t size = 0;
        std::memcpy(&size, file.data() + at + 4, 4);
        tags.emplace_back(reinterpret_cast<const char*>(file.data() + at), 4);
        at += 8 + size;
    }
    return tags;
}

std::vector<std::string> DescChunkTags(const std::string& description) {
    CGameBuilder b;
    std::string error;
    if (!GameDesc_Parse(description, b, &error)) ADD_FAILURE() << error;
    return ChunkTags(BuildBytes(b));
}

size_t PositionOf(const std::vector<std::string>& tags, const std::string& tag) {
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i] == tag) return i;
    return tags.size();
}

// A game whose objects, instances, room and scripts call built-ins and scripts. Written for
// both code formats: files below format 15 have no push.i and no popz, so a call's result is
// left on the stack there, as their code does.
std::string CallingGame(int format) {
    const std::string drop = format >= 15 ? "    popz.v\n" : "";
    auto text = [](const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; };
    auto print = [&](const std::string& value) { return value + "    call.i show_debug_message 1\n" + drop; };
    auto greet = [&](const std::string& who) { return text(who) + "    call.i scr_greet 1\n" + drop; };
    auto entry = [](const std::string& name, const std::string& body) {
        return ".code " + name + "\n" + body + "    exit.i\n";
    };
    const std::string code =
        // scr_greet(who): prints "script greets " + who.
        entry("scr_greet", print(text("script greets ") + "    push.v self.$argument0\n    add.v.v\n")) +  // 0
        // scr_twice(x): returns x * 2.
        ".code scr_twice\n    push.v self.$argument0\n    push.d 2\n    mul.d.v\n    ret.v\n" +             // 1
        entry("a_create", print(text("a create")) + greet("a")) +                                           // 2
        entry("a_game_start", print(text("a game start"))) +                                                // 3
        entry("b_create", print("    push.d 21\n    conv.d.v\n    call.i scr_twice 1\n")) +                // 4
        entry("a_instance_code", print(text("instance creation code"))) +                                   // 5
        entry("room_code", print(text("room creation code")) + greet("the room"));                         // 6
    return "format " + std::to_string(format) + "\nname \"ChunkOrder\"\nscript scr_greet scr_greet\n" +
           "script scr_twice scr_twice\ncode\n" + code + R"(end
objects
object obj_a
  event create 0 code=2
  event other 2 code=3
object obj_b
  event create 0 code=4
end
rooms
room room_first creation=6
  instance obj_a 0 0 creation=5
  instance obj_b 0 0
room room_second creation=6
end
room_order 0 1
)";
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// File offset of the first chunk with the tag.
size_t FindChunk(const std::vector<uint8_t>& b, const char* tag) {
    size_t at = 8;
    while (at + 8 <= b.size()) {
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at;
        at += 8 + Get32(b, at + 4);
    }
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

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
    for (int32_t k = 0; k < instances; ++k) r.instances.push_back({10 * k, 0, 1, 100001 + k, -1, 1, 1, 0xFFFFFFFF, 0});
    return r;
}

}  // namespace

TEST(GameBuilder, WritesTheTableOrderOrAShuffledPermittedOne) {
    CGameBuilder b;
    // Added out of the table's order, with a tag the table does not hold after ROOM.
    b.tableOrder = true;
    for (const char* tag : {"FUNC", "CODE", "TXTR", "ROOM", "ZZZZ", "TPAG", "OBJT", "SCPT", "SOND", "EXTN", "VARI"})
        b.AddChunk(tag).U32(0);
    EXPECT_EQ(ChunkTags(BuildBytes(b)),
              (std::vector<std::string>{"GEN8", "OPTN", "EXTN", "SOND", "SCPT", "OBJT", "ROOM", "ZZZZ", "TPAG", "TXTR",
                                        "CODE", "FUNC", "VARI", "STRG"}));
    const std::vector<std::string> table = ChunkTags(BuildBytes(b));
    std::set<std::vector<std::string>> seen;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        b.shuffleSeed = seed;
        const std::vector<std::string> tags = ChunkTags(BuildBytes(b));
        EXPECT_TRUE(std::is_permutation(tags.begin(), tags.end(), table.begin(), table.end()));
        for (size_t i = 0; i < tags.size(); ++i)
            for (size_t j = i + 1; j < tags.size(); ++j)
                EXPECT_FALSE(ChunkOrder_MustPrecede(tags[j], tags[i])) << tags[j] << " after " << tags[i];
        seen.insert(tags);
    }
    EXPECT_GT(seen.size(), 6u) << "the seeds draw different orders";
}

// A builder that chooses no order takes the one the running test's name draws: the same at
// every build, and not the table's (for this test's name).
TEST(GameBuilder, ATestLaysItsGamesInAnOrderOfItsOwn) {
    if (std::getenv("KORVANE_TEST_CHUNK_ORDER") != nullptr) GTEST_SKIP() << "the order is chosen for every test";
    CGameBuilder b;
    for (const char* tag : {"EXTN", "SOND", "SPRT", "SCPT", "OBJT", "ROOM", "TPAG", "TXTR", "CODE", "FUNC", "VARI"})
        b.AddChunk(tag).U32(0);
    const std::vector<std::string> drawn = ChunkTags(BuildBytes(b));
    EXPECT_EQ(ChunkTags(BuildBytes(b)), drawn);
    b.tableOrder = true;
    EXPECT_NE(ChunkTags(BuildBytes(b)), drawn);
    b.shuffleSeed = 3;
    EXPECT_NE(ChunkTags(BuildBytes(b)), drawn) << "a seed of its own wins";
}

TEST(GameFile_Load_EndToEnd, CallsBindInTheTableOrderAndInShuffledOrders) {
    const std::string expected =
        "a create\nscript greets a\ninstance creation code\n42\na game start\nroom creation code\n"
        "script greets the room\n";
    for (int format : {14, 16}) {
        bool codeBeforeObjects = false, objectsBeforeCode = false;
        for (uint64_t seed : {0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE("format " + std::to_string(format) + ", seed " + std::to_string(seed));
            const std::string desc =
                CallingGame(format) +
                (seed == 0 ? "chunk_order table\n" : "chunk_order shuffle " + std::to_string(seed) + "\n");
            const std::vector<std::string> tags = DescChunkTags(desc);
            if (seed == 0) {
                EXPECT_LT(PositionOf(tags, "ROOM"), PositionOf(tags, "CODE"));
                EXPECT_LT(PositionOf(tags, "OBJT"), PositionOf(tags, "FUNC"));
            }
            (PositionOf(tags, "CODE") < PositionOf(tags, "OBJT") ? codeBeforeObjects : objectsBeforeCode) = true;
            // Headless: the run ends after the first room's creation code at the latest, and
            // the objects print nothing later.
            GameRun r = RunGameDesc(desc, {"-headless"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, expected) << r.err;
        }
        EXPECT_TRUE(codeBeforeObjects && objectsBeforeCode) << "both ways round among the orders tried";
    }
}

// The general header may come after the variables and the code it gives the format of, and the
// functions before the scripts they name: the header pass reads the variables and code entries
// once it has met the header, and the functions bind once the walk has loaded the scripts. Both
// code formats (their variable chunks differ).
TEST(GameFile_Load_EndToEnd, HeaderLastAndFunctionsFirstStillBind) {
    const std::string expected =
        "a create\nscript greets a\ninstance creation code\n42\na game start\nroom creation code\n"
        "script greets the room\n";
    for (int format : {14, 16}) {
        uint64_t seed = 1;
        for (; seed <= 2000; ++seed) {
            const std::vector<std::string> tags =
                DescChunkTags(CallingGame(format) + "chunk_order shuffle " + std::to_string(seed) + "\n");
            const size_t header = PositionOf(tags, "GEN8");
            if (PositionOf(tags, "VARI") < header && PositionOf(tags, "CODE") < header &&
                PositionOf(tags, "FUNC") < PositionOf(tags, "SCPT"))
                break;
        }
        ASSERT_LE(seed, 2000u) << "no seed gave that order";
        SCOPED_TRACE("format " + std::to_string(format) + ", seed " + std::to_string(seed));
        GameRun r =
            RunGameDesc(CallingGame(format) + "chunk_order shuffle " + std::to_string(seed) + "\n", {"-headless"});
        EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
        EXPECT_EQ(r.out, expected) << r.err;
    }
}

// The code entries of the file run the words its variable and function chunks fixed up, however
// late their first run comes and however often they run; an entry the bytecode check refuses
// lets the load and the entries before it run, and fails when it is first called, under its
// name. Both ways round: code before the objects that use it, and after them.
TEST(GameFile_Load_EndToEnd, EntriesRunTheFixedUpWordsAndABadOneFailsAtItsFirstCall) {
    const std::string code =
        Entry("room_code", Say("room code") + Do("scr_add", {Num(1), Num(2)}) +
                               Do("instance_create", {Num(0), Num(0), Num(0)}) + Do("scr_add", {Num(20), Num(3)}) +
                               Say("before the bad one") + Do("scr_bad") + Say("after it")) +  // 0
        Entry("scr_add", Show(Sum(Var("self.$argument0"), Var("self.$argument1")))) +          // 1
        Entry("a_create", Set("self.$mark", Num(7)) + Show(Var("self.$mark"))) +               // 2
        Entry("scr_bad", Say("bad runs") + Do("room_previous")) +                              // 3
        Entry("never_run", Say("never"));                                                      // 4
    const std::string expected = "room code\n3\n7\n23\nbefore the bad one\n";
    for (uint64_t seed : {0, 1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string desc =
            "format 16\nname \"FirstRuns\"\nchecks off\nvariable instance mark\n"
            "script scr_add scr_add\nscript scr_bad scr_bad\ncode\n" +
            code +
            "end\nobjects\nobject obj_a\n  event create 0 code=2\nend\n"
            "rooms\nroom first creation=0\nend\nroom_order 0\n" +
            (seed == 0 ? "chunk_order table\n" : "chunk_order shuffle " + std::to_string(seed) + "\n");
        GameRun r = RunGameDesc(desc, {"-headless"});
        EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
        EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.err;
        EXPECT_NE(r.out.find("Malformed code in scr_bad: "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("bad runs"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("after it"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("never"), std::string::npos) << r.out;
    }
}

TEST(GameFile_Load_EndToEnd, FilesTheLoadersMustNotRefuse) {
    // Each game prints from its first room's creation code; the variation must load and run.
    struct Case {
        const char* what;
        std::string desc;
        std::string out;
    };
    const std::string roomCode = Entry("room_code", Say("room code"));  // 0
    const std::string rooms = "rooms\nroom first creation=0\nend\n";
    const Case cases[] = {
        {"a room order entry naming no room", "format 16\nchecks off\ncode\n" + roomCode + "end\n" + rooms + "room_order 0 7\n",
         "room code\n"},
        {"a window above 16384", "format 16\nwindow 20000 17000\ncode\n" + roomCode + "end\n" + rooms + "room_order 0\n",
         "room code\n"},
        // Sub-event 300 of the other events lies beyond the dispatch lists, but event_perform
        // reaches it.
        {"an event sub-event beyond the dispatch lists",
         "format 16\ncode\n" + roomCode + Entry("a_create", Do("event_perform", {Num(7), Num(300)})) +
             Entry("a_other_300", Say("other 300")) +
             "end\nobjects\nobject obj_a\n  event create 0 code=1\n  event other 300 code=2\nend\n"
             "rooms\nroom first creation=0\n  instance obj_a 0 0\nend\nroom_order 0\n",
         "other 300\nroom code\n"},
        // A collision handler for an object index the game does not have (yet: object_add
        // may make it).
        {"a collision with an object index beyond the objects",
         "format 16\nchecks off\ncode\n" + roomCode + Entry("a_collision", Say("collision")) +
             "end\nobjects\nobject obj_a\n  event collision 9 code=1\nend\n"
             "rooms\nroom first creation=0\n  instance obj_a 0 0\nend\nroom_order 0\n",
         "room code\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun r = RunGameDesc(c.desc, {"-headless"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
    }
}

TEST(GameFile_Load_EndToEnd, BadGameFilesFailWithOneLineAndExitCodeOne) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* message;  // part of the one-line message
    };
    const Case cases[] = {
        {"truncated file", [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); },
         "the container length"},
        {"cut inside a chunk head",
         [](std::vector<uint8_t>& b) {
             b.resize(b.size() + 4);
             Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
         },
         "a chunk head is cut off"},
        {"chunk size past the end",
         [](std::vector<uint8_t>& b) { Put32(b, FindChunk(b, "STRG") + 4, 0x7FFFFF00u); },
         "chunk STRG at offset"},
        {"unknown chunk tag",
         [](std::vector<uint8_t>& b) { std::memcpy(b.data() + FindChunk(b, "OPTN"), "ZZZZ", 4); },
         "chunk ZZZZ at offset"},
        {"bad string offset",
         [](std::vector<uint8_t>& b) { Put32(b, FindChunk(b, "STRG") + 12, 0x00FFFFF0u); },
         "string 0: offset 16777200"},
        {"string without terminator",
         [](std::vector<uint8_t>& b) {
             const size_t strg = FindChunk(b, "STRG");
             const uint32_t entry = Get32(b, strg + 12);
             Put32(b, entry, 1000000);
         },
         "string 0"},
        {"header text outside the file",
         [](std::vector<uint8_t>& b) { Put32(b, FindChunk(b, "GEN8") + 8 + 40, 0xFFFFFF00u); },
         "game name"},
        {"header cut short",
         [](std::vector<uint8_t>& b) {
             CGameBuilder alt = SmallGame();
             alt.writeHeader = false;
             alt.AddChunk("GEN8").U8(1).U8(14).Zeros(28);
             b = BuildBytes(alt);
         },
         "build identifier lies past the end of the chunk"},
        {"no general header", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + FindChunk(b, "GEN8"), "DAFL", 4); },
         "no general header"},
        {"text file",
         [](std::vector<uint8_t>& b) {
             const std::string text = "format 16\nname \"Not built\"\n";
             b.assign(text.begin(), text.end());
         },
         "not a game file: no FORM header"},
        {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, "not a game file: no FORM header"},
        {"tiny file with the tag", [](std::vector<uint8_t>& b) { b.assign({'F', 'O', 'R', 'M', 0}); }, "too small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder g;
        CGameBuilder b = SmallGame();
        std::vector<uint8_t> bytes = BuildBytes(b);
        c.spoil(bytes);
        g.Write(bytes);
        RunResult r = g.Run();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(CountOf(r.err, "\n"), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(g.RunnerLog().find("Entering main loop"), std::string::npos) << "the game must not start";
        EXPECT_TRUE(g.TempFolderGone());
    }
}

TEST(GameFile_Load_EndToEnd, UnknownChunkIsLoggedAndTheWalkGoesOn) {
    GameFolder g;
    CGameBuilder b = SmallGame();
    b.AddChunk("QQQQ").U32(7);
    b.AddChunk("DAFL");
    g.Write(b);
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 1);
    const std::string dlog = g.RunnerLog();
    EXPECT_NE(dlog.find("unknown Chunk QQQQ:4\n"), std::string::npos) << dlog;
    // The chunks after the unknown one were still walked, then start-up stopped.
    EXPECT_NE(dlog.find("Process Chunk: STRG"), std::string::npos);
    EXPECT_NE(dlog.find("Failed to load the game\n"), std::string::npos);
    EXPECT_EQ(dlog.find("Run_Start"), std::string::npos);
}

TEST(GameFile_Load_EndToEnd, MissingGameFileFails) {
    GameFolder g;
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Unable to find game!!: " + g.Game()), std::string::npos) << r.err;
}

// A named pipe or a folder given as the game file is refused at once with its reason; a read of
// the pipe would wait for a writer for ever.
TEST(GameFile_Load_EndToEnd, GameFileThatIsNoRegularFileFailsAtOnce) {
    for (const char* kind : {"pipe", "folder"}) {
        SCOPED_TRACE(kind);
        GameFolder g;
        if (std::string(kind) == "pipe")
            ASSERT_EQ(::mkfifo(g.Game().c_str(), 0600), 0);
        else
            ASSERT_TRUE(std::filesystem::create_directory(g.Game()));
        RunResult r = g.Run();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("Unable to find game!!: " + g.Game() + " (not a regular file)"), std::string::npos) << r.err;
    }
}

TEST(GameFile_Load_EndToEnd, GameWithObjectsAndRoomsStarts) {
    GameFolder g;
    std::vector<RoomDesc> rooms = {Room("rm_unused", 0), Room("rm_first", 3)};
    rooms[1].creationCode = 0;  // the headless run ends after it
    CGameBuilder b = GameWith({Obj("obj_base"), Obj("obj_child", 0)}, rooms, {1, 0}, ".code rm_first_code\n    exit.i\n");
    g.Write(b);
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string dlog = g.RunnerLog();
    // The two chunks in whichever order the file has them, then the preparation.
    const size_t objectChunk = dlog.find("Process Chunk: OBJT"), roomChunk = dlog.find("Process Chunk: ROOM");
    ASSERT_NE(objectChunk, std::string::npos) << dlog;
    ASSERT_NE(roomChunk, std::string::npos) << dlog;
    const char* expected[] = {"Object_Prepare() \n",     "Preparing 2 objects:\n",
                              "\tObjects 0: obj_base\n", "\tObjects 1: obj_child\n",
                              "StartGame()\n",           "Headless run: the first room creation code has run"};
    size_t at = std::max(objectChunk, roomChunk);
    for (const char* line : expected) {
        const size_t found = dlog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << dlog;
        at = found;
    }
}

TEST(GameFile_Load_EndToEnd, DamagedObjectAndRoomChunksFailCleanly) {
    struct Case {
        const char* name;
        CGameBuilder game;
        const char* mentions;
    };
    std::vector<Case> cases;
    cases.push_back({"parent cycle", GameWith({Obj("a", 1), Obj("b", 0)}, {Room("r", 0)}, {0}), "cycle"});
    {
        // A room whose instance list says it holds far more entries than the file has.
        CGameBuilder b;
        b.header.roomOrder = {0};
        CChunkBuilder& c = b.AddChunk("ROOM");
        c.U32(1).Ref("r0").Label("r0").Text("r").U32(0).I32(640).I32(480).I32(30).I32(0).I32(0).I32(1).I32(-1);
        c.U16(0).U16(1).U32(0).U32(0).Ref("inst").U32(0).Zeros(36).Label("inst").U32(0x10000000);
        cases.push_back({"instance list past the end", std::move(b), "ROOM"});
    }
    {
        // An object whose event list offset points outside the file.
        CGameBuilder b;
        b.header.roomOrder = {0};
        CChunkBuilder& c = b.AddChunk("OBJT");
        c.U32(1).Ref("o").Label("o").Text("o").I32(-1).I32(1).I32(0).I32(0).I32(0).I32(-1).I32(-1);
        c.Zeros(48).I32(12).U32(0x7FFFFFF0).Zeros(44);
        cases.push_back({"event list outside", std::move(b), "OBJT"});
    }
    for (Case& c : cases) {
        GameFolder g;
        g.Write(c.game);
        RunResult r = g.Run();
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    }
}
