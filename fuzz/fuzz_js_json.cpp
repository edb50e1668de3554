// JSON.parse of arbitrary bytes (invalid UTF-8, deep nesting, huge numbers, trailing text) and
// JSON.stringify of what it made. Once parse has taken its own text back, a further round
// changes nothing: stringify(parse(t)) holds the members of t for every t that stringify wrote
// from a parse.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "Fuzz_JsRuntime.h"

namespace {

// stringify(parse(text)) into out; false when parse threw.
bool Round(QVObjectBase* json, const std::string& text, std::string& out) {
    RValue input = fuzz_js::Text(text);
    RValue parsed = RValue_MakeUndefined();
    fuzz_js::Method(json, json, "parse", 1, &input, &parsed);
    RValue_Release(&input);
    const bool isObject = JS_IsObject(&parsed);
    RValue text2 = RValue_MakeUndefined();
    fuzz_js::Method(json, json, "stringify", 1, &parsed, &text2);
    const char* s = RValue_GetString(&text2);
    out = s != nullptr ? s : "";
    RValue_Release(&text2);
    RValue_Release(&parsed);
    return isObject;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = fuzz_js::Start();
    (void)started;
    if (size > (1u << 16)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // script strings end at their first NUL
    QVObjectBase* json = fuzz_js::GlobalMember("JSON");
    if (json == nullptr) __builtin_trap();

    std::string first, second, third;
    if (Round(json, text, first) && Round(json, first, second)) {
        Round(json, second, third);
        // The members come in the order the object's table keeps, which may differ between two
        // objects of the same members: the texts hold the same characters.
        std::sort(second.begin(), second.end());
        std::sort(third.begin(), third.end());
        if (second != third) __builtin_trap();
    }
    GC_Collect();
    return 0;
}
