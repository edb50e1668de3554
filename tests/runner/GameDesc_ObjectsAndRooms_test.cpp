// Objects and rooms written in the game description's text form.
#include "GameDesc.h"
#include "ObjectRoom_Fixture.h"

// One description goes through parsing, loading and a first tick. Objects take their index from
// their order in the text, so obj_base is 0 and obj_child is 1, while code=0 and code=1 select the
// entries that print "made" and "begin".
TEST_F(ObjectRoomTest, DescriptionBlocksBuildObjectsAndRooms) {
    const std::string desc = R"(
last_instance_id 300000
room_order 1 0
objects
object obj_base depth=5
  event create 0 code=0
object obj_child parent=obj_base solid
  event step begin code=1
  event collision obj_base code=1
end
rooms
room rm_other
room rm_first width=320 height=240 speed=60 caption="First" views
  instance obj_child 10 20
  instance obj_base 30 40 id=300500 xscale=2
  view x=5 w=100 h=50
end
)";
    std::string error;
    ASSERT_TRUE(GameDesc_Parse(desc, builder, &error)) << error;
    ASSERT_TRUE(Load(PrintCode("made", "made") + PrintCode("begin", "begin"), {1, 0}));
    ASSERT_EQ(g_ObjectCount, 2);
    EXPECT_EQ(Object_Lookup(1)->parent, 0);
    EXPECT_TRUE(Object_Lookup(1)->Solid());
    EXPECT_EQ(Object_Lookup(0)->depth, 5);
    // A collision event is stored under type 4 with the other object's index as its subtype, here
    // 0 for obj_base.
    EXPECT_NE(Object_Lookup(1)->GetOwnEvent(4, 0), nullptr);
    // rm_first is written second, so its index is 1; room_order 1 0 does not renumber the rooms.
    CRoom* first = Room_Get(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 320);
    EXPECT_EQ(first->speed, 60);
    EXPECT_STREQ(first->caption, "First");
    EXPECT_TRUE(first->viewsEnabled);
    EXPECT_FLOAT_EQ(first->views[0]->xview, 5);
    EXPECT_FLOAT_EQ(first->views[0]->wview, 100);
    ASSERT_EQ(first->storedInstances.size(), 2u);
    // Counting goes on from last_instance_id 300000, so the instance without an id gets 300001,
    // while id=300500 is kept as written.
    EXPECT_EQ(first->storedInstances[0].id, 300001);
    EXPECT_EQ(first->storedInstances[1].id, 300500);
    EXPECT_FLOAT_EQ(first->storedInstances[1].xscale, 2);
    StartGame();
    EXPECT_EQ(Out(), "made\nmade\n");  // the child inherits the create event
    Tick();
    // Only obj_child has a begin step event, hence one line. Its collision event uses the same
    // code, so a second "begin" would mean that the collision had run too.
    EXPECT_EQ(Out(), "begin\n");
}

TEST_F(ObjectRoomTest, DescriptionBlockErrorsNameTheLine) {
    struct Case {
        const char* desc;
        const char* reason;
    } cases[] = {
        {"objects\nobject a parent=nobody\nend\n", "unknown parent object nobody"},
        {"objects\nevent step 0\nend\n", "event outside an object"},
        {"objects\nobject a\n", "line 1: objects block without \"end\""},
        {"rooms\nroom r\ninstance ghost 1 2\nend\n", "line 3: unknown object ghost"},
        {"rooms\nroom r width=wide\nend\n", "line 2: width= needs a number"},
        {"rooms\nroom r\ntile 0 0 0 16 16 0 0 layer=9\nend\n", "line 3: the room has no tiles layer 9"},
        {"rooms\nroom r\nlayer 1 0 sideways\nend\n", "line 3: layer needs an id, a depth number and a kind"},
    };
    for (const Case& c : cases) {
        CGameBuilder b;
        std::string error;
        EXPECT_FALSE(GameDesc_Parse(c.desc, b, &error)) << c.desc;
        // The reason is matched as a part of the message. An unclosed block is reported at the
        // line that opened it, not where the text ran out.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(ObjectRoomTest, DescriptionRoomsHoldBackgroundSlotsTilesAndLayers) {
    const std::string desc = R"(
last_tile_id 20000000
room_order 0
objects
object obj_a
end
rooms
room rm_tiled
  background 2 x=8 y=-4 hspeed=1 no_vtiled foreground
  background 1 hidden
  tile 0 16 0 16 8 64 448 depth=100 xscale=-1 colour=0x80FF0000
  tile 0 0 0 16 16 0 0 id=20000500
  layer 3 2 instances
  layer 4 0 tiles
  layer 5 9 background background=1 colour=0xFF808080
  instance obj_a 1 2 layer=3
  tile 0 0 0 8 8 4 4 layer=4
end
)";
    std::string error;
    ASSERT_TRUE(GameDesc_Parse(desc, builder, &error)) << error;
    ASSERT_TRUE(Load(PrintCode("x", "x")));
    CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    // Slots fill in the order of the background lines: the first line takes slot 0 although it
    // shows background 2.
    const RoomBackground& b = *room->backgrounds[0];
    EXPECT_EQ(b.index, 2);
    EXPECT_FLOAT_EQ(b.x, 8);
    EXPECT_FLOAT_EQ(b.y, -4);
    EXPECT_FLOAT_EQ(b.hspeed, 1);
    EXPECT_EQ(b.htiled, 1);
    EXPECT_EQ(b.vtiled, 0);
    EXPECT_EQ(b.foreground, 1);
    EXPECT_EQ(b.visible, 1);
    EXPECT_EQ(room->backgrounds[1]->visible, 0);
    // Three tiles are written, but the one with layer=4 goes into that layer's items instead of
    // the room's own list.
    ASSERT_EQ(room->storedTiles.size(), 2u);
    const RoomTileEntry& t = room->storedTiles[0];
    EXPECT_EQ(t.id, 20000001);
    EXPECT_EQ(t.left, 16);
    EXPECT_EQ(t.height, 8);
    EXPECT_EQ(t.x, 64);
    EXPECT_EQ(t.depth, 100);
    EXPECT_FLOAT_EQ(t.xscale, -1);
    EXPECT_EQ(t.colour, 0x80FF0000u);
    EXPECT_EQ(room->storedTiles[1].id, 20000500);
    ASSERT_EQ(room->layerDescs.size(), 3u);
    // The depth number written for layer 3 is 2, yet the stored depth is 300, so the two must not
    // be compared directly.
    EXPECT_EQ(room->layerDescs[0].depth, 300);
    EXPECT_EQ(room->FindLayerOfInstance(room->storedInstances[0].id), 3);
    ASSERT_EQ(room->layerDescs[1].items.size(), 1u);
    // The tile with an explicit id still uses up a number: 20000001, then 20000500 in place of
    // 20000002, then 20000003.
    EXPECT_EQ(room->layerDescs[1].items[0].tiles[0].id, 20000003);
    // The blend keeps only the low three bytes of 0xFF808080, whereas a tile's colour above keeps
    // all four.
    EXPECT_EQ(room->layerDescs[2].items[0].background.blend, 0x808080);
}
