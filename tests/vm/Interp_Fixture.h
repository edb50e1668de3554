// Shared helpers of the interpreter tests: assemble, run, capture the error report.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AsmProgram.h"
#include "support/AsmRun.h"
#include "support/ErrorCapture.h"
#include "foundation/Console.h"
#include "vm/QVObjectBase.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"

class InterpTest : public ::testing::Test {
protected:
    CaptureConsole console;
    tagIConsole* savedConsole = nullptr;
    bool savedHeadless = false;

    void SetUp() override {
        savedConsole = g_pUserConsole;
        g_pUserConsole = &console;
        savedHeadless = g_bHeadless;
        g_bHeadless = true;
        g_ErrorExitProcess = RecordExitCode;
        g_RecordedExitCode = 0;
        Error_Reset();
        g_ComparisonEpsilon = 0.00001;
        RegisterTestBuiltins();
    }
    void TearDown() override {
        g_pUserConsole = savedConsole;
        g_bHeadless = savedHeadless;
        Error_Reset();
        QVObjectBase_PurgePool();
    }

    // Runs the first entry of text; answers the result value (undefined when none).
    RValue Run(const std::string& text) { return RunAssembly(text); }
    // Runs and answers the reported error text ("" when none).
    std::string RunError(const std::string& text) {
        console.text.clear();
        Error_Reset();
        RValue r = Run(text);
        RValue_Release(&r);
        return console.text;
    }

    static void MakeInt32(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetInt32(r, static_cast<int32_t>(a[0].val)); }
    static void MakeInt64(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
        RValue_SetInt64(r, static_cast<int64_t>(a[0].val) * static_cast<int64_t>(a[1].val) + static_cast<int64_t>(a[2].val));
    }
    static void MakeBool(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetBool(r, a[0].val != 0); }
    static void MakeUndefined(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetKind(r, VALUE_UNDEFINED); }
    static void MakeUnset(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetKind(r, VALUE_UNSET); }
    static void MakeArray(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
        RValue_ArraySet(r, &a[0], 0);
    }
    static void MakeString(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetString(r, "abc"); }
    static void CountArgs(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
        double s = 0;
        for (int32_t i = 0; i < argc; ++i) s = s * 10 + a[i].val;
        RValue_SetReal(r, s);
    }

public:
    static void RegisterTestBuiltins() {
        int32_t id;
        if (Function_Find("t_int32", &id)) return;
        Function_Add("t_int32", MakeInt32, 1, 0);
        Function_Add("t_int64", MakeInt64, 3, 0);
        Function_Add("t_bool", MakeBool, 1, 0);
        Function_Add("t_undefined", MakeUndefined, 0, 0);
        Function_Add("t_unset", MakeUnset, 0, 0);
        Function_Add("t_array", MakeArray, 1, 0);
        Function_Add("t_string", MakeString, 0, 0);
        Function_Add("t_digits", CountArgs, -1, 0);
    }
};
