// Game files whose chunks come in the order of a real game file (objects and rooms before the
// code and function chunks) and in shuffled orders a game file may have: every call made by an
// object event, an instance or room creation code or a script binds to the function it names.
// Also the files the loaders must not refuse: a room order entry naming no room, a large
// window, event sub-events beyond the dispatch lists.
#include <gtest/gtest.h>

#include "E2E_Support.h"

#include <algorithm>
#include <cstring>
#include <set>

using namespace e2e;
using runner_test::GameRun;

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
    GameDesc_AddObjectDirectives();
    if (!GameDesc_Parse(description, b, &error)) ADD_FAILURE() << error;
    return ChunkTags(runner_test::BuildBytes(b));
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

}  // namespace

TEST(GameBuilder, WritesTheTableOrderOrAShuffledPermittedOne) {
    CGameBuilder b;
    // Added out of the table's order, with a tag the table does not hold after ROOM.
    for (const char* tag : {"FUNC", "CODE", "TXTR", "ROOM", "ZZZZ", "TPAG", "OBJT", "SCPT", "SOND", "EXTN", "VARI"})
        b.AddChunk(tag).U32(0);
    EXPECT_EQ(ChunkTags(runner_test::BuildBytes(b)),
              (std::vector<std::string>{"GEN8", "OPTN", "EXTN", "SOND", "SCPT", "OBJT", "ROOM", "ZZZZ", "TPAG", "TXTR",
                                        "CODE", "FUNC", "VARI", "STRG"}));
    const std::vector<std::string> table = ChunkTags(runner_test::BuildBytes(b));
    std::set<std::vector<std::string>> seen;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        b.shuffleSeed = seed;
        const std::vector<std::string> tags = ChunkTags(runner_test::BuildBytes(b));
        EXPECT_TRUE(std::is_permutation(tags.begin(), tags.end(), table.begin(), table.end()));
        for (size_t i = 0; i < tags.size(); ++i)
            for (size_t j = i + 1; j < tags.size(); ++j)
                EXPECT_FALSE(ChunkOrder_MustPrecede(tags[j], tags[i])) << tags[j] << " after " << tags[i];
        seen.insert(tags);
    }
    EXPECT_GT(seen.size(), 6u) << "the seeds draw different orders";
}

TEST(E2E_ChunkOrder, CallsBindInTheTableOrderAndInShuffledOrders) {
    const std::string expected =
        "a create\nscript greets a\ninstance creation code\n42\na game start\nroom creation code\n"
        "script greets the room\n";
    for (int format : {14, 16}) {
        bool codeBeforeObjects = false, objectsBeforeCode = false;
        for (uint64_t seed : {0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE("format " + std::to_string(format) + ", seed " + std::to_string(seed));
            const std::string desc =
                CallingGame(format) + (seed == 0 ? "" : "chunk_order shuffle " + std::to_string(seed) + "\n");
            const std::vector<std::string> tags = DescChunkTags(desc);
            if (seed == 0) {
                EXPECT_LT(PositionOf(tags, "ROOM"), PositionOf(tags, "CODE"));
                EXPECT_LT(PositionOf(tags, "OBJT"), PositionOf(tags, "FUNC"));
            }
            (PositionOf(tags, "CODE") < PositionOf(tags, "OBJT") ? codeBeforeObjects : objectsBeforeCode) = true;
            // Headless: the run ends after the first room's creation code at the latest, and
            // the objects print nothing later.
            GameRun r = runner_test::RunGameDesc(desc, {"-headless"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, expected) << r.err;
        }
        EXPECT_TRUE(codeBeforeObjects && objectsBeforeCode) << "both ways round among the orders tried";
    }
}

TEST(E2E_ChunkOrder, FilesTheLoadersMustNotRefuse) {
    // Each game prints from its first room's creation code; the variation must load and run.
    struct Case {
        const char* what;
        std::string desc;
        std::string out;
    };
    const std::string roomCode = Entry("room_code", Say("room code"));  // 0
    const std::string rooms = "rooms\nroom first creation=0\nend\n";
    const Case cases[] = {
        {"a room order entry naming no room", "format 16\ncode\n" + roomCode + "end\n" + rooms + "room_order 0 7\n",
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
         "format 16\ncode\n" + roomCode + Entry("a_collision", Say("collision")) +
             "end\nobjects\nobject obj_a\n  event collision 9 code=1\nend\n"
             "rooms\nroom first creation=0\n  instance obj_a 0 0\nend\nroom_order 0\n",
         "room code\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun r = runner_test::RunGameDesc(c.desc, {"-headless"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
    }
}
