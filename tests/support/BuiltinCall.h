// Calls of built-ins by name through the built-in function table, as compiled code calls them:
// with a count the built-in takes, arguments of each kind of value, the result set to the real
// 0 before the call, the name of the built-in being called set for the argument checks, and the
// error report collected.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "support/ErrorCapture.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace builtin_test {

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

inline RValue MakeArg(const Arg& a) {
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

// The argument values of one call, released when it goes.
struct ArgValues {
    std::vector<RValue> values;
    explicit ArgValues(std::initializer_list<Arg> list) {
        for (const Arg& a : list) values.push_back(MakeArg(a));
    }
    ~ArgValues() {
        for (RValue& v : values) RValue_Release(&v);
    }
    ArgValues(const ArgValues&) = delete;
    ArgValues& operator=(const ArgValues&) = delete;
};

struct Result {
    RValue v;
    std::string error;    // the report's text; empty when nothing was reported
    std::string console;  // user-console lines of the call (when a console was given)
    bool fatal = false;
    double Real() const { return v.val; }
    uint32_t Kind() const { return v.kind; }
    bool IsReal() const { return v.kind == VALUE_REAL; }
    bool IsUndefined() const { return v.kind == VALUE_UNDEFINED; }
    std::string Text() const {
        const char* t = RValue_GetString(&v);
        return t ? t : "<none>";
    }
    bool Reported(const std::string& message) const { return error.find(message) != std::string::npos; }
};

// Calls the built-in `name` with args (the built-in may write into them). The error state is
// reset first; what the call reported is left in place for the caller. With a console, it is
// emptied first and r.console holds the lines the call printed, less the error report's own
// line. The result value belongs to the caller.
inline Result CallBuiltin(const char* name, std::vector<RValue>& args, CaptureConsole* console = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    BuiltinFunction* record = Function_GetRecord(id);
    Result r;
    RValue_InitReal(&r.v, 0.0);
    if (record == nullptr) return r;
    // Compiled code never makes a call with a count the built-in does not take (such code is
    // refused before it runs): neither may a test.
    const int32_t argc = static_cast<int32_t>(args.size());
    EXPECT_TRUE(Function_TakesArgumentCount(record, argc)) << name << " is never called with " << argc << " arguments";
    if (!Function_TakesArgumentCount(record, argc)) return r;
    Error_Reset();
    if (console != nullptr) console->text.clear();
    CurrentBuiltinName = record->name;
    record->fn(&r.v, nullptr, nullptr, argc, args.data());
    const RefString* last = g_ErrorState.lastText;
    if (last != nullptr && last->m_pText != nullptr) r.error = last->m_pText;
    r.fatal = Error_FatalEnded;
    if (console != nullptr) {
        r.console = console->text;
        size_t at = r.console.find("ERROR!!! :: ");
        if (at != std::string::npos) r.console.erase(at);
    }
    return r;
}

}  // namespace builtin_test
