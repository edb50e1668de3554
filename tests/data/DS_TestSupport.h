// Fixture for the data-structure tests: calls ds_* built-ins by name through the built-in
// function table as compiled code does, records the error report and the user-console lines
// each call produced, and destroys every structure afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "data/DS_Functions.h"
#include "data/DS_Table.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace dstest {

struct I32 {
    int32_t v;
};
struct I64 {
    int64_t v;
};
struct Bool {
    bool v;
};
struct Undef {};
// A plain value passed as it is (the caller keeps ownership).
struct Raw {
    RValue v;
};
using Arg = std::variant<double, const char*, I32, I64, Bool, Undef, Raw>;

inline RValue Make(const Arg& a) {
    RValue v = RValue_MakeUndefined();
    if (auto* d = std::get_if<double>(&a)) {
        RValue_InitReal(&v, *d);
    } else if (auto* s = std::get_if<const char*>(&a)) {
        RValue_InitString(&v, *s);
        v.flags = 0;
    } else if (auto* i = std::get_if<I32>(&a)) {
        RValue_SetInt32(&v, i->v);
    } else if (auto* l = std::get_if<I64>(&a)) {
        RValue_SetInt64(&v, l->v);
    } else if (auto* b = std::get_if<Bool>(&a)) {
        RValue_SetBool(&v, b->v);
    } else if (auto* r = std::get_if<Raw>(&a)) {
        COPY_RValue(&v, &r->v);
    }
    return v;
}

// Collects what is printed on a console.
class CaptureConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        char line[2048];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(line, sizeof line, format, ap);
        va_end(ap);
        text += line;
    }
    std::string text;
};

struct Result {
    RValue v;
    std::string error;    // the report's text; empty when nothing was reported
    std::string console;  // user-console lines of the call
    bool fatal = false;
    double Real() const { return v.val; }
    uint32_t Kind() const { return v.kind; }
    bool IsUndefined() const { return v.kind == VALUE_UNDEFINED; }
    std::string Text() const {
        const char* t = RValue_GetString(&v);
        return t ? t : "<none>";
    }
    bool Reported(const std::string& message) const { return error.find(message) != std::string::npos; }
};

inline int s_exitCode = 0;
inline void RecordExit(int code) { s_exitCode = code; }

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
        g_ErrorExitProcess = RecordExit;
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
        std::vector<RValue> args;
        for (const Arg& a : list) args.push_back(Make(a));
        Result r = CallWith(name, args);
        for (RValue& a : args) RValue_Release(&a);
        return r;
    }
    // The same with an argument array the caller owns (to see what a built-in writes into it).
    Result CallWith(const char* name, std::vector<RValue>& args) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        BuiltinFunction* record = Function_GetRecord(id);
        Result r;
        RValue_InitReal(&r.v, 0.0);
        if (record == nullptr) return r;
        Error_Reset();
        console.text.clear();
        CurrentBuiltinName = record->name;
        record->fn(&r.v, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        if (Error_LastText != nullptr && Error_LastText->m_pText != nullptr) r.error = Error_LastText->m_pText;
        r.fatal = Error_FatalEnded;
        // Only the lines the structures print, not the error report's own console line.
        r.console = console.text;
        size_t at = r.console.find("ERROR!!! :: ");
        if (at != std::string::npos) r.console.erase(at);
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
