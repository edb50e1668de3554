// A small world for variable access and with-blocks: the built-in variable table, named global
// and instance slots, a global object, a current room with instances of two objects, and a
// built-in "t_log" that records the reals it is given (with-block visiting order).
#pragma once

#include <vector>

#include "Interp_Fixture.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_State.h"

inline std::vector<double>& VarAccessLog() {
    static std::vector<double> log;
    return log;
}

class VarAccessTest : public InterpTest {
protected:
    CRoom* room = nullptr;
    int32_t objA = -1, objB = -1, objEmpty = -1;
    std::vector<CInstance*> a;  // instances of objA in creation order
    std::vector<CInstance*> b;  // instances of objB

    static void Log(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
        for (int32_t i = 0; i < argc; ++i) VarAccessLog().push_back(args[i].val);
        RValue_SetReal(r, 0.0);
    }

    void SetUp() override {
        InterpTest::SetUp();
        int32_t id;
        if (!Function_Find("t_log", &id)) Function_Add("t_log", Log, -1, 0);
        VarAccessLog().clear();
        BuiltinVariable_Init();
        Variable_InitGlobalFlags();
        // Slots: globals score (0), t_int32 (1: named like a built-in function), level (2);
        // instance variables hp (0), tag (1).
        Variable_InitNameTables(4, 4, 0);
        Variable_SetName("score", -5, 0);
        Variable_SetName("t_int32", -5, 1);
        Variable_SetName("level", -5, 2);
        Variable_SetName("hp", -1, 0);
        Variable_SetName("tag", -1, 1);
        Variable_CreateGlobalObject(4);
        objA = Object_Add();
        objB = Object_Add();
        objEmpty = Object_Add();
        room = Room_New();
        Run_Room = room;
        g_LastInstanceId = 100000;
        for (int i = 0; i < 3; ++i) a.push_back(room->CreateInstance(float(i), 0.0f, objA));
        for (int i = 0; i < 2; ++i) b.push_back(room->CreateInstance(float(10 + i), 0.0f, objB));
        // Each instance's hp is its position in its object's list (A: 1, 2, 3; B: 11, 12).
        for (size_t i = 0; i < a.size(); ++i) SetHp(a[i], double(i + 1));
        for (size_t i = 0; i < b.size(); ++i) SetHp(b[i], double(11 + i));
    }

    void TearDown() override {
        ChangedObjectInstances.count = 0;
        ActivationChangedInstances.count = 0;
        PtrArray_Free(&ChangedObjectInstances);
        PtrArray_Free(&ActivationChangedInstances);
        PtrArray_Free(&g_DepthChangedInstances);
        Run_Room = nullptr;
        Room_Delete(room);
        Instance_HashClear();
        Object_FreeAll();
        Variable_FreeGlobalObject();
        g_VMHooks.globalObject = Variable_HookGlobalObject;
        Variable_FreeNameTables();
        BuiltinVariable_Free();
        VM_FreeWithList();
        InterpTest::TearDown();
    }

    static void SetHp(CInstance* i, double v) {
        RValue r = RValue_MakeReal(v);
        Variable_Instance_SetValue(i, 100000, ARRAY_INDEX_NONE, &r);
    }
    static double Hp(CInstance* i) {
        RValue r = RValue_MakeReal(-1);
        Variable_Instance_GetValue(i, 100000, ARRAY_INDEX_NONE, &r);
        double v = r.val;
        RValue_Release(&r);
        return v;
    }
    static double Global(int32_t slot) {
        RValue r = RValue_MakeReal(-1);
        Variable_Global_GetValue(100000 + slot, ARRAY_INDEX_NONE, &r);
        double v = RValue_Kind(&r) == VALUE_REAL ? r.val : -99;
        RValue_Release(&r);
        return v;
    }

    // Runs the first entry of text on self and other; answers the result (undefined when none).
    RValue RunOn(const std::string& text, CInstance* self, CInstance* other = nullptr) {
        AsmProgram p(text);
        EXPECT_TRUE(p.ok()) << p.error();
        RValue result = RValue_MakeUndefined();
        if (p.ok()) Code_Execute(self, other, p.CodeAt(0), &result);
        return result;
    }
    double RunReal(const std::string& text, CInstance* self, CInstance* other = nullptr) {
        RValue r = RunOn(text, self, other);
        double v = RValue_Kind(&r) == VALUE_REAL ? r.val : -99;
        RValue_Release(&r);
        return v;
    }
    std::string RunErrorOn(const std::string& text, CInstance* self, CInstance* other = nullptr) {
        console.text.clear();
        Error_Reset();
        RValue r = RunOn(text, self, other);
        RValue_Release(&r);
        return console.text;
    }
};
