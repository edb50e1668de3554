// The instance, room and game built-ins seen from scripts: counts, finds, existence,
// deactivation, object changes and copies, checked through show_debug_message.
#include "runner/ObjectRoom_Fixture.h"
#include "vm/Variable_BuiltIn.h"

namespace {

// Code that prints fn(args...) (arguments are integers, pushed last first).
std::string PrintCall(const std::string& fn, std::vector<int32_t> args) {
    // The loop tests k before decrementing it, so the unsigned index never wraps: two arguments
    // give k = 1, then 0, and an empty list pushes nothing.
    std::string s;
    for (size_t k = args.size(); k-- > 0;) s += "    push.i " + std::to_string(args[k]) + "\n    conv.i.v\n";
    // The result of fn stays on the stack as the one argument of show_debug_message, and popz.v
    // drops what that returns. Each snippet therefore leaves the stack as it found it, and
    // snippets can be joined freely.
    s += "    call.i " + fn + " " + std::to_string(args.size()) + "\n    call.i show_debug_message 1\n    popz.v\n";
    return s;
}

std::string Call(const std::string& fn, std::vector<int32_t> args) {
    std::string s;
    for (size_t k = args.size(); k-- > 0;) s += "    push.i " + std::to_string(args[k]) + "\n    conv.i.v\n";
    // The result of fn is dropped unseen, so this form suits calls made for their effect.
    s += "    call.i " + fn + " " + std::to_string(args.size()) + "\n    popz.v\n";
    return s;
}

// An event is written as type, subtype and index of the .code entry to run: {7, 4, 0} runs entry 0
// at room start. A parent of -1 means no parent.
ObjectDesc Object(const std::string& name, std::vector<ObjectEventDesc> events, int32_t parent = -1) {
    ObjectDesc o;
    o.name = name;
    o.events = std::move(events);
    o.parent = parent;
    return o;
}

RoomInstanceDesc Inst(int32_t object, int32_t id) {
    RoomInstanceDesc d;
    d.object = object;
    d.id = id;
    d.x = 100;
    d.y = 100;
    return d;
}

// A room named "r" holding one instance (100001) of object 0.
RoomDesc RoomOfOne() {
    RoomDesc r;
    r.name = "r";
    r.instances = {Inst(0, 100001)};
    return r;
}

}  // namespace

TEST_F(ObjectRoomTest, CountsFindsAndExistenceFollowParents) {
    const std::string code = ".code probe\n" + PrintCall("instance_number", {0}) + PrintCall("instance_number", {1}) +
                             PrintCall("instance_number", {-3}) + PrintCall("instance_find", {1, 1}) +
                             PrintCall("instance_find", {100002, 0}) + PrintCall("instance_find", {100002, 1}) +
                             PrintCall("instance_find", {-1, 0}) + PrintCall("instance_exists", {1}) +
                             PrintCall("instance_exists", {100009}) + PrintCall("instance_number", {-1}) +
                             "    exit.i\n";
    // Objects are numbered by push order, and the scripts and the parent argument rely on it: A is
    // 0, B is 1 with parent 0, and the probe is 2.
    objects.push_back(Object("A", {}));
    objects.push_back(Object("B", {}, 0));
    objects.push_back(Object("probe", {{7, 4, 0}}));
    RoomDesc r;
    r.name = "r";
    r.instances = {Inst(0, 100001), Inst(1, 100002), Inst(1, 100003), Inst(2, 100004)};
    rooms.push_back(r);
    ASSERT_TRUE(Load(code));
    StartGame();
    // Object 0 counts 3 because the two B instances are also A's, and -3 counts all 4. Position 1
    // of object 1 is 100003. An instance id has only position 0, so 100002 at 1 gives -4. For -1,
    // the calling instance, the count is 1 but a find gives -4.
    EXPECT_EQ(Out(), "3\n2\n4\n100003\n100002\n-4\n-4\n1\n0\n1\n");
}

TEST_F(ObjectRoomTest, DeactivatedInstancesGetNoEventsUntilActivated) {
    // Step of "switch": in step 1 deactivate object A, in step 3 activate everything (alarm).
    const std::string code = ".code off\n" + Call("instance_deactivate_object", {0}) +
                             PrintCall("instance_exists", {0}) + Call("alarm_set", {0, 2}) + "    exit.i\n" +
                             ".code on\n" + Call("instance_activate_all", {}) + PrintCall("instance_exists", {0}) +
                             "    exit.i\n" + PrintCode("a_step", "A step");
    objects.push_back(Object("A", {{3, 2, 2}}));
    // The create event runs entry 0 and alarm 0 runs entry 1. A listens to its end step (3, 2),
    // which comes later in a step than the alarms, so it can still run in the step that wakes it.
    objects.push_back(Object("switch", {{0, 0, 0}, {2, 0, 1}}));
    RoomDesc r;
    r.name = "r";
    r.instances = {Inst(0, 100001), Inst(1, 100002)};
    rooms.push_back(r);
    ASSERT_TRUE(Load(code));
    StartGame();
    // The create event deactivated A at once.
    EXPECT_EQ(Out(), "0\n");
    // The alarm was set to 2, so this step only counts it down to 1, and the sleeping A prints
    // nothing.
    Tick();
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Run_Room->deactivatedList.count, 1);
    // A deactivated instance is still found by its id; only the flag and the room list it sits in
    // tell it apart.
    EXPECT_EQ(Instance_Lookup(100001)->deactivated, 1);
    Tick();  // alarm 0 fires: everything activated; A's end step runs in the same step
    EXPECT_EQ(Out(), "1\nA step\n");
    EXPECT_EQ(Run_Room->deactivatedList.count, 0);
    EXPECT_EQ(Run_Room->active.count, 2);
}

TEST_F(ObjectRoomTest, InstanceChangeTakesEffectAfterThePhaseAndFilesTheInstanceOnce) {
    const std::string code = ".code change\n" + Call("instance_change", {1, 1}) + "    exit.i\n" +
                             PrintCode("destroy_a", "A destroyed") + PrintCode("create_b", "B created") +
                             PrintCode("step_b", "B step");
    // A changes in its begin step (3, 1) and B prints in the normal step (3, 0), so one Tick shows
    // both the change and the first step of the new object.
    objects.push_back(Object("A", {{3, 1, 0}, {1, 0, 1}}));
    objects.push_back(Object("B", {{0, 0, 2}, {3, 0, 3}}));
    rooms.push_back(RoomOfOne());
    ASSERT_TRUE(Load(code));
    StartGame();
    Tick();
    EXPECT_EQ(Out(), "A destroyed\nB created\nB step\n");
    EXPECT_EQ(Object_Lookup(1)->ownInstances.count, 1);
    EXPECT_EQ(Object_Lookup(0)->ownInstances.count, 0);
    // An instance filed twice under B would print two lines here.
    Tick();
    EXPECT_EQ(Out(), "B step\n");
}

TEST_F(ObjectRoomTest, InstanceCopyMakesANewIdWithTheSameState) {
    const std::string code = ".code copy\n" + Call("alarm_set", {0, 9}) + PrintCall("instance_copy", {1}) +
                             "    exit.i\n" + PrintCode("made", "made");
    objects.push_back(Object("A", {{7, 4, 0}, {0, 0, 1}}));
    rooms.push_back(RoomOfOne());
    ASSERT_TRUE(Load(code));
    // Room start comes before any step, so the alarm set to 9 has not counted down when it is
    // copied. The copy does not get the running room start event itself; otherwise it would print
    // an id of its own.
    StartGame();
    // Create of the room's instance, then room start copies it (create event run for the copy).
    EXPECT_EQ(Out(), "made\nmade\n200001\n");
    CInstance* copy = Instance_Lookup(200001);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetAlarm(0), 9);
    EXPECT_EQ(Instance_Lookup(100001)->id, 100001);
    EXPECT_EQ(Command_InstanceNumber(0), 2);
}

TEST_F(ObjectRoomTest, MissingObjectsAndRoomEndsAreReported) {
    const std::string code = ".code bad\n" + PrintCall("instance_create", {1, 2, 77}) + PrintCall("room_previous", {0}) +
                             PrintCall("room_next", {0}) + PrintCall("room_next", {1}) +
                             PrintCall("transition_exists", {0}) + "    exit.i\n";
    objects.push_back(Object("A", {{7, 4, 0}}));
    RoomDesc r;
    r.name = "r";
    r.instances = {Inst(0, 100001)};
    rooms.push_back(r);
    rooms.push_back(r);
    // The second room starts as a copy of the first and is emptied, so that id 100001 is not used
    // by two rooms.
    rooms.back().instances.clear();
    ASSERT_TRUE(Load(code, {0, 1}));
    StartGame();
    const std::string out = Out();
    EXPECT_NE(out.find("Creating instance for non-existing object: 77"), std::string::npos) << out;
    // In call order: the refused instance_create gives -1, no room comes before 0 (-1), room 1
    // follows room 0 (1), nothing follows room 1 (-1), and transition_exists gives -1.
    EXPECT_NE(out.find("\n-1\n-1\n1\n-1\n-1\n"), std::string::npos) << out;
}

TEST_F(ObjectRoomTest, SpritesThatDoNotExistAreReportedAndResetTheImage) {
    // The table of built-in variables is shared by the tests of the process, so it is filled only
    // if no earlier test did so. The indices read below depend on it.
    if (BuiltinVariable_Find("image_index") < 0) BuiltinVariable_Init();
    const std::string img = "self.#" + std::to_string(BuiltinVariable_Find("image_index"));
    const std::string spr = "self.#" + std::to_string(BuiltinVariable_Find("sprite_index"));
    auto show = [](const std::string& var) { return "    push.v " + var + "\n    call.i show_debug_message 1\n    popz.v\n"; };
    auto set = [](const std::string& var, const std::string& value) { return "    push.d " + value + "\n    pop.v.d " + var + "\n"; };
    // instance_sprite refuses a sprite that does not exist and changes nothing; setting
    // sprite_index to one gives no frames, so an image index from 0 up (as truncated) becomes 0.
    const std::string code = ".code probe\n" + set(img, "2.5") + Call("instance_sprite", {4}) + show(img) + show(spr) +
                             set(spr, "9") + show(img) + show(spr) + set(img, "-0.5") + set(spr, "3") + show(img) +
                             set(img, "-2") + set(spr, "3") + show(img) + "    exit.i\n";
    objects.push_back(Object("A", {{7, 4, 0}}));
    rooms.push_back(RoomOfOne());
    ASSERT_TRUE(Load(code));
    StartGame();
    const std::string out = Out();
    EXPECT_NE(out.find("Setting instance to non-existing sprite: 4"), std::string::npos) << out;
    // After the refused instance_sprite the image is still 2.50 and the sprite -1. Setting sprite
    // 9 resets the image to 0. An image of -0.5 truncates to 0 and is reset as well, while -2
    // stays below 0 and is kept.
    EXPECT_NE(out.find("2.50\n-1\n0\n9\n0\n-2\n"), std::string::npos) << out;
}
