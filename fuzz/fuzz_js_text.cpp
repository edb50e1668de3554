// The object runtime's text natives over arbitrary bytes: JSON.parse of the input and
// JSON.stringify of what it made; the String members on the input as a String object, with
// pieces of the input as their arguments; for-in over the String object's indices.
#include <cstdint>
#include <cstring>
#include <string>

#include "runner/Runner_Globals.h"
#include "script_objects/JS_Function.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"
#include "vm/Variable_Access.h"

namespace {

void IgnoreExit(int) {}

RValue Text(const std::string& t) {
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, t.c_str());
    return v;
}

QVObjectBase* GlobalMember(const char* name) {
    RValue v = JS_Unset();
    JS_Get(g_VMHooks.globalObject(), &v, name);
    QVObjectBase* o = JS_IsObject(&v) ? v.pObj : nullptr;
    RValue_Release(&v);
    return o;
}

// this.name(args); the result is dropped unless kept.
void Method(QVObjectBase* self, QVObjectBase* holder, const char* name, int32_t argc, RValue* args, RValue* keep = nullptr) {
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

bool Start() {
    g_bHeadless = true;
    g_ErrorExitProcess = IgnoreExit;
    Variable_CreateGlobalObject(0);
    JS_StartRuntime();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = Start();
    (void)started;
    if (size > (1u << 14)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // script strings end at their first NUL
    QVObjectBase* json = GlobalMember("JSON");
    QVObjectBase* stringProto = g_JSProto.string;
    if (json == nullptr || stringProto == nullptr) __builtin_trap();

    RValue input = Text(text);
    RValue parsed = RValue_MakeUndefined();
    Method(json, json, "parse", 1, &input, &parsed);
    Method(json, json, "stringify", 1, &parsed);
    RValue_Release(&parsed);

    RValue wrapped = RValue_MakeUndefined();
    JS_ToObject(&wrapped, &input);
    QVObjectBase* s = wrapped.pObj;
    const size_t half = text.size() / 2;
    RValue pieces[3] = {Text(text.substr(0, 1)), Text(text.substr(half, 3)), Text("$&$'$`$$$")};
    RValue numbers[2] = {RValue_MakeReal(static_cast<double>(half)), RValue_MakeReal(-1.5)};
    for (const char* name : {"charAt", "charCodeAt", "slice", "substring"}) Method(s, stringProto, name, 2, numbers);
    for (const char* name : {"indexOf", "lastIndexOf", "split", "localeCompare", "concat"}) {
        RValue args[2] = {pieces[1], numbers[0]};
        Method(s, stringProto, name, 2, args);
    }
    RValue replaceArgs[2] = {pieces[1], pieces[2]};
    Method(s, stringProto, "replace", 2, replaceArgs);
    RValue splitArgs[1] = {pieces[0]};
    Method(s, stringProto, "split", 1, splitArgs);
    for (const char* name : {"toUpperCase", "toLowerCase", "trim", "toString"}) Method(s, stringProto, name, 0, nullptr);
    // The indices enumerate and read as characters.
    JS_PropertyIterator it;
    it.Init(s, PROP_ENUMERABLE);
    RValue name = RValue_MakeUndefined();
    RValue value = JS_Unset();
    for (int n = 0; n < 64 && it.Next(&name); ++n) {
        const char* key = RValue_GetString(&name);
        JS_Get(s, &value, key != nullptr ? key : "");
    }
    RValue_Release(&name);
    RValue_Release(&value);

    for (RValue& p : pieces) RValue_Release(&p);
    RValue_Release(&wrapped);
    RValue_Release(&input);
    GC_Collect();
    return 0;
}
