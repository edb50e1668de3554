// The object runtime started once for a fuzz target, with the program's wiring (the JSON object
// converts single values through the built-in library), and small helpers to call members.
#pragma once

#include <string>

#include "runner/Runner_Globals.h"
#include "program/Program_Wiring.h"
#include "script_objects/JS_Function.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"
#include "vm/Variable_Access.h"

namespace fuzz_js {

inline void IgnoreExit(int) {}

inline bool Start() {
    Program_Wire();
    g_bHeadless = true;
    g_ErrorExitProcess = IgnoreExit;
    Variable_CreateGlobalObject(0);
    JS_StartRuntime();
    return true;
}

inline RValue Text(const std::string& t) {
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, t.c_str());
    return v;
}

inline QVObjectBase* GlobalMember(const char* name) {
    RValue v = JS_Unset();
    JS_Get(g_VMHooks.globalObject(), &v, name);
    QVObjectBase* o = JS_IsObject(&v) ? v.pObj : nullptr;
    RValue_Release(&v);
    return o;
}

// self.name(args) with name looked up on holder; the result is dropped unless kept. A thrown
// exception is cleared: the target only looks for faults of memory and undefined behaviour.
inline void Method(QVObjectBase* self, QVObjectBase* holder, const char* name, int32_t argc, RValue* args,
                   RValue* keep = nullptr) {
    RValue f = JS_Unset();
    JS_Get(holder, &f, name);
    RValue result = RValue_MakeUndefined();
    if (JS_IsCallable(&f)) JS_Call(self, &result, f.pObj, argc, args);
    RValue_Release(&f);
    VM_ResetException();
    if (keep != nullptr) {
        RValue_Release(keep);
        *keep = result;
    } else {
        RValue_Release(&result);
    }
}

}  // namespace fuzz_js
