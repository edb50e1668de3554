// A game held in memory for the object, room and event tests: code assembled from text, object
// types and rooms from the builder loaded through the chunk walk, the built-ins registered, and
// ticks of the runner's own main loop (no pacing). The user console is captured, so
// show_debug_message output is what the tests read.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AsmProgram.h"
#include "GameBuilder.h"
#include "GameBuilder_Objects.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "builtins/Function_Game.h"
#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "runner/Async_Request.h"
#include "runner/Event_Class.h"
#include "runner/Event_Dispatch.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "vm/QVObjectBase.h"
#include "runner/Room.h"
#include "runner/Room_List.h"
#include "runner/Room_Run.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Globals.h"
#include "runner/IO_Input.h"
#include "runner/Runner_MainLoop.h"
#include "foundation/Message_Pump.h"
#include "support/ErrorCapture.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/Variable_BuiltIn.h"

using runner_test::PrintCode;

// A built-in variable as game code reaches it through the calling instance ("self.#ID"), for
// Var and Store of support/GameCode.h.
inline std::string BuiltinVar(const char* name) {
    if (BuiltinVariable_Find(name) < 0) BuiltinVariable_Init();
    const int32_t id = BuiltinVariable_Find(name);
    EXPECT_GE(id, 0) << name;
    return "self.#" + std::to_string(id);
}

class ObjectRoomTest : public ::testing::Test {
protected:
    CaptureConsole console;
    CaptureConsole log;
    tagIConsole* savedConsole = nullptr;
    tagIConsole* savedLog = nullptr;
    bool savedHeadless = false;
    bool savedPacing = true;
    std::unique_ptr<AsmProgram> program;
    CGameBuilder builder;
    std::vector<ObjectDesc> objects;
    std::vector<RoomDesc> rooms;
    bool ended = false;

    void SetUp() override {
        savedConsole = g_pUserConsole;
        savedLog = g_pRunnerLog;
        g_pUserConsole = &console;
        g_pRunnerLog = &log;
        savedHeadless = g_bHeadless;
        g_bHeadless = false;
        g_ErrorExitProcess = RecordExitCode;
        g_RecordedExitCode = 0;
        Error_Reset();
        Error_DialogsEnabled = false;
        Function_Free();
        InitGameFunctions();
        InitMiscFunctions();
        InitDSFunctions();
        ObjectRoom_Init();
        Run_InitState();
        g_EventDepth = 0;
        // Play has begun as at the end of the start-up; the ticks do not wait for the clock.
        g_bRunning = true;
        savedPacing = g_bFramePacing;
        g_bFramePacing = false;
        builder.header.version = 14;
        builder.header.lastInstanceId = 200000;
    }

    void TearDown() override {
        Room_FreeRunState();
        Async_FreeAll();
        Room_FreeAll();
        Object_FreeAll();
        Code_FreeArray();
        GameFile_Free();
        program.reset();
        Function_Free();
        Run_InitState();
        g_bFramePacing = savedPacing;
        g_RunnerGameState.currentRoom = -1;
        g_pUserConsole = savedConsole;
        g_pRunnerLog = savedLog;
        g_bHeadless = savedHeadless;
        Error_Reset();
        Error_DialogsEnabled = true;
        QVObjectBase_PurgePool();
    }

    // Assembles the code (entries are numbered in order: the index of each ".code"), builds
    // the objects and rooms and loads them through the chunk walk, after `spoil` (when given)
    // changed the built file. False on a refusal.
    bool Load(const std::string& code, std::vector<int32_t> order = {0},
              const std::function<void(std::vector<uint8_t>&)>& spoil = {}) {
        program = std::make_unique<AsmProgram>(code);
        EXPECT_TRUE(program->ok()) << program->error();
        if (!program->ok()) return false;
        program->Install();
        if (!objects.empty()) GameBuilder_AddObjects(builder, objects);
        if (!rooms.empty()) GameBuilder_AddRooms(builder, rooms);
        builder.header.roomOrder = order;
        // This load is the chunk walk alone, without the header pass that reads the general
        // chunk first in a shuffled file: the records are read by the header's version, so the
        // chunks keep the usual order here (the games the runner loads whole take any order).
        builder.tableOrder = true;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(builder.Build(bytes, &error)) << error;
        if (spoil) spoil(bytes);
        uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(data, bytes.data(), bytes.size());
        GameFile_Adopt(data, bytes.size());
        g_VMSettings.game.compiledCodePresent = true;
        GameFile_ClearError();
        return GameFile_LoadChunks();
    }

    // Index of a ".code" block by name.
    int32_t Code(const std::string& name) const {
        for (size_t i = 0; i < program->CodeCount(); ++i)
            if (program->output().codeNames[i] == name) return static_cast<int32_t>(i);
        return -1;
    }

    // One tick of the main loop: the runner's own tick and step, with no pacing. A game that
    // ends leaves the loop as the runner's entry does, with the game's end.
    void Tick() {
        if (ended) return;
        IO_SnapshotTouch();
        Mainloop_Process();
        if (!g_bRunning) {
            Game_End();
            ended = true;
        }
    }

    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }

    std::string Out() {
        std::string t = console.text;
        console.text.clear();
        return t;
    }
};
