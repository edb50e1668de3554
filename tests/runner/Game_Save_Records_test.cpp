// The records of a game save in memory: what a save keeps exactly (live tile ids, the tile counter,
// whole-number views, colours as 32 bits, the virtual buttons), how the room table is written,
// and that a damaged record (an object that does not exist, an id seen twice or above the
// counter, a room that is not in the table, an impossible count) leaves the game untouched.
#include <cstring>

#include "data/Buffer.h"
#include "data/Value_Save.h"
#include "runner/Game_Save.h"
#include "runner/Input_VirtualButtons.h"
#include "runner/ObjectRoom_Fixture.h"

namespace {

// Every instance is placed at (10, 20); fields not set here keep the defaults of RoomInstanceDesc.
RoomInstanceDesc Inst(int32_t object, int32_t id) {
    RoomInstanceDesc d;
    d.object = object;
    d.id = id;
    d.x = 10;
    d.y = 20;
    return d;
}

// Starts each test in room 0 with two instances of object 0. Their ids, 100001 and 100002, double
// as search keys: the damage cases find the instance records by looking for these values in the
// saved bytes.
class GameSaveRecords : public ObjectRoomTest {
protected:
    void SetUp() override {
        ObjectRoomTest::SetUp();
        ObjectDesc a;
        a.name = "A";
        objects.push_back(a);
        RoomDesc r;
        r.name = "r";
        r.instances = {Inst(0, 100001), Inst(0, 100002)};
        rooms.push_back(r);
        RoomDesc s;
        s.name = "s";
        // Room 1 has no instances; it serves as a second slot in the room table and as a place to
        // go to.
        rooms.push_back(s);
        ASSERT_TRUE(Load(".code nothing\n    exit.i\n", {0, 1}));
        VirtualButtons_Create();
        StartGame();
        ASSERT_NE(Run_Room, nullptr);
    }
    void TearDown() override {
        // A queued load keeps its buffer in use, so it is cancelled before the buffers are freed.
        Game_CancelQueuedLoad();
        VirtualButtons_Free();
        Buffer_FreeAll();
        ObjectRoomTest::TearDown();
    }
    // A save of the game as it is now, in a new buffer (its id).
    int32_t SaveNow() {
        // Alignment 1 puts no padding between values, so the fixed distances used by the damage
        // cases hold.
        const int32_t id = Buffer_Create(1024, buffer_grow, 1);
        EXPECT_TRUE(Game_SaveBuffer(id));
        Buffer_Get(id)->Seek(0, 0);
        return id;
    }
    // Game_LoadBuffer only queues the load, and that must succeed even for a damaged save. The
    // load itself runs in Game_ProcessQueuedLoad, whose result is returned.
    bool LoadNow(int32_t id) {
        EXPECT_TRUE(Game_LoadBuffer(id));
        return Game_ProcessQueuedLoad();
    }
};

// The offset of the first s32 holding value at or after from.
int32_t Find(IBuffer* b, int32_t value, int32_t from = 0) {
    // Goes byte by byte because a packed s32 can start at any offset. The bound at + 4 <= m_Size
    // keeps the compare inside the data, and a buffer under 4 bytes gives -1.
    for (int32_t at = from; at + 4 <= b->m_Size; ++at)
        if (std::memcmp(b->m_pData + at, &value, 4) == 0) return at;
    return -1;
}

// Overwrites in place without moving the buffer's position or changing its size, so the records
// after it stay where they were.
void Poke(IBuffer* b, int32_t at, int32_t value) { std::memcpy(b->m_pData + at, &value, 4); }

}  // namespace

TEST_F(GameSaveRecords, TilesViewsColoursAndButtonsComeBackAsSaved) {
    // With no tiles left from the room, the two added below are numbers 0 and 1.
    Run_Room->FreeTiles();
    RoomTile first{};
    first.x = 16.5f;
    first.y = 32.0f;
    first.width = first.height = 16;
    first.depth = 1000.0f;
    first.yscale = 2.0f;
    first.blend = 0xFF0000;
    first.alpha = 0.5f;
    RoomTile second = first;
    second.x = 48.0f;
    second.left = 16;
    second.depth = -5.0f;
    second.yscale = 1.0f;
    second.visible = 0;
    const int32_t firstAt = Run_Room->AddTile(first);
    // The id is replaced after AddTile so that the test knows it in advance.
    Run_Room->tiles[firstAt].id = 10000005;
    const int32_t secondAt = Run_Room->AddTile(second);
    Run_Room->tiles[secondAt].id = 10000009;
    // Higher than both tile ids, so a counter rebuilt from the largest id (10000009) would not
    // pass for the saved one.
    g_LastTileId = 10000020;
    // The fractions show how views are cut to whole numbers: toward zero, so 10.7 gives 10 and
    // -3.9 gives -3, where rounding down would give -4.
    Run_Room->views[0]->xview = 10.7f;
    Run_Room->views[0]->yview = -3.9f;
    Run_Room->backgroundColour = -5;
    // The room owns its caption, so the old text is freed before the pointer is cleared. A null
    // caption must come back as null, not as an empty string.
    MEM_FREE(Run_Room->caption);
    Run_Room->caption = nullptr;
    VirtualButton* button = VirtualKey_Add();
    ASSERT_NE(button, nullptr);
    button->flags = kVirtualButtonActive;
    button->key = 65;
    const int32_t save = SaveNow();

    // What was saved is now changed, so that a load which restored nothing would fail the checks.
    // The view's y needs no change, as -3.9 already differs from the expected -3.
    Run_Room->FreeTiles();
    g_LastTileId = 5;
    Run_Room->views[0]->xview = 0.0f;
    Run_Room->backgroundColour = 0;
    VirtualKey_DeleteAll();
    Run_Room->DeleteInstance(Instance_Lookup(100002));

    ASSERT_TRUE(LoadNow(save));
    ASSERT_EQ(Run_Room->tileCount, 2);
    EXPECT_EQ(Run_Room->tiles[0].id, 10000005);
    EXPECT_EQ(Run_Room->tiles[1].id, 10000009);
    EXPECT_EQ(Run_Room->tiles[0].x, 16.5f);
    EXPECT_EQ(Run_Room->tiles[1].depth, -5.0f);
    EXPECT_EQ(Run_Room->tiles[0].blend, 0xFF0000);
    EXPECT_EQ(Run_Room->tiles[0].alpha, 0.5f);
    EXPECT_EQ(Run_Room->tiles[0].yscale, 2.0f);
    EXPECT_EQ(Run_Room->tiles[1].visible, 0);
    EXPECT_EQ(g_LastTileId, 10000020);
    EXPECT_EQ(Run_Room->views[0]->xview, 10.0f);
    EXPECT_EQ(Run_Room->views[0]->yview, -3.0f);
    EXPECT_EQ(Run_Room->backgroundColour, -5);
    EXPECT_EQ(Run_Room->caption, nullptr);
    int32_t count = 0;
    VirtualButton* table = VirtualButtons_Table(&count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0].key, 65);
    EXPECT_EQ(table[0].flags, kVirtualButtonActive);
    ASSERT_NE(Instance_Lookup(100002), nullptr);
    // Two, not three or four: the instances from before the load are replaced, not added to.
    EXPECT_EQ(Object_Lookup(0)->ownInstances.count, 2);
    // The buffer stays, no longer in use.
    ASSERT_NE(Buffer_Get(save), nullptr);
    EXPECT_EQ(Buffer_Get(save)->m_InUseCount, 0);
}

TEST_F(GameSaveRecords, OnlyTheCurrentRoomIsPresentWithoutPersistentRooms) {
    Room_Goto(1);
    // The room table is written alone into this buffer, so its slot count is the first value.
    Buffer_Standard b(64, buffer_grow, 1);
    ASSERT_TRUE(Game_WriteRooms(&b));
    b.Seek(0, 0);
    RValue v = RValue_MakeReal(0);
    // Each call moves on by one s32, so the calls below must follow the order of writing,
    // including those whose value is ignored.
    auto next = [&] {
        b.Read(buffer_s32, &v);
        return static_cast<int32_t>(v.val);
    };
    EXPECT_EQ(next(), 2);  // slots
    next();
    next();                // the two counters
    // An absent room takes up just this 0, which is why the next value read already belongs to
    // room 1.
    EXPECT_EQ(next(), 0);  // room 0 is gone
    EXPECT_EQ(next(), 1);  // room 1, the current one
}

TEST_F(GameSaveRecords, DamagedRecordsLeaveTheGameUntouched) {
    struct Case {
        const char* name;
        void (*spoil)(IBuffer* b, int32_t roomsAt);
    };
    // Offset 8 holds the current room's number: 1 exists in the game but is absent from this save,
    // and 40 lies beyond both slots. The object number is 8 bytes after an instance's id. The
    // instance count, 2, is searched for from 40 bytes before the first id.
    const Case cases[] = {
        {"object that does not exist", [](IBuffer* b, int32_t) { Poke(b, Find(b, 100001) + 8, 77); }},
        {"id seen twice", [](IBuffer* b, int32_t) { Poke(b, Find(b, 100002), 100001); }},
        {"id above the counter", [](IBuffer* b, int32_t) { Poke(b, Find(b, 100002), 900000); }},
        {"room not in the table", [](IBuffer* b, int32_t) { Poke(b, 8, 1); }},
        {"room outside the table", [](IBuffer* b, int32_t) { Poke(b, 8, 40); }},
        {"negative slot count", [](IBuffer* b, int32_t at) { Poke(b, at, -1); }},
        {"slot count past the end", [](IBuffer* b, int32_t at) { Poke(b, at, 1 << 28); }},
        {"negative instance count",
         [](IBuffer* b, int32_t) { Poke(b, Find(b, 2, Find(b, 100001) - 40) , -2); }},
    };
    // Writes the parts that come before the room table in a save, so the position reached is the
    // table's offset. These calls must stay in step with the order in which a save is written.
    Buffer_Standard head(64, buffer_grow, 1);
    Game_WriteRunState(&head);
    Variable_SaveGlobals(&head);
    const int32_t roomsAt = head.m_Position;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The save holds 11 and the live game 12, so a failed load that had already applied the
        // saved score would show.
        g_RunnerGameState.score = 11;
        const int32_t save = SaveNow();
        c.spoil(Buffer_Get(save), roomsAt);
        g_RunnerGameState.score = 12;
        CRoom* before = Run_Room;
        // Emptied for each case, so that the message found below comes from this load.
        log.text.clear();
        EXPECT_FALSE(LoadNow(save));
        EXPECT_EQ(Run_Room, before);
        EXPECT_EQ(g_RunnerGameState.score, 12);
        EXPECT_EQ(Run_Room->active.count, 2);
        EXPECT_NE(Instance_Lookup(100001), nullptr);
        EXPECT_NE(log.text.find("Game load failed: buffer " + std::to_string(save)), std::string::npos) << log.text;
        Buffer_Delete(save);
    }
}

TEST_F(GameSaveRecords, OneLoadAtATimeAndItsBufferIsInUse) {
    const int32_t save = SaveNow();
    EXPECT_TRUE(Game_LoadBuffer(save));
    EXPECT_EQ(Buffer_Get(save)->m_InUseCount, 1);
    // Refused because one is already queued, even though it names the same buffer.
    EXPECT_FALSE(Game_LoadBuffer(save));
    EXPECT_NE(log.text.find("WARNING: Load game being ignored due to load game already queued"), std::string::npos);
    EXPECT_TRUE(Game_ProcessQueuedLoad());
    // The first call used up the queued load, so there is nothing left to process.
    EXPECT_FALSE(Game_ProcessQueuedLoad());
    EXPECT_EQ(Buffer_Get(save)->m_InUseCount, 0);
    EXPECT_FALSE(Game_LoadBuffer(99));
    EXPECT_NE(log.text.find("WARNING: No buffer available for 99"), std::string::npos);
    EXPECT_FALSE(Game_SaveBuffer(99));
    // A fixed buffer too small for the save: false, its position back where it was.
    const int32_t small = Buffer_Create(64, buffer_fixed, 1);
    // A position other than 0 tells putting it back apart from a plain rewind.
    Buffer_Get(small)->Seek(0, 8);
    EXPECT_FALSE(Game_SaveBuffer(small));
    EXPECT_EQ(Buffer_Get(small)->m_Position, 8);
}
