// A game file with compiled code, built in memory from assembler text and loaded the way the
// runner loads one: the header pass binds the variables and keeps the code table, the chunk
// walk loads the scripts, fixes up the code and binds the functions, and the scripts are
// prepared. The user console is captured ("show_debug_message" output and error reports).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "GameBuilder.h"
#include "GameBuilder_Code.h"
#include "Interp_Fixture.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Code.h"
#include "runner/GameFile_Load.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Variable.h"
#include "vm/Script_Main.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"

inline std::vector<double>& CodeGameLog() {
    static std::vector<double> log;
    return log;
}

class CodeGameTest : public InterpTest {
protected:
    CGameBuilder builder;
    GameCodeDesc code;
    std::string loadError;
    tagIConsole* savedLog = nullptr;
    CaptureConsole runnerLog;

    static void Log(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
        for (int32_t i = 0; i < argc; ++i) CodeGameLog().push_back(RValue_Kind(&args[i]) == VALUE_REAL ? args[i].val : -1);
        RValue_SetReal(r, argc);
    }

    void SetUp() override {
        InterpTest::SetUp();
        savedLog = g_pRunnerLog;
        g_pRunnerLog = &runnerLog;
        CodeGameLog().clear();
        builder.header.version = 16;
        BuiltinVariable_Init();
    }

    void TearDown() override {
        GameFile_FreeCode();
        GameFile_Free();
        for (const char* tag : {"SCPT", "CODE", "FUNC"}) GameFile_SetChunkLoader(tag, nullptr);
        for (const char* tag : {"VARI", "CODE"}) GameFile_SetHeaderPassLoader(tag, nullptr);
        g_VMHooks.globalObject = Variable_HookGlobalObject;
        Variable_FreeNameTables();
        BuiltinVariable_Free();
        Function_Free();
        g_pRunnerLog = savedLog;
        InterpTest::TearDown();
    }

    // A test's own built-ins, added to the table before the file's functions are bound.
    virtual void AddBuiltins() {}

    // Builds the file from `builder` and `code` and loads it. False (with loadError) when the
    // builder or the load refuses.
    bool Load() {
        std::string error;
        if (!GameBuilder_AddCode(builder, code, &error)) {
            loadError = "builder: " + error;
            return false;
        }
        std::vector<uint8_t> bytes;
        if (!builder.Build(bytes, &error)) {
            loadError = "builder: " + error;
            return false;
        }
        return LoadBytes(bytes);
    }

    bool LoadBytes(const std::vector<uint8_t>& bytes) {
        uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(bytes.size() + 1));
        std::memcpy(data, bytes.data(), bytes.size());
        GameFile_Adopt(data, bytes.size());
        GameFile_ClearError();
        if (!Code_Load()) {
            loadError = GameFile_LastError();
            return false;
        }
        // The test built-ins join the table before the functions are bound.
        InterpTest::RegisterTestBuiltins();
        Function_Add("t_log", Log, -1, 0);
        AddBuiltins();
        if (!GameFile_LoadChunks()) {
            loadError = GameFile_LastError();
            return false;
        }
        if (!Script_Prepare()) {
            loadError = "scripts not prepared";
            return false;
        }
        return true;
    }

    // Runs script `name` with real arguments; answers its result.
    RValue Call(const std::string& name, std::vector<double> args = {}) {
        std::vector<RValue> block;
        for (double d : args) block.push_back(RValue_MakeReal(d));
        RValue result = RValue_MakeUndefined();
        Script_Perform(Script_Find(name.c_str()), nullptr, nullptr, static_cast<int32_t>(block.size()), &result,
                       block.empty() ? nullptr : block.data());
        return result;
    }
    double CallReal(const std::string& name, std::vector<double> args = {}) {
        RValue r = Call(name, std::move(args));
        double v = RValue_Kind(&r) == VALUE_REAL ? r.val : -99;
        RValue_Release(&r);
        return v;
    }
};
