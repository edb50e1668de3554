// Object types from the OBJT chunk, their parents and the order of the per-frame events.
#include "ObjectRoom_Fixture.h"

#include <algorithm>

namespace {

ObjectDesc Object(const std::string& name, std::vector<ObjectEventDesc> events, int32_t parent = -1) {
    ObjectDesc o;
    o.name = name;
    o.events = std::move(events);
    o.parent = parent;
    return o;
}

RoomDesc Room(const std::string& name, std::vector<RoomInstanceDesc> instances) {
    RoomDesc r;
    r.name = name;
    r.instances = std::move(instances);
    return r;
}

RoomInstanceDesc Inst(int32_t object, int32_t id, int32_t x = 10, int32_t y = 10) {
    RoomInstanceDesc d;
    d.object = object;
    d.id = id;
    d.x = x;
    d.y = y;
    return d;
}

}  // namespace

TEST_F(ObjectRoomTest, ObjectsLoadWithNamesFlagsAndEmptySlots) {
    objects.push_back(Object("obj_a", {}));
    objects.push_back(ObjectDesc());
    objects.back().present = false;
    objects.push_back(Object("obj_c", {}, 0));
    objects.back().solid = true;
    objects.back().depth = -7;
    ASSERT_TRUE(Load(PrintCode("x", "x")));
    EXPECT_EQ(g_ObjectCount, 3);
    EXPECT_TRUE(Object_Exists(0));
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_STREQ(Object_GetName(2), "obj_c");
    EXPECT_EQ(Object_Find("obj_c"), 2);
    EXPECT_EQ(Object_Find("OBJ_C"), -1);
    CObject* c = Object_Lookup(2);
    EXPECT_TRUE(c->Solid());
    EXPECT_EQ(c->depth, -7);
    EXPECT_EQ(c->parentObject, Object_Lookup(0));
    EXPECT_TRUE(c->IsDescendantOf(0));
    EXPECT_FALSE(c->IsDescendantOf(2));
    EXPECT_EQ(Object_Add(), 3);
    EXPECT_STREQ(Object_GetName(3), "__newobject3");
    // A second load makes new records, whose parents are resolved afresh.
    builder = CGameBuilder();
    ASSERT_TRUE(Load(PrintCode("x", "x"))) << GameFile_LastError();
    ASSERT_TRUE(Object_Prepare());
    c = Object_Lookup(2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parentObject, Object_Lookup(0));
    EXPECT_EQ(g_ObjectCount, 3);
}

TEST_F(ObjectRoomTest, ParentCycleIsRejectedWhenLoading) {
    objects.push_back(Object("a", {{3, 0, 0}}, 1));
    objects.push_back(Object("b", {}, 2));
    objects.push_back(Object("c", {}, 0));
    EXPECT_FALSE(Load(PrintCode("step", "step")));
    EXPECT_NE(GameFile_LastError().find("cycle"), std::string::npos) << GameFile_LastError();
    EXPECT_EQ(g_ObjectCount, 0);
}

TEST_F(ObjectRoomTest, SelfParentIsACycle) {
    objects.push_back(Object("self", {{3, 0, 0}}, 0));
    EXPECT_FALSE(Load(PrintCode("step", "step")));
}

TEST_F(ObjectRoomTest, KeyDispatchListsReachKey255) {
    objects.push_back(Object("keys", {{5, 200, 0}, {9, 255, 0}, {10, 129, 0}, {6, 128, 0}}));
    ASSERT_TRUE(Load(PrintCode("k", "k")));
    ObjectLists_Rebuild();
    EXPECT_EQ(g_ObjectEventLists[5][200].objects, std::vector<int32_t>{0});
    EXPECT_EQ(g_ObjectEventLists[9][255].objects, std::vector<int32_t>{0});
    EXPECT_EQ(g_ObjectEventLists[10][129].objects, std::vector<int32_t>{0});
    EXPECT_EQ(g_ObjectEventLists[6][128].objects, std::vector<int32_t>{0});
}

// The handlers of a list given in any order (a sub-event twice keeps the later) land in a table
// sized by the highest, beside other types' tables and those of other objects, and the
// dispatch lists, the inherited lookups and game end read them whole.
TEST_F(ObjectRoomTest, EventTablesHoldSubEventsGivenInAnyOrder) {
    objects.push_back(Object(
        "alarms",
        {{EVENT_ALARM, 5, 0}, {EVENT_ALARM, 0, 0}, {EVENT_ALARM, 11, 0}, {EVENT_ALARM, 5, 0}, {EVENT_STEP, 2, 0}}));
    objects.push_back(Object("child", {{EVENT_ALARM, 1, 0}, {EVENT_KEYPRESS, 255, 0}}, 0));
    objects.push_back(Object("none", {}));
    ASSERT_TRUE(Load(PrintCode("a", "a"))) << GameFile_LastError();
    const CObject* alarms = Object_Lookup(0);
    ASSERT_NE(alarms, nullptr);
    EXPECT_EQ(alarms->events[EVENT_ALARM].size(), 12u);
    EXPECT_EQ(alarms->events[EVENT_STEP].size(), 3u);
    EXPECT_TRUE(alarms->events[EVENT_CREATE].empty());
    for (int32_t n = 0; n < 12; ++n)
        EXPECT_EQ(alarms->GetOwnEvent(EVENT_ALARM, n) != nullptr, n == 0 || n == 5 || n == 11) << n;
    EXPECT_EQ(alarms->GetOwnEvent(EVENT_ALARM, 12), nullptr);
    EXPECT_EQ(Object_Lookup(1)->events[EVENT_KEYPRESS].size(), 256u);
    EXPECT_TRUE(Object_Lookup(1)->HasEvent(EVENT_ALARM, 11));
    EXPECT_TRUE(Object_Lookup(2)->events[EVENT_ALARM].empty());
    ObjectLists_Rebuild();
    EXPECT_EQ(g_ObjectEventLists[EVENT_ALARM][0].objects, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g_ObjectEventLists[EVENT_ALARM][1].objects, std::vector<int32_t>{1});
    EXPECT_EQ(g_ObjectEventLists[EVENT_ALARM][11].objects, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g_ObjectEventLists[EVENT_STEP][2].objects, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g_ObjectEventLists[EVENT_KEYPRESS][255].objects, std::vector<int32_t>{1});
    EXPECT_TRUE(g_ObjectEventLists[EVENT_ALARM][2].objects.empty());
    // A load after the first replaces every record and table.
    objects.resize(1);
    builder = CGameBuilder();
    ASSERT_TRUE(Load(PrintCode("a", "a"))) << GameFile_LastError();
    EXPECT_EQ(g_ObjectCount, 1);
    EXPECT_EQ(Object_Lookup(0)->events[EVENT_ALARM].size(), 12u);
    Object_FreeAll();
    EXPECT_EQ(Object_Lookup(0), nullptr);
}

// A room start skips the create event of objects that have none, own or inherited: the others
// still run theirs in room order, and a cleared handler counts as none.
TEST_F(ObjectRoomTest, ObjectWithoutCreateHandlerIsSkippedOthersRunInOrder) {
    // The create prints its text and the instance's id.
    const std::string code = e2e::Entry("a_create", e2e::Say("A create") + e2e::Show(e2e::Var(BuiltinVar("id"))));
    objects.push_back(Object("A", {{0, 0, 0}}));
    objects.push_back(Object("B", {}, 0));  // inherits A's create
    objects.push_back(Object("C", {}));
    rooms.push_back(Room("r", {Inst(2, 100001), Inst(1, 100002), Inst(0, 100003), Inst(2, 100004)}));
    ASSERT_TRUE(Load(code));
    EXPECT_FALSE(ObjectLists_ObjectLacks(EVENT_CREATE, 0, 2));  // lists not built yet: unknown
    StartGame();
    EXPECT_EQ(Out(), "A create\n100002\nA create\n100003\n");
    EXPECT_FALSE(ObjectLists_ObjectLacks(EVENT_CREATE, 0, 0));
    EXPECT_FALSE(ObjectLists_ObjectLacks(EVENT_CREATE, 0, 1));
    EXPECT_TRUE(ObjectLists_ObjectLacks(EVENT_CREATE, 0, 2));
    EXPECT_TRUE(ObjectLists_ObjectLacks(EVENT_CREATE, 0, 99));   // no such object
    EXPECT_FALSE(ObjectLists_ObjectLacks(EVENT_OTHER, 200, 2));  // outside the lists: unknown
    Object_Lookup(0)->GetOwnEvent(EVENT_CREATE, 0)->name = nullptr;
    ObjectLists_Rebuild();
    EXPECT_TRUE(ObjectLists_ObjectLacks(EVENT_CREATE, 0, 1));
    EXPECT_TRUE(ObjectLists_NoneHas(EVENT_CREATE, 0));
}

TEST_F(ObjectRoomTest, ManyObjectsBuildTheirEventListsAndCollisionPairsInOrder) {
    // 20,000 objects: a base colliding with a target (whose child inherits being collided
    // with), and children of the base with a step event of their own. Their lists, their
    // collision pairs and their freeing once took time growing with the square of the number
    // of objects (bench/games' loading rows show the cost); here, what they hold.
    constexpr int32_t kCount = 20000;
    objects.push_back(Object("base", {{EVENT_COLLISION, 1, 0}}));
    objects.push_back(Object("target", {}));
    objects.push_back(Object("target_child", {}, 1));
    for (int32_t i = 3; i < kCount; ++i) objects.push_back(Object("o" + std::to_string(i), {{EVENT_STEP, 0, 0}}, 0));
    ASSERT_TRUE(Load(PrintCode("step", "step")));
    // The handler slots of all the objects lie in one block that moved many times as it grew:
    // the first tables still hold their own handlers, each object its own record.
    const CEvent* first = Object_Lookup(3)->GetOwnEvent(EVENT_STEP, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, Object_Lookup(kCount - 1)->GetOwnEvent(EVENT_STEP, 0));
    EXPECT_NE(Object_Lookup(0)->GetOwnEvent(EVENT_COLLISION, 1), nullptr);
    EXPECT_EQ(Object_Lookup(0)->events[EVENT_COLLISION].size(), 2u);
    EXPECT_EQ(Object_Lookup(0)->GetOwnEvent(EVENT_COLLISION, 0), nullptr);
    ObjectLists_Rebuild();
    const std::vector<int32_t>& stepping = g_ObjectEventLists[EVENT_STEP][0].objects;
    ASSERT_EQ(stepping.size(), static_cast<size_t>(kCount - 3));
    EXPECT_EQ(stepping.front(), 3);
    EXPECT_EQ(stepping.back(), kCount - 1);
    EXPECT_TRUE(std::is_sorted(stepping.begin(), stepping.end()));
    // Each object of the base's family with the target and with the target's child, in order.
    ASSERT_EQ(g_CollisionPairs.size(), static_cast<size_t>(2 * (kCount - 2)));
    for (size_t k = 0; k < g_CollisionPairs.size(); ++k) {
        const int32_t first = k < 2 ? 0 : static_cast<int32_t>(k / 2 + 2);
        const int32_t second = k % 2 == 0 ? 1 : 2;
        ASSERT_EQ(g_CollisionPairs[k].first, first) << k;
        ASSERT_EQ(g_CollisionPairs[k].second, second) << k;
        ASSERT_EQ(g_CollisionPairs[k].secondObject, Object_Lookup(second)) << k;
    }
    Object_FreeAll();
}

TEST_F(ObjectRoomTest, ChildWithoutHandlerRunsParentsAndEventObjectIsTheParent) {
    const std::string code = PrintCode("a_step", "A step");
    objects.push_back(Object("A", {{3, 0, 0}}));
    objects.push_back(Object("B", {}, 0));
    rooms.push_back(Room("r", {Inst(1, 100001)}));
    ASSERT_TRUE(Load(code));
    StartGame();
    Tick();
    EXPECT_EQ(Out(), "A step\n");
    // The handler found on A: A is the event's object.
    int32_t foundOn = -1;
    EXPECT_NE(Event_Find(1, 3, 0, &foundOn), nullptr);
    EXPECT_EQ(foundOn, 0);
}

TEST_F(ObjectRoomTest, StepPhasesRunInOrderAndObjectsInListOrder) {
    // Each prints its text and the instance's id.
    const auto print = [](const char* name, const char* text) {
        return e2e::Entry(name, e2e::Say(text) + e2e::Show(e2e::Var(BuiltinVar("id"))));
    };
    const std::string code =
        print("b0", "begin 0") + print("s0", "step 0") + print("e0", "end 0") + print("s1", "step 1");
    objects.push_back(Object("first", {{3, 1, 0}, {3, 0, 1}, {3, 2, 2}}));
    objects.push_back(Object("second", {{3, 0, 3}}));
    // Instances in the room's order: second's instance first; the step still goes object by
    // object, in object index order.
    rooms.push_back(Room("r", {Inst(1, 100002), Inst(0, 100001), Inst(0, 100003)}));
    ASSERT_TRUE(Load(code));
    StartGame();
    Tick();
    EXPECT_EQ(Out(),
              "begin 0\n100001\nbegin 0\n100003\nstep 0\n100001\nstep 0\n100003\nstep 1\n100002\n"
              "end 0\n100001\nend 0\n100003\n");
}

TEST_F(ObjectRoomTest, AlarmsCountDownAndFireOnce) {
    // Create sets alarm 0 to 3; alarm 0 prints. Alarm 1 has no event: it keeps its value.
    const std::string code = R"(
.code create
    push.i 3
    conv.i.v
    push.i 0
    conv.i.v
    call.i alarm_set 2
    popz.v
    push.i 5
    conv.i.v
    push.i 1
    conv.i.v
    call.i alarm_set 2
    popz.v
    exit.i
)" + PrintCode("ring", "ring");
    objects.push_back(Object("alarmed", {{0, 0, 0}, {2, 0, 1}}));
    rooms.push_back(Room("r", {Inst(0, 100001)}));
    ASSERT_TRUE(Load(code));
    StartGame();
    Ticks(2);
    EXPECT_EQ(Out(), "");
    Tick();
    EXPECT_EQ(Out(), "ring\n");
    Ticks(5);
    EXPECT_EQ(Out(), "");
    CInstance* i = Instance_Lookup(100001);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->GetAlarm(0), -1);
    EXPECT_EQ(i->GetAlarm(1), 5);
}

TEST_F(ObjectRoomTest, InstanceCreatedInAStepGetsNoStepThatStepAndItsCreateOnce) {
    // The step of "spawner" creates a "spawned" that prints in create and step.
    const std::string code = R"(
.code spawn
    push.i 1
    conv.i.v
    push.i 60
    conv.i.v
    push.i 50
    conv.i.v
    call.i instance_create 3
    popz.v
    call.i instance_destroy 0
    popz.v
    exit.i
)" + PrintCode("made", "created") +
                             PrintCode("step", "spawned step");
    objects.push_back(Object("spawner", {{3, 0, 0}}));
    objects.push_back(Object("spawned", {{0, 0, 1}, {3, 0, 2}}));
    rooms.push_back(Room("r", {Inst(0, 100001)}));
    ASSERT_TRUE(Load(code));
    StartGame();
    Tick();
    EXPECT_EQ(Out(), "created\n");
    Tick();
    EXPECT_EQ(Out(), "spawned step\n");
    EXPECT_EQ(Command_InstanceNumber(1), 1);
    EXPECT_EQ(Command_InstanceNumber(0), 0);
}

TEST_F(ObjectRoomTest, RecordLayoutFollowsTheHeaderVersion) {
    // Version 8: physics block without friction, awake and kinematic (they take 0.2, true,
    // false), the points at 68 and the event lists after them.
    builder.header.version = 8;
    objects.push_back(Object("old", {{3, 0, 0}}));
    ASSERT_TRUE(Load(PrintCode("s", "s")));
    CObject* o = Object_Lookup(0);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->friction, 0.2f);
    EXPECT_EQ(o->awake, 1);
    EXPECT_EQ(o->kinematic, 0);
    EXPECT_NE(o->GetOwnEvent(3, 0), nullptr);
}

TEST_F(ObjectRoomTest, RecordWithoutPhysicsBlockBeforeVersion6) {
    builder.header.version = 5;
    objects.push_back(Object("older", {{3, 2, 0}}));
    ASSERT_TRUE(Load(PrintCode("s", "s")));
    CObject* o = Object_Lookup(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->physicsEnabled, 0);
    EXPECT_TRUE(o->points.empty());
    EXPECT_NE(o->GetOwnEvent(3, 2), nullptr);
}
