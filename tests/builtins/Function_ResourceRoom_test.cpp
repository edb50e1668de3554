// The room built-ins of the resource family on room records made in the process: what each
// edit stores, the stored instances and tiles with their ids and blends, and the edits that
// change nothing.
#include <gtest/gtest.h>

#include "runner/Instance_List.h"
#include "runner/Room.h"
#include "runner/Room_List.h"
#include "support/BuiltinCall.h"
#include "support/FamilyRegistration.h"
#include "vm/Code_Constant.h"

using builtin_test::ArgValues;
using builtin_test::CallBuiltin;
using builtin_test::I32;
using builtin_test::Result;

namespace {

// Gives each test a fresh room list holding one script-made room, whose index is in `room`, and a
// background list with a single entry. Tests use index 99 as the room that does not exist.
class ResourceRoomTest : public ::testing::Test {
protected:
    // Runs once before the first test, because SetUp already needs room_add to be registered.
    static void SetUpTestSuite() { runner_test::RegisterAllFamilies(); }
    void SetUp() override {
        Room_Init();
        // The asset lists are global, so the real background entry is kept here and put back in
        // TearDown.
        savedBackgrounds = g_AssetLists[ASSET_LOOKUP_BACKGROUND];
        // Background 0 exists, no other.
        g_AssetLists[ASSET_LOOKUP_BACKGROUND] = {[] { return 1; }, [](int32_t i) { return i == 0; },
                                                 [](int32_t) { return "bg"; }};
        // Room_Init has to come first, since this adds to the list it prepares. Built-ins answer
        // with a real, hence the cast to an index.
        room = static_cast<int32_t>(Call("room_add", {}).Real());
    }
    void TearDown() override {
        g_AssetLists[ASSET_LOOKUP_BACKGROUND] = savedBackgrounds;
        Room_FreeAll();
    }
    // The named ArgValues keeps the arguments alive until the built-in has returned.
    Result Call(const char* name, std::initializer_list<builtin_test::Arg> args) {
        ArgValues values(args);
        return CallBuiltin(name, values.values);
    }
    CRoom* Room() { return Room_Get(room); }

    AssetList savedBackgrounds{};
    int32_t room = -1;
};

TEST_F(ResourceRoomTest, StoredTilesTakeNewIdsAndTheirBlends) {
    struct Case {
        const char* name;
        double alpha;
        uint32_t colour;
    };
    // Alpha is clamped to 0..1, scaled by 255 with the fraction dropped, and put in the top byte
    // over white. So 0.5 gives 127.5, stored as 0x7F, while 2.0 ends as 0xFF and -1.0 as 0x00.
    const Case cases[] = {{"opaque", 1.0, 0xFFFFFFFFu}, {"above one", 2.0, 0xFFFFFFFFu},
                          {"half", 0.5, 0x7FFFFFFFu},    {"below zero", -1.0, 0x00FFFFFFu}};
    for (const Case& c : cases) {
        // Read again on each pass, because every stored tile moves the counter on by one.
        // Comparing with it avoids relying on an absolute id, which earlier tests may have
        // changed.
        const int32_t before = g_LastTileId;
        // The arguments after the room are background, left, top, width, height, x, y, depth,
        // xscale, yscale and alpha.
        Result r = Call("room_tile_add_ext",
                        {double(room), 0.0, 1.0, 2.0, 16.0, 8.0, 10.0, 20.0, 100.0, 2.0, -1.0, c.alpha});
        EXPECT_EQ(r.Real(), before + 1) << c.name;
        ASSERT_FALSE(Room()->storedTiles.empty()) << c.name;
        const RoomTileEntry& t = Room()->storedTiles.back();
        EXPECT_EQ(t.colour, c.colour) << c.name;
        EXPECT_EQ(t.id, before + 1) << c.name;
        EXPECT_EQ(t.xscale, 2.0f) << c.name;
        EXPECT_EQ(t.yscale, -1.0f) << c.name;
    }
    // The short form takes no scale or alpha and must store the neutral values: scale 1 by 1 and
    // opaque white.
    Result plain = Call("room_tile_add", {double(room), 0.0, 1.0, 2.0, 16.0, 8.0, 10.0, 20.0, 100.0});
    const RoomTileEntry& t = Room()->storedTiles.back();
    EXPECT_EQ(plain.Real(), t.id);
    EXPECT_EQ(t.colour, 0xFFFFFFFFu);
    EXPECT_EQ(t.xscale, 1.0f);
    EXPECT_EQ(t.yscale, 1.0f);
    EXPECT_EQ(t.left, 1);
    EXPECT_EQ(t.top, 2);
    EXPECT_EQ(t.width, 16);
    EXPECT_EQ(t.height, 8);
    EXPECT_EQ(t.x, 10);
    EXPECT_EQ(t.y, 20);
    EXPECT_EQ(t.depth, 100);
    // Four tiles from the table of cases plus the plain one.
    EXPECT_EQ(Room()->storedTiles.size(), 5u);

    // A missing background is reported; a missing room answers -1 quietly.
    Result noBackground = Call("room_tile_add", {double(room), 3.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(noBackground.Real(), -1);
    EXPECT_TRUE(noBackground.Reported("Background does not exist.")) << noBackground.error;
    // Background 0 exists, so the missing room is the only reason for the -1 here.
    Result noRoom = Call("room_tile_add_ext", {99.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(noRoom.Real(), -1);
    EXPECT_TRUE(noRoom.error.empty()) << noRoom.error;
    // Neither refused call may leave an entry behind, so the count is still five.
    EXPECT_EQ(Room()->storedTiles.size(), 5u);

    Call("room_tile_clear", {double(room)});
    EXPECT_TRUE(Room()->storedTiles.empty());
}

TEST_F(ResourceRoomTest, StoredInstancesAreAddedAndCleared) {
    const int32_t before = g_LastInstanceId;
    // Positions are cut toward zero, not floored: 12.7 is stored as 12 and -3.5 as -3, where
    // flooring would give -4. The object index is stored as given; the test makes no object 4.
    Result id = Call("room_instance_add", {double(room), 12.7, -3.5, 4.0});
    EXPECT_EQ(id.Real(), before + 1);
    ASSERT_EQ(Room()->storedInstances.size(), 1u);
    const RoomInstanceEntry& e = Room()->storedInstances[0];
    EXPECT_EQ(e.x, 12);
    EXPECT_EQ(e.y, -3);
    EXPECT_EQ(e.objectIndex, 4);
    EXPECT_EQ(e.id, before + 1);
    Call("room_instance_add", {double(room), 0.0, 0.0, 4.0});
    // The add to a missing room answers -1 and stores nothing, so the count below is two and not
    // three.
    EXPECT_EQ(Call("room_instance_add", {99.0, 0.0, 0.0, 4.0}).Real(), -1);
    EXPECT_EQ(Room()->storedInstances.size(), 2u);
    Call("room_instance_clear", {double(room)});
    EXPECT_TRUE(Room()->storedInstances.empty());
    // Clearing empties the list but leaves this flag set, so the flag must not be read as "the
    // list has entries".
    EXPECT_TRUE(Room()->hasStoredInstances);
}

TEST_F(ResourceRoomTest, SettingsBackgroundsAndViews) {
    // A room made by script is named after its own index.
    EXPECT_EQ(Call("room_get_name", {double(room)}).Text(), "__newroom" + std::to_string(room));
    EXPECT_EQ(Call("room_exists", {double(room)}).Real(), 1);
    Call("room_set_width", {double(room), 800.0});
    Call("room_set_height", {double(room), 600.0});
    Call("room_set_caption", {double(room), "Level two"});
    // The text given as code is kept unchanged in creationCodeName; the test does not run it.
    Call("room_set_code", {double(room), "x = 1"});
    Call("room_set_persistent", {double(room), 1.0});
    Call("room_set_background_colour", {double(room), double(0xFF8040), 0.0});
    Call("room_set_view_enabled", {double(room), 1.0});
    // The pointer is fetched once and used to the end of the test, since the later setters edit
    // this same record in place.
    CRoom* r = Room();
    EXPECT_EQ(r->width, 800);
    EXPECT_EQ(r->height, 600);
    EXPECT_STREQ(r->caption, "Level two");
    EXPECT_STREQ(r->creationCodeName, "x = 1");
    EXPECT_EQ(r->persistent, 1);
    EXPECT_EQ(r->backgroundColour, 0xFF8040);
    EXPECT_EQ(r->showColour, 0);
    EXPECT_EQ(r->viewsEnabled, 1);

    // After the slot come visible, foreground, background index, x, y, htiled, vtiled, hspeed,
    // vspeed and alpha. No argument carries a scale, so xscale is expected to stay at 1.
    Call("room_set_background", {double(room), 2.0, 1.0, 1.0, 0.0, 5.5, 6.0, 0.0, 1.0, 2.0, -1.0, 0.25});
    const RoomBackground& b = *r->backgrounds[2];
    EXPECT_EQ(b.visible, 1);
    EXPECT_EQ(b.foreground, 1);
    EXPECT_EQ(b.index, 0);
    EXPECT_EQ(b.x, 5.5f);
    EXPECT_EQ(b.y, 6.0f);
    EXPECT_EQ(b.htiled, 0);
    EXPECT_EQ(b.vtiled, 1);
    EXPECT_EQ(b.hspeed, 2.0f);
    EXPECT_EQ(b.vspeed, -1.0f);
    EXPECT_EQ(b.alpha, 0.25f);
    EXPECT_EQ(b.xscale, 1.0f);

    // After the slot and visible come the view rectangle, the port rectangle, the borders, the
    // speeds and the object to follow. The view position keeps its fraction, as 10.5 shows.
    Call("room_set_view",
         {double(room), 1.0, 1.0, 10.5, 20.0, 320.0, 240.0, 0.0, 0.0, 640.0, 480.0, 16.0, 8.0, 4.0, 2.0, 3.0});
    const RoomView& v = *r->views[1];
    EXPECT_EQ(v.visible, 1);
    EXPECT_EQ(v.xview, 10.5f);
    EXPECT_EQ(v.wview, 320.0f);
    EXPECT_EQ(v.wport, 640);
    EXPECT_EQ(v.hborder, 16);
    EXPECT_EQ(v.vborder, 8);
    EXPECT_EQ(v.hspeed, 4);
    EXPECT_EQ(v.vspeed, 2);
    EXPECT_EQ(v.object, 3);

    // Slots outside 0..7 and missing rooms change nothing.
    const RoomView before = *r->views[7];
    // Slots 8 and -1 sit right beside the valid range. An index clamped or wrapped into it would
    // land in slot 7 or 0, which are the two checked below.
    Call("room_set_view", {double(room), 8.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    Call("room_set_view", {double(room), -1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    Call("room_set_background", {double(room), 8.0, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(r->views[7]->xview, before.xview);
    EXPECT_EQ(r->views[0]->visible, 0);
    Call("room_set_width", {99.0, 1.0});
    Call("room_set_caption", {99.0, "none"});
    // The setters called on room 99 must not have created it.
    EXPECT_EQ(Call("room_exists", {99.0}).Real(), 0);
    EXPECT_EQ(Call("room_get_name", {99.0}).Text(), "<undefined>");
}

TEST_F(ResourceRoomTest, CopiesOfRooms) {
    Call("room_set_width", {double(room), 321.0});
    Call("room_instance_add", {double(room), 1.0, 2.0, 0.0});
    const int32_t copy = static_cast<int32_t>(Call("room_duplicate", {double(room)}).Real());
    // Stops the test here on a failed copy, because Room_Get(copy) is dereferenced next.
    ASSERT_GE(copy, 0);
    EXPECT_NE(copy, room);
    EXPECT_EQ(Room_Get(copy)->width, 321);
    // The stored instances come along with the settings, not just the size.
    EXPECT_EQ(Room_Get(copy)->storedInstances.size(), 1u);
    EXPECT_EQ(Call("room_duplicate", {99.0}).Real(), -1);

    const int32_t other = static_cast<int32_t>(Call("room_add", {}).Real());
    Result assigned = Call("room_assign", {double(other), double(room)});
    EXPECT_TRUE(assigned.error.empty()) << assigned.error;
    EXPECT_EQ(Room_Get(other)->width, 321);
    // Assigning copies the contents, such as the width, but the target keeps the name it got from
    // its own index.
    EXPECT_EQ(Call("room_get_name", {double(other)}).Text(), "__newroom" + std::to_string(other));
    // A missing target and a missing source are reported with the same message, so both sides are
    // tried.
    EXPECT_TRUE(Call("room_assign", {99.0, double(room)}).Reported("Error assigning a room."));
    EXPECT_TRUE(Call("room_assign", {double(room), 99.0}).Reported("Error assigning a room."));
}

}  // namespace
