// Fixture for the data-structure tests: calls ds_* built-ins by name through the built-in
// function table as compiled code does, records the error report and the user-console lines
// each call produced, and destroys every structure afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DS_Functions.h"
#include "data/DS_Table.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "vm/VM_Settings.h"
#include "support/BuiltinCall.h"
#include "support/ErrorCapture.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace dstest {

using namespace builtin_test;

class DsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int32_t id = -1;
        if (!Function_Find("ds_set_precision", &id)) InitDSFunctions();
        g_bHeadless = true;
        Error_DialogsEnabled = false;
    }
    void SetUp() override {
        Error_Reset();
        oldExit = g_ErrorExitProcess;
        g_ErrorExitProcess = RecordExitCode;
        oldUser = g_pUserConsole;
        g_pUserConsole = &console;
        SetGridAccessChecking(true);
        Ds_SetPrecision(0.00000001);
    }
    void TearDown() override {
        for (RValue& r : results) RValue_Release(&r);
        Ds_DestroyAll();
        SetGridAccessChecking(true);
        Ds_SetPrecision(0.00000001);
        g_pUserConsole = oldUser;
        Error_Reset();
        g_ErrorExitProcess = oldExit;
    }

    // Calls the built-in by name with the given arguments; the result stays alive until the
    // end of the test.
    Result Call(const char* name, std::initializer_list<Arg> list) {
        ArgValues args(list);
        return CallWith(name, args.values);
    }
    // The same with an argument array the caller owns (to see what a built-in writes into it).
    Result CallWith(const char* name, std::vector<RValue>& args) {
        Result r = CallBuiltin(name, args, &console);
        Error_Reset();
        results.push_back(r.v);
        return r;
    }
    int32_t Id(const char* create, std::initializer_list<Arg> list = {}) {
        Result r = Call(create, list);
        EXPECT_EQ(r.error, "") << create;
        return static_cast<int32_t>(r.Real());
    }

    CaptureConsole console;
    tagIConsole* oldUser = nullptr;
    std::vector<RValue> results;
    void (*oldExit)(int) = nullptr;
};

inline const char kIdError[] = "Data structure with index does not exist.";

}  // namespace dstest
