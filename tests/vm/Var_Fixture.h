// A small world for the built-in variables: the table registered, one instance as self, a
// current room with its eight backgrounds and views, an argument block, and the two consoles
// captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"
#include "support/ErrorCapture.h"
#include "vm/VM_Context.h"
#include "vm/Variable_BuiltIn.h"
#include "runner/IO_Input.h"
#include "runner/Room_List.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Variable_Host.h"

// Points the runner's globals at objects the fixture owns, so that getters and setters of the
// built-in variable table can be called directly, with self_ as the instance. SetUp saves or
// resets the shared state and TearDown puts it back, so a derived class has to call this SetUp
// before its own steps and this TearDown after them. Reads go through Get and writes through Set,
// which both find the table entry by name with Var; the Real and Text forms also convert and
// release the value.
class VarFixture : public ::testing::Test {
public:
    void SetUp() override {
        g_bHeadless = true;
        savedHost_ = g_ErrorHost;
        g_ErrorHost = {};
        // A hook that does nothing, so a request to end the game simply returns to the test.
        g_ErrorHost.endGame = [] {};
        g_ErrorStopContext = nullptr;
        Error_Reset();
        Error_AllFatal = false;
        Error_Suppressed = false;
        g_ErrorState.occurred = false;
        savedUser_ = g_pUserConsole;
        savedLog_ = g_pRunnerLog;
        g_pUserConsole = &user_;
        g_pRunnerLog = &log_;
        BuiltinVariable_Init();
        // Saved after the table is registered: TearDown brings back the hooks as they stood after
        // BuiltinVariable_Init, whatever a test installs in between.
        savedDrawing_ = g_VariableDrawing;
        savedGraphics_ = g_VariableGraphics;
        savedDates_ = g_VariableDates;
        savedMouse_ = IO_MouseRoomPositionHook;
        savedRoomOrder_ = g_RoomOrder;
        savedRoomTemplates_ = g_RoomTemplates;
        IO_Clear();
        // Captions go first, because the assignment below overwrites the state that refers to
        // them.
        RunnerGameState_ReleaseCaptions();
        g_RunnerGameState = RunnerGameState{};
        // The room holds pointers to its backgrounds and views. They point at members of the
        // fixture, so TearDown has none to free.
        for (int i = 0; i < ROOM_BACKGROUND_COUNT; ++i) room_.backgrounds[i] = &backgrounds_[i];
        for (int i = 0; i < ROOM_VIEW_COUNT; ++i) room_.views[i] = &views_[i];
        Run_Room = &room_;
        savedArgs_ = g_VMArgs;
        savedArgCount_ = g_VMArgCount;
        // Gives all 16 slots a defined kind, so TearDown can release each one whether or not a
        // test filled it.
        for (RValue& a : args_) a = RValue_MakeUndefined();
        g_VMArgs = nullptr;
        g_VMArgCount = 0;
    }
    void TearDown() override {
        for (RValue& a : args_) RValue_Release(&a);
        g_VMArgs = savedArgs_;
        g_VMArgCount = savedArgCount_;
        MEM_FREE(room_.caption);
        // room_ lives on until the fixture is destroyed, so it must not keep the freed pointer.
        room_.caption = nullptr;
        Run_Room = nullptr;
        RunnerGameState_ReleaseCaptions();
        // An entry still pointing at self_ would dangle once the fixture is gone.
        PtrArray_Free(&g_DepthChangedInstances);
        g_VariableDrawing = savedDrawing_;
        g_VariableGraphics = savedGraphics_;
        g_VariableDates = savedDates_;
        IO_MouseRoomPositionHook = savedMouse_;
        IO_Clear();
        g_RoomOrder = savedRoomOrder_;
        g_RoomTemplates = savedRoomTemplates_;
        RoomChangeCode = kRoomChangeNone;
        Error_Reset();
        g_ErrorState.occurred = false;
        g_ErrorHost = savedHost_;
        g_ErrorStopContext = VM_StopContext;
        g_pUserConsole = savedUser_;
        g_pRunnerLog = savedLog_;
    }
    ErrorHostHooks savedHost_{};
    VariableDrawingHooks savedDrawing_{};
    VariableGraphicsHooks savedGraphics_{};
    VariableDateHooks savedDates_{};
    void (*savedMouse_)(int32_t, int32_t*, int32_t*) = nullptr;
    std::vector<int32_t> savedRoomOrder_;
    std::vector<CRoom*> savedRoomTemplates_;

    // Makes the first n slots of args_ the current argument block, argument i the real 10 + i.
    void UseArguments(int32_t n) {
        // n has to stay within the 16 slots of args_. UseArguments(3) gives the reals 10, 11 and
        // 12.
        for (int32_t i = 0; i < n; ++i) RValue_SetReal(&args_[i], 10 + i);
        g_VMArgs = args_;
        g_VMArgCount = n;
    }

    static const BuiltinVariable* Var(const char* name) {
        int32_t id = BuiltinVariable_Find(name);
        return id >= 0 ? BuiltinVariable_Get(id) : nullptr;
    }
    // Reads a variable; ok receives the getter's answer. The value is owned by the caller.
    RValue Get(const char* name, int32_t index = ARRAY_INDEX_NONE, bool* ok = nullptr) {
        RValue out = RValue_MakeUndefined();
        const BuiltinVariable* v = Var(name);
        EXPECT_NE(v, nullptr) << name;
        // EXPECT_NE does not stop the test, so the null check is still needed. An unknown name
        // then yields false and an undefined value.
        bool r = v != nullptr && v->getter(&self_, index, &out);
        if (ok != nullptr) *ok = r;
        return out;
    }
    double GetReal(const char* name, int32_t index = ARRAY_INDEX_NONE) {
        RValue v = Get(name, index);
        EXPECT_EQ(RValue_Kind(&v), VALUE_REAL) << name;
        double d = v.val;
        RValue_Release(&v);
        return d;
    }
    std::string GetText(const char* name) {
        RValue v = Get(name);
        EXPECT_EQ(RValue_Kind(&v), VALUE_STRING) << name;
        const char* t = RValue_GetString(&v);
        // The text is copied before the release below, which may free what t points at.
        std::string s = t != nullptr ? t : "<null>";
        RValue_Release(&v);
        return s;
    }
    bool Set(const char* name, const RValue& value, int32_t index = ARRAY_INDEX_NONE) {
        const BuiltinVariable* v = Var(name);
        EXPECT_NE(v, nullptr) << name;
        // A variable without a setter answers false without failing the test; an unknown name does
        // both.
        if (v == nullptr || v->setter == nullptr) return false;
        return v->setter(&self_, index, &value);
    }
    bool SetReal(const char* name, double d, int32_t index = ARRAY_INDEX_NONE) {
        return Set(name, RValue_MakeReal(d), index);
    }
    bool SetText(const char* name, const char* text) {
        RValue v = RValue_MakeUndefined();
        RValue_SetString(&v, text);
        bool r = Set(name, v);
        RValue_Release(&v);
        return r;
    }

    CInstance self_;
    CRoom room_;
    RoomBackground backgrounds_[ROOM_BACKGROUND_COUNT];
    RoomView views_[ROOM_VIEW_COUNT];
    RValue args_[16];
    CaptureConsole user_, log_;

private:
    tagIConsole* savedUser_ = nullptr;
    tagIConsole* savedLog_ = nullptr;
    RValue* savedArgs_ = nullptr;
    int32_t savedArgCount_ = 0;
};
