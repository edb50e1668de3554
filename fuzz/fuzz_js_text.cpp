// The String members of the object runtime over arbitrary bytes (invalid and cut-short UTF-8,
// lone surrogates written as bytes, long texts): the input as a String object, pieces of it as
// the arguments, and for-in over the String object's indices.
#include <cstdint>
#include <cstring>
#include <string>

#include "Fuzz_JsRuntime.h"
#include "script_objects/JS_Iterator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = fuzz_js::Start();
    (void)started;
    if (size > (1u << 14)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // script strings end at their first NUL
    QVObjectBase* stringProto = g_JSProto.string;
    if (stringProto == nullptr) __builtin_trap();

    RValue input = fuzz_js::Text(text);
    RValue wrapped = RValue_MakeUndefined();
    JS_ToObject(&wrapped, &input);
    QVObjectBase* s = wrapped.pObj;
    const size_t half = text.size() / 2;
    RValue pieces[3] = {fuzz_js::Text(text.substr(0, 1)), fuzz_js::Text(text.substr(half, 3)),
                        fuzz_js::Text("$&$'$`$$$")};
    RValue numbers[2] = {RValue_MakeReal(static_cast<double>(half)), RValue_MakeReal(-1.5)};
    for (const char* name : {"charAt", "charCodeAt", "slice", "substring"}) fuzz_js::Method(s, stringProto, name, 2, numbers);
    for (const char* name : {"indexOf", "lastIndexOf", "split", "localeCompare", "concat"}) {
        RValue args[2] = {pieces[1], numbers[0]};
        fuzz_js::Method(s, stringProto, name, 2, args);
    }
    RValue replaceArgs[2] = {pieces[1], pieces[2]};
    fuzz_js::Method(s, stringProto, "replace", 2, replaceArgs);
    RValue splitArgs[1] = {pieces[0]};
    fuzz_js::Method(s, stringProto, "split", 1, splitArgs);
    for (const char* name : {"toUpperCase", "toLowerCase", "trim", "toString"})
        fuzz_js::Method(s, stringProto, name, 0, nullptr);
    // fromCharCode of the input read as 16-bit units (surrogates paired, lone or reversed).
    if (QVObjectBase* ctor = fuzz_js::GlobalMember("String")) {
        RValue units[32];
        int32_t count = 0;
        for (size_t i = 0; i + 1 < text.size() && count < 32; i += 2)
            units[count++] = RValue_MakeReal(static_cast<unsigned char>(text[i]) << 8 | static_cast<unsigned char>(text[i + 1]));
        fuzz_js::Method(ctor, ctor, "fromCharCode", count, units);
    }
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
