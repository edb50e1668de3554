// Shared helpers of the interpreter tests: assemble, run, capture the error report.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AsmProgram.h"
#include "support/AsmRun.h"
#include "support/ErrorCapture.h"
#include "foundation/Console.h"
#include "vm/QVObjectBase.h"
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "vm/VM_Settings.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"

// Locals 0 and 1 set from the given pushes and local 2 from third, then body.
inline std::string Interp_LocalsProgram(const std::string& first, const std::string& second, const std::string& third,
                                        const std::string& body) {
    return ".code t locals=3\n" + first + "\npop.v.v local.0\n" + second + "\npop.v.v local.1\n" + third +
           "\npop.v.v local.2\n" + body;
}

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

    // The instance the runs below run on (none unless a test sets it).
    CInstance* runSelf = nullptr;

    // Runs the first entry of text; answers the result value (undefined when none).
    RValue Run(const std::string& text) { return RunAssembly(text, runSelf); }
    // Runs and answers the reported error text ("" when none).
    std::string RunError(const std::string& text) {
        console.text.clear();
        Error_Reset();
        RValue r = Run(text);
        RValue_Release(&r);
        return console.text;
    }

    // Called before each run of Outcome (a test whose runs change what they run on makes it
    // afresh here).
    virtual void BeforeOutcome() {}
    // How an outcome names a result that is not a string: "real V" for a real, "kind K" else.
    virtual std::string DescribeResult(const RValue& r, uint32_t kind) {
        char buffer[64];
        if (kind == VALUE_REAL)
            std::snprintf(buffer, sizeof buffer, "real %.17g", r.val);
        else
            std::snprintf(buffer, sizeof buffer, "kind %u", kind);
        return buffer;
    }
    // The result (the text of a string, else as DescribeResult names it) and the error report
    // of one run in the plain or the debug loop.
    std::string Outcome(const std::string& text, bool debugLoop) {
        BeforeOutcome();
        console.text.clear();
        Error_Reset();
        g_VMDebuggerAttached = debugLoop;
        RValue r = Run(text);
        g_VMDebuggerAttached = false;
        const uint32_t kind = RValue_Kind(&r);
        std::string out = kind == VALUE_STRING
                              ? std::string("string ") + (RValue_GetString(&r) ? RValue_GetString(&r) : "")
                              : DescribeResult(r, kind);
        RValue_Release(&r);
        return out + " | " + console.text;
    }
    // Runs text in both loops, expects the same outcome, and answers it.
    std::string Both(const std::string& text) {
        std::string plain = Outcome(text, false);
        std::string debug = Outcome(text, true);
        EXPECT_EQ(plain, debug) << text;
        EXPECT_EQ(plain.find("Malformed"), std::string::npos) << text;
        return plain;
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
