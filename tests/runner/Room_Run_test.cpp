// Room and game start and end: the order of create events, creation codes, game start, room
// start, room end and game end, across room changes, persistent rooms and instances, and
// restarts.
#include "ObjectRoom_Fixture.h"

namespace {

ObjectDesc Object(const std::string& name, std::vector<ObjectEventDesc> events, bool persistent = false) {
    ObjectDesc o;
    o.name = name;
    o.events = std::move(events);
    o.persistent = persistent;
    return o;
}

RoomInstanceDesc Inst(int32_t object, int32_t id, int32_t creationCode = -1) {
    RoomInstanceDesc d;
    d.object = object;
    d.id = id;
    d.x = 10;
    d.y = 10;
    d.creationCode = creationCode;
    return d;
}

RoomDesc Room(const std::string& name, std::vector<RoomInstanceDesc> instances, int32_t creationCode = -1,
              bool persistent = false) {
    RoomDesc r;
    r.name = name;
    r.instances = std::move(instances);
    r.creationCode = creationCode;
    r.persistent = persistent;
    return r;
}

// A ".code" block that calls a built-in with one integer argument.
std::string CallCode(const std::string& name, const std::string& fn, int32_t arg) {
    return ".code " + name + "\n    push.i " + std::to_string(arg) + "\n    conv.i.v\n    call.i " + fn +
           " 1\n    popz.v\n    exit.i\n";
}

std::string Call0(const std::string& name, const std::string& fn) {
    return ".code " + name + "\n    call.i " + fn + " 0\n    popz.v\n    exit.i\n";
}

// Each event of an object prints its name and the instance.
const char* const kEvents[] = {"create", "game_start", "room_start", "room_end", "game_end", "destroy", "inst_code",
                               "room_code", "room2_code"};

std::string PrintingCode() {
    std::string code;
    for (const char* e : kEvents) code += PrintCode(e, e);
    return code;
}

std::vector<ObjectEventDesc> AllEvents() {
    return {{0, 0, 0}, {7, 2, 1}, {7, 4, 2}, {7, 5, 3}, {7, 3, 4}, {1, 0, 5}};
}

}  // namespace

TEST_F(ObjectRoomTest, FirstRoomStartsInTheGivenOrder) {
    objects.push_back(Object("o", AllEvents()));
    rooms.push_back(Room("r0", {Inst(0, 100001, 6), Inst(0, 100002)}, 7));
    ASSERT_TRUE(Load(PrintingCode()));
    StartGame();
    // Create and creation code instance by instance, then game start, the room's code, room start.
    EXPECT_EQ(Out(),
              "create\ninst_code\ncreate\ngame_start\ngame_start\nroom_code\nroom_start\nroom_start\n");
    EXPECT_EQ(g_RunnerGameState.currentRoom, 0);
    EXPECT_EQ(Run_Room->active.count, 2);
    EXPECT_TRUE(Instance_Lookup(100001)->created);
}

TEST_F(ObjectRoomTest, RoomGotoEndsTheRoomAndStartsTheNext) {
    const std::string code = PrintingCode() + CallCode("goto1", "room_goto", 1);
    auto events = AllEvents();
    events.push_back({3, 0, 9});  // step: go to room 1
    objects.push_back(Object("o", events));
    objects.push_back(Object("p", {{0, 0, 0}, {7, 4, 2}, {7, 5, 3}, {7, 3, 4}}));
    rooms.push_back(Room("r0", {Inst(0, 100001)}));
    rooms.push_back(Room("r1", {Inst(1, 100005)}, 8));
    ASSERT_TRUE(Load(code, {0, 1}));
    StartGame();
    Out();
    Tick();
    // The room end event runs although a room change is pending; the instance of r0 is gone
    // without its destroy event.
    EXPECT_EQ(Out(), "room_end\ncreate\nroom2_code\nroom_start\n");
    EXPECT_EQ(g_RunnerGameState.currentRoom, 1);
    EXPECT_EQ(Instance_Lookup(100001), nullptr);
    ASSERT_NE(Instance_Lookup(100005), nullptr);
    // game_end at the next step: room end and game end.
    RoomChangeCode = kRoomChangeEnd;
    Game_End();
    EXPECT_EQ(Out(), "room_end\ngame_end\n");
    EXPECT_EQ(Run_Room, nullptr);
}

TEST_F(ObjectRoomTest, RoomGotoInACreateEventChangesRoomWithinStartGame) {
    const std::string code = CallCode("goto1", "room_goto", 1) + PrintCode("start1", "room 1 starts");
    objects.push_back(Object("o", {{0, 0, 0}}));
    objects.push_back(Object("q", {{7, 4, 1}}));
    rooms.push_back(Room("r0", {Inst(0, 100001)}));
    rooms.push_back(Room("r1", {Inst(1, 100002)}));
    ASSERT_TRUE(Load(code, {0, 1}));
    StartGame();
    EXPECT_EQ(Out(), "room 1 starts\n");
    EXPECT_EQ(g_RunnerGameState.currentRoom, 1);
    EXPECT_EQ(RoomChangeCode, kRoomChangeNone);
}

TEST_F(ObjectRoomTest, PersistentInstanceMovesWithoutCreateEvent) {
    const std::string code = PrintingCode() + CallCode("goto1", "room_goto", 1) + CallCode("goto0", "room_goto", 0);
    objects.push_back(Object("keeper", {{0, 0, 0}, {7, 4, 2}}, true));
    objects.push_back(Object("mover", {{3, 0, 9}}));
    objects.push_back(Object("back", {{3, 0, 10}}));
    rooms.push_back(Room("r0", {Inst(0, 100001), Inst(1, 100002)}));
    rooms.push_back(Room("r1", {Inst(2, 100003)}));
    ASSERT_TRUE(Load(code, {0, 1}));
    StartGame();
    EXPECT_EQ(Out(), "create\nroom_start\n");
    Tick();
    // In room 1: no create event, but its room start event.
    EXPECT_EQ(Out(), "room_start\n");
    EXPECT_EQ(g_RunnerGameState.currentRoom, 1);
    CInstance* keeper = Instance_Lookup(100001);
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(Run_Room->active.count, 2);
    Tick();
    // Back in room 0 (not persistent): built afresh, its stored keeper instance is the one
    // carried over: no second create, no duplicate id.
    EXPECT_EQ(Out(), "room_start\n");
    EXPECT_EQ(g_RunnerGameState.currentRoom, 0);
    EXPECT_EQ(Command_InstanceNumber(0), 1);
    EXPECT_EQ(Instance_HashCount(), Run_Room->active.count);
}

TEST_F(ObjectRoomTest, PersistentRoomKeepsItsInstancesAndRunsNoCreationCodeAgain) {
    const std::string code = PrintingCode() + CallCode("goto1", "room_goto", 1) + CallCode("goto0", "room_goto", 0) +
                             ".code counter\n    push.i 7\n    conv.i.v\n    push.i 0\n    conv.i.v\n    call.i "
                             "alarm_set 2\n    popz.v\n    exit.i\n";
    objects.push_back(Object("o", {{0, 0, 0}, {7, 4, 2}, {3, 2, 11}}));
    objects.push_back(Object("mover", {{3, 0, 9}}));
    objects.push_back(Object("back", {{3, 0, 10}}));
    rooms.push_back(Room("r0", {Inst(0, 100001), Inst(1, 100002)}, 7, true));
    rooms.push_back(Room("r1", {Inst(2, 100003)}));
    ASSERT_TRUE(Load(code, {0, 1}));
    StartGame();
    EXPECT_EQ(Out(), "create\nroom_code\nroom_start\n");
    Tick();  // to room 1 (the end-step event has set the alarm of the instance in room 0)
    EXPECT_EQ(Instance_Lookup(100001), nullptr);  // out of the id table while away
    Tick();  // back to room 0
    EXPECT_EQ(Out(), "room_start\n");
    CInstance* i = Instance_Lookup(100001);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(Command_InstanceNumber(0), 1);
    EXPECT_EQ(Command_InstanceNumber(1), 1);
    // The same instance, with the state it had.
    EXPECT_EQ(i->GetAlarm(0), -1);  // end step never ran in the step that left the room
}

TEST_F(ObjectRoomTest, GameRestartStartsAgainFromTheFirstRoom) {
    const std::string code = PrintingCode() + Call0("restart", "game_restart");
    auto events = AllEvents();
    events.push_back({3, 0, 9});
    objects.push_back(Object("o", events));
    rooms.push_back(Room("r0", {Inst(0, 100001)}));
    ASSERT_TRUE(Load(code));
    StartGame();
    EXPECT_EQ(Out(), "create\ngame_start\nroom_start\n");
    Tick();
    EXPECT_EQ(Out(), "room_end\ngame_end\ncreate\ngame_start\nroom_start\n");
    EXPECT_EQ(Instance_HashCount(), 1);
}

TEST_F(ObjectRoomTest, GameEndRunsTheEndEventsOnce) {
    const std::string code = PrintingCode() + Call0("end", "game_end");
    auto events = AllEvents();
    events.push_back({3, 0, 9});
    objects.push_back(Object("o", events));
    rooms.push_back(Room("r0", {Inst(0, 100001)}));
    ASSERT_TRUE(Load(code));
    StartGame();
    Out();
    Tick();
    EXPECT_TRUE(ended);
    EXPECT_EQ(Out(), "room_end\ngame_end\n");
    EXPECT_EQ(Run_Room, nullptr);
}

TEST_F(ObjectRoomTest, DestroyedInstanceRunsDestroyOnceAndIsRemovedAfterTheStep) {
    const std::string code = PrintingCode() + Call0("die", "instance_destroy") + Call0("die2", "instance_destroy");
    objects.push_back(Object("o", {{1, 0, 5}, {3, 0, 9}, {3, 2, 10}}));
    rooms.push_back(Room("r0", {Inst(0, 100001)}));
    ASSERT_TRUE(Load(code));
    StartGame();
    Tick();
    EXPECT_EQ(Out(), "destroy\n");
    EXPECT_EQ(Instance_Lookup(100001), nullptr);
    EXPECT_EQ(Run_Room->active.count, 0);
}

TEST_F(ObjectRoomTest, RoomAssignCopiesTheTemplateWithoutLiveInstances) {
    const std::string code = PrintCode("made", "created");
    objects.push_back(Object("o", {{0, 0, 0}}));
    rooms.push_back(Room("r0", {}));
    rooms.push_back(Room("r1", {Inst(0, 100007)}));
    ASSERT_TRUE(Load(code, {0, 1}));
    StartGame();
    ASSERT_TRUE(Room_Assign(0, 1));
    // Nothing lives in the template: no instance, no event, no id taken.
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Instance_Lookup(100007), nullptr);
    EXPECT_EQ(Room_Get(0)->active.count, 0);
    EXPECT_STREQ(Room_GetName(0), "r0");
    // The room's instances are made when it starts, once.
    Room_Goto(0);
    EXPECT_EQ(Out(), "created\n");
    EXPECT_EQ(Instance_HashCount(), 1);
    // Editing the copy's stored table leaves the source's alone.
    Room_Get(0)->AddStoredInstance(1, 2, 0);
    EXPECT_EQ(Room_Get(0)->storedInstances.size(), 2u);
    EXPECT_EQ(Room_Get(1)->storedInstances.size(), 1u);
    EXPECT_FALSE(Room_Assign(0, 5));
}

TEST_F(ObjectRoomTest, RoomListLookupsAndOrder) {
    rooms.push_back(Room("a", {}));
    rooms.push_back(Room("b", {}));
    rooms.push_back(RoomDesc());
    rooms.back().present = false;
    rooms.push_back(Room("a", {}));
    ASSERT_TRUE(Load(PrintCode("x", "x"), {3, 1, 0}));
    EXPECT_EQ(Room_Count(), 4);
    EXPECT_STREQ(Room_GetName(-1), "<undefined>");
    EXPECT_STREQ(Room_GetName(2), "<undefined>");
    EXPECT_STREQ(Room_GetName(4), "<undefined>");
    EXPECT_EQ(Room_Find("a"), 0);
    EXPECT_EQ(Room_Find("A"), -1);
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 0);
    EXPECT_EQ(Room_Previous(1), 3);
    EXPECT_EQ(Room_Next(1), 0);
    EXPECT_EQ(Room_Duplicate(2), -1);
    EXPECT_EQ(Room_Add(), 4);
    EXPECT_STREQ(Room_GetName(4), "__newroom4");
    EXPECT_EQ(Room_Duplicate(1), 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
}

TEST_F(ObjectRoomTest, RoomOrderEntriesNamingNoRoomLoad) {
    // The order is kept as written: the room commands check the rooms they go to.
    rooms.push_back(Room("only", {}));
    ASSERT_TRUE(Load(PrintCode("x", "x"), {3, 0, -1})) << GameFile_LastError();
    EXPECT_EQ(Room_First(), 3);
    EXPECT_FALSE(Room_Exists(3));
    EXPECT_EQ(Room_Next(3), 0);
    EXPECT_EQ(Room_Last(), -1);
}

TEST_F(ObjectRoomTest, RoomGotoOfAMissingRoomIsFatalAndQuits) {
    objects.push_back(Object("o", {{0, 0, 0}}));
    rooms.push_back(Room("r0", {Inst(0, 100001)}));
    ASSERT_TRUE(Load(CallCode("bad", "room_goto", 9)));
    StartGame();
    EXPECT_NE(Out().find("Unexisting room number: 9"), std::string::npos);
    EXPECT_EQ(RoomChangeCode, kRoomChangeQuit);
}

TEST_F(ObjectRoomTest, LayerDescriptionsLoadAndPlaceInstances) {
    objects.push_back(Object("o", {}));
    RoomDesc r = Room("layered", {Inst(0, 100001), Inst(0, 100002)});
    RoomLayerSpec instances;
    instances.id = 7;
    instances.kind = 2;
    instances.depthNumber = 4;
    instances.instanceIds = {100002};
    RoomLayerSpec background;
    background.id = 9;
    background.kind = 1;
    background.depthNumber = 0;
    background.background = 3;
    background.colour = 0x80FF0000u;
    RoomLayerSpec emptyTiles;
    emptyTiles.id = 12;
    emptyTiles.kind = 3;
    RoomLayerSpec tiles = emptyTiles;
    tiles.id = 11;
    tiles.tiles = {{1, 2, 0, 0, 0, 16, 16, 10, 20000001, 0, 0, -1}};
    r.layers = {instances, background, tiles, emptyTiles};
    rooms.push_back(r);
    ASSERT_TRUE(Load(PrintCode("x", "x")));
    CRoom* room = Room_Get(0);
    ASSERT_EQ(room->layerDescs.size(), 4u);
    EXPECT_EQ(room->layerDescs[0].depth, 500);
    EXPECT_EQ(room->layerDescs[1].depth, 100);
    EXPECT_EQ(room->layerDescs[1].items[0].background.index, 3);
    EXPECT_EQ(room->layerDescs[1].items[0].background.blend, 0xFF0000);
    EXPECT_NEAR(room->layerDescs[1].items[0].background.alpha, 128.0 / 255.0, 1e-6);
    ASSERT_EQ(room->layerDescs[2].items.size(), 1u);
    EXPECT_EQ(room->layerDescs[2].items[0].tiles[0].id, 20000001);
    EXPECT_TRUE(room->layerDescs[3].items.empty());  // an empty tile list makes no item
    EXPECT_EQ(g_RoomLastLayerId, 12);
    EXPECT_EQ(room->FindLayerOfInstance(100002), 7);
    EXPECT_EQ(room->FindLayerOfInstance(100001), -1);
    StartGame();
    EXPECT_EQ(Instance_Lookup(100002)->layer, 7);
    // Listed on no layer: it goes on the layer of lowest depth when the room starts.
    EXPECT_EQ(Instance_Lookup(100001)->layer, 9);
    EXPECT_EQ(Run_Room->layerDescs.size(), 4u);
}
