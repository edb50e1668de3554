// Variables read and written by assembled code through every kind of instance reference, and
// the error texts of the failures.
#include <cmath>

#include "VarAccess_Fixture.h"

#include "data/Buffer.h"
#include "data/Value_Save.h"
#include "vm/JS_Hooks.h"
#include "vm/Variable_List.h"

namespace {

using VarAccessRefs = VarAccessTest;

// hp is instance slot 0; score global slot 0.
TEST_F(VarAccessRefs, ReadsThroughEachReference) {
    CInstance* self = a[1];
    CInstance* other = b[0];
    struct Case {
        const char* read;
        double expected;
    } cases[] = {
        {"self.0", 2},                                   // self
        {"other.0", 11},                                 // other
        {"1.0", 11},                                     // object index: its first live instance
        {"all.0", 1},                                    // the room's first live instance
        {"builtin.0", 2},                                // -6 without a global flag: self
        {"localself.0", 2},                              // -8 without a locals slot: self
    };
    for (const Case& c : cases) {
        std::string code = std::string(".code t\n push.v ") + c.read + "\n ret.v\n";
        EXPECT_EQ(RunReal(code, self, other), c.expected) << c.read;
    }
    // An instance id: the immediate with bit 30 adds 100000 (written here as a stacked id).
    std::string byId = ".code t\n push.i " + std::to_string(b[1]->id) + "\n push.v stack.0\n ret.v\n";
    EXPECT_EQ(RunReal(byId, self), 12);
    // Global, and -6 routed to the global object by its flag.
    RValue v = RValue_MakeReal(42);
    Variable_Global_SetValue(100000, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(RunReal(".code t\n push.v global.0\n ret.v\n", self), 42);
    GlobalVarFlags[0] = 1;
    EXPECT_EQ(RunReal(".code t\n push.v builtin.0\n ret.v\n", self), 42);
    GlobalVarFlags[0] = 0;
}

TEST_F(VarAccessRefs, WritesThroughEachReference) {
    CInstance* self = a[0];
    CInstance* other = b[0];
    RunOn(".code t\n push.d 50\n pop.v.d self.0\n push.d 60\n pop.v.d other.0\n exit.i\n", self, other);
    EXPECT_EQ(Hp(self), 50);
    EXPECT_EQ(Hp(other), 60);
    // An object index writes every live instance of the object.
    RunOn(".code t\n push.d 7\n pop.v.d 0.0\n exit.i\n", self);
    for (CInstance* i : a) EXPECT_EQ(Hp(i), 7);
    EXPECT_EQ(Hp(b[1]), 12);
    // An instance id given on the stack writes that instance only.
    RunOn(".code t\n push.i " + std::to_string(b[1]->id) + "\n push.d 9\n pop.v.d stack.0\n exit.i\n", self);
    EXPECT_EQ(Hp(b[1]), 9);
    EXPECT_EQ(Hp(b[0]), 60);
    // Global and local.
    RunOn(".code t locals=1\n push.d 3\n pop.v.d global.2\n push.d 4\n pop.v.d local.0\n push.v local.0\n pop.v.v global.0\n exit.i\n", self);
    EXPECT_EQ(Global(2), 3);
    EXPECT_EQ(Global(0), 4);
    // An instance without fixed slots keeps the variable in its own list.
    CInstance bare;
    EXPECT_EQ(bare.Variables(), nullptr);
    EXPECT_EQ(RunReal(".code t\n push.v self.3\n ret.v\n", &bare), 0);
    RunOn(".code t\n push.d 5\n pop.v.d self.3\n exit.i\n", &bare);
    EXPECT_EQ(RunReal(".code t\n push.v self.3\n ret.v\n", &bare), 5);
    EXPECT_EQ(bare.Variables()->Count(), 1);
}

TEST_F(VarAccessRefs, ArrayElementsWithStackedIndexAndInstance) {
    // The value lies on top, the index and the instance beneath it.
    RunOn(".code t\n push.i 2\n push.d 8\n pop.v.d self.1[]\n exit.i\n", a[0]);
    RunOn(".code t\n push.i " + std::to_string(b[0]->id) + "\n push.i 1\n push.d 6\n pop.v.d stack.1[]\n exit.i\n", a[0]);
    EXPECT_EQ(RunReal(".code t\n push.i 2\n push.v self.1[]\n ret.v\n", a[0]), 8);
    EXPECT_EQ(RunReal(".code t\n push.i " + std::to_string(b[0]->id) + "\n push.i 1\n push.v stack.1[]\n ret.v\n", a[0]), 6);
    RunOn(".code t\n push.i 3\n push.d 2.5\n pop.i.d self.1[]\n exit.i\n", a[2]);
    EXPECT_EQ(RunReal(".code t\n push.i 3\n push.v self.1[]\n ret.v\n", a[2]), 2.5);
}

TEST_F(VarAccessRefs, ObjectReferencesSeePendingInstances) {
    // An instance found only among the activation changes is read through its object, but a
    // write through the object does not reach it.
    CInstance* loose = new CInstance(0, 0, 300000, objEmpty, false);
    SetHp(loose, 77);
    PtrArray_AddUnique(&ActivationChangedInstances, loose);
    EXPECT_EQ(RunReal(".code t\n push.v 2.0\n ret.v\n", a[0]), 77);
    std::string out = RunErrorOn(".code t\n push.d 1\n pop.v.d 2.0\n exit.i\n", a[0]);
    EXPECT_NE(out.find("Unable to find any instance for object index '2'"), std::string::npos) << out;
    EXPECT_EQ(Hp(loose), 77);
    // Among the object changes it is written too.
    ActivationChangedInstances.count = 0;
    PtrArray_AddUnique(&ChangedObjectInstances, loose);
    RunOn(".code t\n push.d 1\n pop.v.d 2.0\n exit.i\n", a[0]);
    EXPECT_EQ(Hp(loose), 1);
    ChangedObjectInstances.count = 0;
    Instance_Delete(loose);
}

TEST_F(VarAccessRefs, DeactivatedAndDestroyedInstances) {
    Instance_SetDeactivated(a[0], 1);
    // Through its id a deactivated instance is still read; through its object it is skipped.
    EXPECT_EQ(RunReal(".code t\n push.i " + std::to_string(a[0]->id) + "\n push.v stack.0\n ret.v\n", b[0]), 1);
    EXPECT_EQ(RunReal(".code t\n push.v 0.0\n ret.v\n", b[0]), 2);
    Instance_SetMarked(a[1], 1);
    EXPECT_EQ(RunReal(".code t\n push.v 0.0\n ret.v\n", b[0]), 3);
    std::string out = RunErrorOn(".code t\n push.i " + std::to_string(a[1]->id) + "\n push.v stack.0\n ret.v\n", b[0]);
    EXPECT_NE(out.find("Unable to find any instance for object index '" + std::to_string(a[1]->id) + "'"), std::string::npos) << out;
}

TEST_F(VarAccessRefs, FailuresReportTheirTexts) {
    struct Case {
        std::string code;
        std::string message;
    } cases[] = {
        {".code t\n push.v noone.0\n ret.v\n", "Unable to find any instance for object index '-4' name 'noone'"},
        {".code t\n push.v 2.0\n ret.v\n", "Unable to find any instance for object index '2' name '__newobject2'"},
        {".code t\n push.v self.1\n ret.v\n", "Variable self.tag(100001, -2147483648) not set before reading it."},
        {".code t\n push.v global.2\n ret.v\n", "Variable global.level(100002, -2147483648) not set before reading it."},
        {".code t\n push.d 1\n pop.v.d self.#" + std::to_string(BuiltinVariable_Find("id")) + "\n exit.i\n",
         "Pop :: Execution Error - Variable set failed id - read only variable?"},
        {".code t\n push.d 1\n conv.d.v\n pop.v.v self.#" + std::to_string(BuiltinVariable_Find("id")) + "\n exit.i\n",
         "Pop :: Execution Error - Variable set failed id - read only variable?"},
        {".code t\n push.d 1\n pop.v.d all.0\n exit.i\n", "Pop :: Execution Error - Variable references invalid object (-3).<unknown variable>"},
        {".code t\n push.d 1\n pop.v.d noone.0\n exit.i\n", "Pop :: Execution Error - Variable references invalid object (-4).<unknown variable>"},
        {".code t\n push.i 0\n push.d 1\n pop.v.d self.1[]\n push.i 5\n push.v self.1[]\n ret.v\n",
         "Push :: Execution Error - Variable Index [0,5] out of range"},
    };
    for (const Case& c : cases) {
        std::string out = RunErrorOn(c.code, a[0]);
        EXPECT_NE(out.find(c.message), std::string::npos) << c.code << " -> " << out;
    }
    // No instance in the room: a read through all fails, a write through all is reported by the
    // reference layer itself.
    for (CInstance* i : a) Instance_SetMarked(i, 1);
    for (CInstance* i : b) Instance_SetMarked(i, 1);
    RValue out = RValue_MakeReal(0);
    EXPECT_FALSE(Variable_GetThroughRef(-3, 100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(MissingInstanceFlag, 1);
    console.text.clear();
    Error_Reset();
    RValue one = RValue_MakeReal(1);
    EXPECT_FALSE(Variable_SetThroughRef(-3, 100000, ARRAY_INDEX_NONE, &one));
    EXPECT_NE(console.text.find("Unable to find any instance for object index '-3'"), std::string::npos) << console.text;
    EXPECT_FALSE(Variable_SetThroughRef(-7, 100000, ARRAY_INDEX_NONE, &one));
}

// a[0] = 1; b = a; a = 0; c = b; b[0] = 5; return c[0]: reading b whole makes b the owner of
// the array it holds alone, so the write through b changes the record that c shares.
TEST_F(VarAccessRefs, WholeReadMakesTheVariableTheOwnerOfItsArray) {
    for (const std::string scope : {"self", "global", "local"}) {
        const std::string v = scope + ".";
        const std::string code = ".code t\n"
                                 " push.i.e 0\n push.i.e 1\n conv.i.v\n pop.v.v " + v + "0[]\n"
                                 " push.v " + v + "0\n pop.v.v " + v + "1\n"
                                 " push.i.e 0\n conv.i.v\n pop.v.v " + v + "0\n"
                                 " push.v " + v + "1\n pop.v.v " + v + "2\n"
                                 " push.i.e 0\n push.i.e 5\n conv.i.v\n pop.v.v " + v + "1[]\n"
                                 " push.i.e 0\n push.v " + v + "2[]\n ret.v\n";
        const std::string withLocals = ".code t locals=3" + code.substr(7);
        EXPECT_EQ(RunReal(withLocals, a[0]), 5) << scope;
        EXPECT_EQ(console.text, "") << scope;
    }
}

TEST_F(VarAccessRefs, StoringAnUnsetValueNamesTheVariable) {
    // The object runtime is on but its standard objects are not made here: whatever hooks an
    // earlier registration of the built-ins left, the error is the report of an unhandled one.
    const JSHooks hooks = g_JSHooks;
    g_JSHooks = {};
    g_VMObjectRuntime = true;
    std::string out = RunErrorOn(".code t\n call.i t_unset 0\n pop.v.v self.1\n exit.i\n", a[0]);
    g_VMObjectRuntime = false;
    g_JSHooks = hooks;
    EXPECT_NE(out.find("ReferenceError: Attempting to set variable tag to an invalid value"), std::string::npos) << out;
}

TEST_F(VarAccessRefs, BuiltinVariablesThroughInstancesAndPushB) {
    const int32_t x = BuiltinVariable_Find("x");
    RunOn(".code t\n push.d 33\n pop.v.d other.#" + std::to_string(x) + "\n exit.i\n", a[0], b[0]);
    EXPECT_FLOAT_EQ(b[0]->x, 33.0f);
    EXPECT_EQ(RunReal(".code t\n push.v 1.#" + std::to_string(x) + "\n ret.v\n", a[0]), 33);
    // x += 1 on self in the shape a compiler gives it, twice, then read back.
    const std::string sx = "self.#" + std::to_string(x);
    const std::string bump = " push.v " + sx + "\n push.i.e 1\n add.i.v\n pop.v.v " + sx + "\n";
    EXPECT_EQ(RunReal(".code t\n push.d 12\n conv.d.v\n pop.v.v " + sx + "\n" + bump + bump + " push.v " + sx + "\n ret.v\n", a[0]),
              14);
    EXPECT_FLOAT_EQ(a[0]->x, 14.0f);
    // push.b reads an engine-wide variable with no instance.
    const int32_t count = BuiltinVariable_Find("argument_count");
    EXPECT_EQ(RunReal(".code t\n push.b.v builtin.#" + std::to_string(count) + "\n ret.v\n", a[0]), 0);
    std::string out = RunErrorOn(".code t\n push.b.v builtin.#9999\n ret.v\n", a[0]);
    EXPECT_NE(out.find("DoPushBuiltin :: variable index is out of range 9999 max is"), std::string::npos) << out;
}

// A numeric built-in variable takes any value by the script's number conversion: undefined and
// null are 0, a text is its number or NaN.
TEST_F(VarAccessRefs, NumericBuiltinVariablesConvertAssignedValuesByKind) {
    const std::string x = std::to_string(BuiltinVariable_Find("x"));
    const std::string null = std::to_string(BuiltinVariable_Find("null"));
    const struct {
        std::string value;
        double expect;  // NaN: NaN
    } cases[] = {
        {"call.i t_undefined 0", 0},
        {"push.v self.#" + null, 0},
        {"push.s \"12abc\"\n conv.s.v", NAN},
        {"push.s \" 12 \"\n conv.s.v", 12},
        {"push.s \"0x1A\"\n conv.s.v", 26},
        {"push.s \"\"\n conv.s.v", 0},
        {"push.s \"-Infinity\"\n conv.s.v", -INFINITY},
    };
    for (const auto& c : cases) {
        a[0]->x = 99.0f;
        std::string out = RunErrorOn(".code t\n " + c.value + "\n pop.v.v self.#" + x + "\n exit.i\n", a[0]);
        EXPECT_EQ(out, "") << c.value;
        if (std::isnan(c.expect))
            EXPECT_TRUE(std::isnan(a[0]->x)) << c.value << " -> " << a[0]->x;
        else
            EXPECT_EQ(a[0]->x, static_cast<float>(c.expect)) << c.value;
    }
}

TEST_F(VarAccessRefs, UnsetGlobalNamedLikeABuiltinIsOneFunctionObject) {
    RValue first = RValue_MakeReal(0), second = RValue_MakeReal(0);
    ASSERT_TRUE(Variable_Global_GetValue(100001, ARRAY_INDEX_NONE, &first));
    ASSERT_TRUE(Variable_Global_GetValue(100001, ARRAY_INDEX_NONE, &second));
    ASSERT_EQ(RValue_Kind(&first), VALUE_OBJECT);
    EXPECT_EQ(first.pObj, second.pObj);
    const int32_t objects = ObjectTable_Count();
    for (int i = 0; i < 100; ++i) {
        RValue again = RValue_MakeReal(0);
        Variable_Global_GetValue(100001, ARRAY_INDEX_NONE, &again);
    }
    EXPECT_EQ(ObjectTable_Count(), objects);
    CVariableListNode* call = first.pObj->m_properties->FindByName(kCallCppProperty);
    ASSERT_NE(call, nullptr);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("t_int32", &id));
    EXPECT_EQ(call->value.ptr, reinterpret_cast<void*>(Function_GetRecord(id)->fn));
    // A named global of the same name wins; an unset global with another name stays unset.
    RValue unset = RValue_MakeReal(0);
    Variable_Global_GetValue(100002, ARRAY_INDEX_NONE, &unset);
    EXPECT_EQ(RValue_Kind(&unset), VALUE_UNSET);
}

TEST_F(VarAccessRefs, ScopeChainFromTheHeadOutward) {
    // An object in front of the global object: the first object holding the variable wins.
    QVObjectBase* front = QVObjectBase::Alloc(1, VALUE_UNSET);
    front->m_properties = new CVariableList();
    front->m_scope = GlobalObject;
    ScopeChain = front;
    RValue v = RValue_MakeReal(5);
    Variable_Global_SetValue(100000, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(RunReal(".code t\n push.v scope.0\n ret.v\n", a[0]), 5);
    // A write goes to the first object whose variable is set: the global object's.
    RunOn(".code t\n push.d 8\n pop.v.d scope.0\n exit.i\n", a[0]);
    EXPECT_EQ(Global(0), 8);
    EXPECT_EQ(RValue_Kind(&front->m_slots[0]), VALUE_UNSET);
    RValue_SetReal(&front->m_slots[0], 1);
    EXPECT_EQ(RunReal(".code t\n push.v scope.0\n ret.v\n", a[0]), 1);
    // Set nowhere: the head takes it (in its named list, having no slot for it).
    RunOn(".code t\n push.d 3\n pop.v.d scope.2\n exit.i\n", a[0]);
    EXPECT_EQ(Global(2), -99);
    EXPECT_TRUE(front->m_properties->ContainsId(100002));
    ScopeChain = GlobalObject;
    delete front->m_properties;
    front->m_properties = nullptr;
    QVObjectBase::Free(front);
}

// Global saves: a round trip, then refusals that leave the globals as they were.
TEST_F(VarAccessRefs, GlobalsSaveAndLoad) {
    RValue v = RValue_MakeReal(5);
    Variable_Global_SetValue(100000, ARRAY_INDEX_NONE, &v);
    RValue s = RValue_MakeUndefined();
    RValue_SetString(&s, "text");
    Variable_Global_SetValue(100002, ARRAY_INDEX_NONE, &s);
    RValue_Release(&s);
    GlobalVarFlags[3] = 1;
    const int32_t id = Buffer_Create(64, 1, 1);
    IBuffer* buffer = Buffer_Get(id);
    ASSERT_TRUE(Variable_SaveGlobals(buffer));
    const int32_t saved = buffer->m_Position;
    v = RValue_MakeReal(9);
    Variable_Global_SetValue(100000, ARRAY_INDEX_NONE, &v);
    GlobalVarFlags[3] = 0;
    buffer->Seek(0, 0);
    ASSERT_TRUE(Variable_LoadGlobals(buffer));
    EXPECT_EQ(buffer->m_Position, saved);
    EXPECT_EQ(Global(0), 5);
    EXPECT_EQ(GlobalVarFlags[3], 1);

    auto write = [&](std::initializer_list<double> numbers) {
        buffer->Seek(0, 0);
        for (double d : numbers) {
            RValue n = RValue_MakeReal(d);
            buffer->Write(buffer_s32, &n);
        }
        buffer->Seek(0, 0);
    };
    v = RValue_MakeReal(1);
    Variable_Global_SetValue(100000, ARRAY_INDEX_NONE, &v);
    // A count other than the game's.
    write({3});
    console.text.clear();
    EXPECT_FALSE(Variable_LoadGlobals(buffer));
    EXPECT_NE(console.text.find("Save game format has changed"), std::string::npos) << console.text;
    Error_Reset();
    // Four reals, then a negative and then an impossible flag count.
    for (double bad : {-1.0, 1e9}) {
        buffer->Seek(0, 0);
        RValue n = RValue_MakeReal(4);
        buffer->Write(buffer_s32, &n);
        for (int i = 0; i < 4; ++i) {
            RValue r = RValue_MakeReal(70 + i);
            RValue_Save(&r, buffer);
        }
        n = RValue_MakeReal(bad);
        buffer->Write(buffer_s32, &n);
        buffer->Seek(0, 0);
        EXPECT_FALSE(Variable_LoadGlobals(buffer)) << bad;
        EXPECT_EQ(buffer->m_Position, 0);
        EXPECT_EQ(Global(0), 1) << "globals unchanged";
        EXPECT_EQ(GlobalVarFlagsLength, 10000);
    }
    Buffer_Delete(id);
}

}  // namespace

// hp += k, hp *= k and hp -= k on self in the shape a compiler gives them run as one step each in
// the plain loop when hp holds a real; a string, an unset variable and code without a self give
// what the debug loop gives, with the same report.
TEST_F(VarAccessRefs, SelfVariableWithAConstantStoredBackSameInBothLoops) {
    auto update = [](const char* slot) {
        const std::string v = std::string("self.") + slot;
        return ".code t\n push.v " + v + "\n push.i.e 2\n add.i.v\n pop.v.v " + v + "\n push.v " + v +
               "\n push.d 1.5\n mul.d.v\n pop.v.v " + v + "\n push.v " + v + "\n push.i.e 1\n sub.i.v\n pop.v.v " + v +
               "\n push.v " + v + "\n ret.v\n";
    };
    auto outcome = [&](const std::string& text, CInstance* self, bool debugLoop, bool stringHp) {
        if (stringHp) {
            RValue s;
            RValue_InitString(&s, "ab");
            Variable_Instance_SetValue(a[0], 100000, ARRAY_INDEX_NONE, &s);
            RValue_Release(&s);
        } else {
            SetHp(a[0], 1.0);
        }
        console.text.clear();
        Error_Reset();
        g_VMDebuggerAttached = debugLoop;
        RValue r = RunOn(text, self);
        g_VMDebuggerAttached = false;
        std::string out = "kind " + std::to_string(RValue_Kind(&r));
        if (RValue_Kind(&r) == VALUE_REAL) out += " " + std::to_string(r.val);
        RValue_Release(&r);
        return out + " hp " + std::to_string(Hp(a[0])) + " | " + console.text;
    };
    const struct {
        const char* slot;
        CInstance* self;
        bool stringHp;
    } cases[] = {{"0", a[0], false}, {"0", a[0], true}, {"1", a[0], false}, {"0", nullptr, false}};
    for (const auto& c : cases) {
        const std::string plain = outcome(update(c.slot), c.self, false, c.stringHp);
        EXPECT_EQ(plain, outcome(update(c.slot), c.self, true, c.stringHp)) << c.slot << " " << c.stringHp;
    }
    EXPECT_EQ(outcome(update("0"), a[0], false, false), "kind 0 3.500000 hp 3.500000 | ");  // (1 + 2) * 1.5 - 1
    EXPECT_NE(outcome(update("0"), a[0], false, true).find("DoAdd :: Execution Error"), std::string::npos);
}
