// Behaviour of the built-in variable accessors beyond plain reads and writes: the argument
// block's bounds, conversion of assigned values by kind, rounding and flag rules, and the
// accessors with side effects.
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "Var_Fixture.h"
#include "runner/Variable_Families.h"
#include "runner/Variable_Physics.h"
#include "vm/Variable_Accessors.h"

namespace {

// Runs each accessor test with a zeroed VMContext as the current one and counts how often an error
// asks for the running code to be stopped. Tests drive the setters and getters by variable name
// through the base fixture's helpers.
class VarAccessorTest : public VarFixture {
public:
    void SetUp() override {
        VarFixture::SetUp();
        // The counter is static because the capture-free hook below must reach it, so it outlives
        // each fixture object and has to start again from zero.
        stops_ = 0;
        g_ErrorStopContext = [](VMContext*) { ++stops_; };
        savedExec_ = g_pCurrentExec;
        std::memset(&context_, 0, sizeof context_);
        g_pCurrentExec = &context_;
    }
    void TearDown() override {
        // context_ is a member of this fixture, so the global must stop pointing at it before the
        // object goes away.
        g_pCurrentExec = savedExec_;
        VarFixture::TearDown();
    }
    static int stops_;
    VMContext context_;
    VMContext* savedExec_ = nullptr;
};
int VarAccessorTest::stops_ = 0;

const char kArgumentError[] = "illegal access of argument, argument is not provided to script";

TEST_F(VarAccessorTest, ArgumentWritesNeverLeaveTheBlock) {
    UseArguments(2);
    // args_[2] is real storage just past the two arguments in use, so a write that ignored the
    // count would show up as a changed 77.
    RValue_SetReal(&args_[2], 77);  // beyond the block: the caller's value
    for (const char* name : {"argument2", "argument15"}) {
        SCOPED_TRACE(name);
        Error_Reset();  // a fatal report drops the later ones until reset
        user_.text.clear();
        // The setter returns true even for a refused write; the failure shows only in the error
        // text and in the stop hook.
        EXPECT_TRUE(SetReal(name, 5));
        EXPECT_NE(user_.text.find(kArgumentError), std::string::npos) << user_.text;
        EXPECT_NE(user_.text.find("FATAL ERROR"), std::string::npos);
    }
    Error_Reset();
    user_.text.clear();
    // The third parameter is the element index, so this is argument[3] with two arguments: the
    // same bounds rule reached by index instead of by name.
    EXPECT_TRUE(SetReal("argument", 5, 3));
    EXPECT_NE(user_.text.find(kArgumentError), std::string::npos);
    EXPECT_EQ(args_[2].val, 77);       // untouched
    EXPECT_EQ(args_[1].val, 11);
    // stops_ began at 0 and three writes were refused: argument2, argument15 and argument[3].
    EXPECT_GE(stops_, 3);              // each error stopped the running code

    // Inside the block the writes land where they should.
    Error_Reset();
    user_.text.clear();
    EXPECT_TRUE(SetReal("argument", 8, 1));
    EXPECT_TRUE(SetReal("argument0", 9));
    EXPECT_EQ(args_[1].val, 8);
    EXPECT_EQ(args_[0].val, 9);
    EXPECT_EQ(user_.text, "");
}

TEST_F(VarAccessorTest, ArgumentWriteWithoutAnyBlockIsAnError) {
    // UseArguments is not called first, so even slot 0 lies outside what the script was given.
    EXPECT_TRUE(SetReal("argument0", 1));
    EXPECT_NE(user_.text.find(kArgumentError), std::string::npos);
}

TEST_F(VarAccessorTest, ArgumentReadsBeyondTheCount) {
    UseArguments(2);
    RValue v = Get("argument3");
    EXPECT_EQ(RValue_Kind(&v), VALUE_UNDEFINED);  // argumentN: undefined, no error
    EXPECT_EQ(user_.text, "");
    // Seeding v with a real proves that the getter itself writes undefined; the result of the read
    // above would otherwise satisfy the next check unaided.
    RValue_SetReal(&v, 1);
    const BuiltinVariable* arg = Var("argument");
    arg->getter(&self_, 3, &v);
    EXPECT_EQ(RValue_Kind(&v), VALUE_UNDEFINED);
    EXPECT_NE(user_.text.find(kArgumentError), std::string::npos);
    RValue_Release(&v);
}

TEST_F(VarAccessorTest, ArgumentElementWriteMakesAnArrayInTheSlot) {
    UseArguments(1);
    // An element index on argumentN addresses inside the argument's own value: slot 0 becomes an
    // array with 7 at index 2. Reading it without an index then yields the whole array.
    EXPECT_TRUE(SetReal("argument0", 7, 2));
    ASSERT_EQ(RValue_Kind(&args_[0]), VALUE_ARRAY);
    EXPECT_EQ(GetReal("argument0", 2), 7);
    RValue whole = Get("argument0");
    EXPECT_EQ(RValue_Kind(&whole), VALUE_ARRAY);
    RValue_Release(&whole);
}

struct KindCase {
    const char* what;
    RValue value;
    bool accepted;
    double health;  // health afterwards (starts at 100)
};

TEST_F(VarAccessorTest, NumericSettersConvertTheValueByItsKind) {
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "12.5");
    RValue i32 = RValue_MakeUndefined();
    RValue_SetInt32(&i32, -7);
    RValue i64 = RValue_MakeUndefined();
    // 2^40 = 1099511627776 does not fit in 32 bits but is exact in a double, so a conversion
    // passing through int32 would be caught.
    RValue_SetInt64(&i64, int64_t(1) << 40);
    RValue b = RValue_MakeUndefined();
    RValue_SetBool(&b, true);
    RValue nul = RValue_MakeUndefined();
    nul.kind = VALUE_NULL;
    const KindCase cases[] = {
        {"real", RValue_MakeReal(2.5), true, 2.5},
        {"string", text, true, 12.5},
        {"int32", i32, true, -7},
        {"int64", i64, true, 1099511627776.0},
        {"bool", b, true, 1},
        {"undefined", RValue_MakeUndefined(), true, 0},
        {"null", nul, true, 0},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset the null case could pass on the 0 that the undefined case leaves
        // behind.
        g_RunnerGameState.health = 100;
        EXPECT_EQ(Set("health", c.value), c.accepted);
        EXPECT_EQ(g_RunnerGameState.health, c.health);
    }
    // The int conversion follows the same kinds.
    EXPECT_TRUE(Set("score", i32));
    EXPECT_EQ(g_RunnerGameState.score, -7);
    EXPECT_TRUE(Set("x", text));
    EXPECT_EQ(self_.x, 12.5f);
    // The string is released by hand, and only here, because both the case table and the store to
    // x above use it.
    RValue_Release(&text);
}

TEST_F(VarAccessorTest, PositionStoresDoWhatSetPositionDoes) {
    // x and y through their setters (and so through the field's store of a real that the run
    // loop calls) against SetPosition with the single the value narrows to: the same bits, the
    // same box flag, the same counts of box and motion changes, whatever either coordinate holds.
    const double fmax = std::numeric_limits<float>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The values sit on the edges of narrowing to single. By rounding to nearest, fmax * (1 +
    // 1e-9) comes back to fmax while fmax * 1.1 is out of range, 1e-45 becomes the smallest
    // subnormal, and 16777217 (2^24 + 1) becomes 16777216.
    const double values[] = {1.5, 2.0, -0.0, 0.0, nan, -nan, fmax, fmax * (1 + 1e-9), fmax * 1.1, -fmax * 1.1,
                             1e300, -1e300, 1e-45, 3e38, 16777217.0};
    const float others[] = {0.0f, -0.0f, 5.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f};
    for (const char* name : {"x", "y"}) {
        const bool isX = name[0] == 'x';
        for (const float other : others)
            for (const float before : {2.0f, 1.5f, -0.0f})
                for (const double d : values) {
                    SCOPED_TRACE(std::string(name) + " " + std::to_string(d) + " over " + std::to_string(before) +
                                 ", other " + std::to_string(other));
                    CInstance expected;
                    expected.x = isX ? before : other;
                    expected.y = isX ? other : before;
                    expected.bboxDirty = 0;
                    // The serials are global running counts, so each side is measured as a
                    // difference from its own baseline; the setter's baseline is taken after
                    // SetPosition has already advanced them.
                    const uint64_t box0 = g_InstanceBoxSerial, motion0 = g_InstanceMotionSerial;
                    const float v = Variable_ToSingle(d);
                    // SetPosition takes both coordinates, so the one not under test is passed its
                    // present value, which may be NaN or -0.0.
                    expected.SetPosition(isX ? v : expected.x, isX ? expected.y : v);
                    const uint64_t box = g_InstanceBoxSerial - box0, motion = g_InstanceMotionSerial - motion0;

                    self_.x = isX ? before : other;
                    self_.y = isX ? other : before;
                    // self_ is reused by every combination, unlike expected, so the flag left by
                    // the previous store must be cleared.
                    self_.bboxDirty = 0;
                    const uint64_t box1 = g_InstanceBoxSerial, motion1 = g_InstanceMotionSerial;
                    EXPECT_TRUE(SetReal(name, d));
                    // Bits are compared because NaN never equals itself and -0.0 equals 0.0, so a
                    // float comparison would fail on the first and miss a lost sign on the second.
                    EXPECT_EQ(std::bit_cast<uint32_t>(self_.x), std::bit_cast<uint32_t>(expected.x));
                    EXPECT_EQ(std::bit_cast<uint32_t>(self_.y), std::bit_cast<uint32_t>(expected.y));
                    EXPECT_EQ(uint8_t(self_.bboxDirty), uint8_t(expected.bboxDirty));
                    EXPECT_EQ(g_InstanceBoxSerial - box1, box);
                    EXPECT_EQ(g_InstanceMotionSerial - motion1, motion);
                }
    }
}

TEST_F(VarAccessorTest, RoomSpeedBelowOneIsRefused) {
    room_.speed = 30;
    // The value is rounded before the check: 0.4 becomes 0 and is refused with a non-fatal report,
    // while 0.6 below becomes 1 and is stored.
    EXPECT_FALSE(SetReal("room_speed", 0.4));
    EXPECT_EQ(room_.speed, 30);
    EXPECT_NE(user_.text.find("Trying to set the room speed to a value <= 0."), std::string::npos);
    EXPECT_EQ(user_.text.find("FATAL"), std::string::npos);
    EXPECT_TRUE(SetReal("room_speed", 0.6));
    EXPECT_EQ(room_.speed, 1);
}

struct FlagCase {
    const char* name;
    double value;
    double reads;
};

TEST_F(VarAccessorTest, FlagRulesDifferBetweenInstanceRoomAndErrorFlags) {
    // The -1 rows separate solid, which takes a negative as set, from room_persistent, which does
    // not. The 0.5 rows separate both from error_occurred, which is already set at one half.
    const FlagCase cases[] = {
        {"solid", 0.5, 0}, {"solid", 1.5, 1}, {"solid", -1, 1},
        {"room_persistent", 0.5, 0}, {"room_persistent", 1.5, 1}, {"room_persistent", -1, 0},
        {"error_occurred", 0.5, 1}, {"error_occurred", 0.4, 0},
        {"score", 2.5, 2}, {"score", 3.5, 4}, {"score", -2.5, -2},  // halves to even
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " := " + std::to_string(c.value));
        EXPECT_TRUE(SetReal(c.name, c.value));
        EXPECT_EQ(GetReal(c.name), c.reads);
    }
}

TEST_F(VarAccessorTest, ImageSingleTransitionKindAndDepth) {
    self_.imageIndex = 2;
    self_.imageSpeed = 0;
    // Storing -1 sets the animation speed back to 1 and keeps the current frame, and the variable
    // then reads as -1.
    SetReal("image_single", -1);
    EXPECT_EQ(self_.imageSpeed, 1.0f);
    EXPECT_EQ(self_.imageIndex, 2.0f);
    EXPECT_EQ(GetReal("image_single"), -1);

    SetReal("transition_kind", 5);
    EXPECT_EQ(GetReal("transition_kind"), 0);
    EXPECT_NE(log_.text.find("BUG: Room transitions don't function well - setting to 0"), std::string::npos);

    // The field is assigned directly so that nothing is queued yet; storing the equal value 5
    // through the setter must not queue the instance either.
    self_.depth = 5;
    SetReal("depth", 5);
    EXPECT_EQ(g_DepthChangedInstances.count, 0);
    SetReal("depth", 6);
    SetReal("depth", 7);
    EXPECT_EQ(g_DepthChangedInstances.count, 1);  // queued once
}

TEST_F(VarAccessorTest, SlotIndexesOutsideTheRoomMeanSlotZero) {
    views_[0].xview = 11;
    views_[3].xview = 33;
    EXPECT_EQ(GetReal("view_xview"), 11);
    EXPECT_EQ(GetReal("view_xview", 8), 11);
    EXPECT_EQ(GetReal("view_xview", -1), 11);
    EXPECT_EQ(GetReal("view_xview", 3), 33);
    // The colour is negative as an int32 but must read back as the unsigned number 0x80000001 =
    // 2147483649.
    room_.backgroundColour = static_cast<int32_t>(0x80000001u);
    EXPECT_EQ(GetReal("background_color"), 2147483649.0);
    Run_Room = nullptr;
    bool ok = true;
    RValue v = Get("view_xview", 0, &ok);
    EXPECT_FALSE(ok);  // no room: nothing to read
    RValue_Release(&v);
}

TEST_F(VarAccessorTest, InstanceIdWalksTheActiveList) {
    CInstance a, b;
    a.id = 100001;
    b.id = 100002;
    // The list is linked by hand as a, then b: index 1 gives b, while index 2, past the end, and
    // index -1 both give -4.
    a.next = &b;
    room_.active.head = &a;
    room_.active.tail = &b;
    room_.active.count = 2;
    EXPECT_EQ(GetReal("instance_id", 1), 100002);
    EXPECT_EQ(GetReal("instance_id", 2), -4);
    EXPECT_EQ(GetReal("instance_id", -1), -4);
    // a and b are locals, so the room must drop its pointers to them before they go out of scope.
    room_.active = RoomInstanceList{};
}

TEST_F(VarAccessorTest, WorkingDirectoryIsSetOnceAndAnnounced) {
    // Only the first initialisation counts until the directory is freed, so a value left from
    // earlier would make the next call do nothing.
    Variable_FreeWorkingDirectory();
    Variable_InitWorkingDirectory("/games/space/data.win");
    Variable_InitWorkingDirectory("/other/data.win");
    EXPECT_EQ(GetText("working_directory"), "/games/space/");
    EXPECT_NE(log_.text.find("####!!!!$$$$$$ pwd - /games/space/\n"), std::string::npos);
    EXPECT_NE(log_.text.find(std::string(73, '#') + "\n"), std::string::npos);
    Variable_FreeWorkingDirectory();
    // The file name is cut after the last separator, which is kept, and a backslash counts as one
    // just as a slash does.
    Variable_InitWorkingDirectory("C:\\games\\x.win");
    EXPECT_EQ(GetText("working_directory"), "C:\\games\\");
    Variable_FreeWorkingDirectory();
}

TEST_F(VarAccessorTest, PhysicsVariablesGoThroughThePhysicsLayerWhenSelfHasABody) {
    // These are static so that the capture-free hooks can write them; the initial value differs
    // from PHY_ROTATION, so the later check needs a real call.
    static PhysicsVariable lastSet = PHY_VARIABLE_COUNT;
    static double lastValue = 0;
    g_PhysicsVariables.get = [](CInstance*, PhysicsVariable which, int32_t, RValue* out) {
        return Variable_OutReal(out, which == PHY_MASS ? 2.5 : 0.0);
    };
    g_PhysicsVariables.set = [](CInstance*, PhysicsVariable which, int32_t, double value) {
        lastSet = which;
        lastValue = value;
        return true;
    };
    bool ok = true;
    RValue v = Get("phy_mass", ARRAY_INDEX_NONE, &ok);
    EXPECT_FALSE(ok);  // no body yet
    RValue_Release(&v);
    self_.physics = reinterpret_cast<CPhysicsObject*>(&context_);  // any non-null body
    EXPECT_EQ(GetReal("phy_mass"), 2.5);
    EXPECT_TRUE(SetReal("phy_rotation", 45));
    EXPECT_EQ(lastSet, PHY_ROTATION);
    EXPECT_EQ(lastValue, 45);
    self_.physics = nullptr;
    // The hook table is global and would otherwise keep this test's functions for later tests.
    g_PhysicsVariables = {nullptr, nullptr};
}

}  // namespace
