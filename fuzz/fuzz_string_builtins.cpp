// The string built-ins over hostile bytes (invalid and cut-short UTF-8, NULs inside a string),
// called through the function table as scripts call them. The input is two signed bytes (a
// position and a count), then a text and a pattern split at the first 0xFF byte. Besides
// running every built-in, it checks what must hold for any text: a piece copied out and deleted
// goes back in where it was, replacing a pattern by itself changes nothing, and positions kept
// for a long text between calls agree with a fresh walk of a copy.
#include "Fuzz_Quiet.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "builtins/Function_Math.h"
#include "foundation/Console.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

RValue Str(const std::string& bytes) {
    RValue v = RValue_MakeUndefined();
    v.pRefString = RefString_CreateN(bytes.data(), static_cast<int32_t>(bytes.size()));
    v.kind = VALUE_STRING;
    return v;
}

RValue Shared(const RValue& s) {
    RValue v;
    COPY_RValue(&v, &s);
    return v;
}

// Calls a built-in by name; the arguments are consumed, the result belongs to the caller.
RValue Call(const char* name, std::initializer_list<RValue> list) {
    std::vector<RValue> args(list);
    int32_t id = -1;
    if (!Function_Find(name, &id)) std::abort();
    BuiltinFunction* record = Function_GetRecord(id);
    CurrentBuiltinName = record->name;
    RValue result = RValue_MakeReal(0.0);
    record->fn(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (RValue& a : args) RValue_Release(&a);
    if (Error_FatalEnded) std::abort();
    return result;
}

std::string TextOf(RValue v) {
    const char* t = RValue_GetString(&v);
    std::string s = t != nullptr ? t : "";
    RValue_Release(&v);
    return s;
}

double RealOf(RValue v) {
    double d = v.val;
    if (!RValue_IsReal(&v)) std::abort();
    return d;
}

void Drop(RValue v) { RValue_Release(&v); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz_QuietHeadless();
    Error_DialogsEnabled = false;
    InitMathFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 14)) return 0;
    const double a = static_cast<int8_t>(data[0]), b = static_cast<int8_t>(data[1]);
    data += 2;
    size -= 2;
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
    const size_t textSize = split != nullptr ? static_cast<size_t>(split - data) : size;
    const std::string bytes(reinterpret_cast<const char*>(data), textSize);
    const std::string patternBytes = split != nullptr ? std::string(reinterpret_cast<const char*>(split + 1), size - textSize - 1) : "";
    // What the built-ins see of a string is its text up to the first NUL.
    const std::string text = bytes.c_str();
    const std::string pattern = patternBytes.c_str();

    RValue t = Str(bytes);
    RValue p = Str(patternBytes);

    const double length = RealOf(Call("string_length", {Shared(t)}));
    const double byteLength = RealOf(Call("string_byte_length", {Shared(t)}));
    if (length < 0 || length > byteLength || byteLength != static_cast<double>(text.size())) std::abort();

    // A piece copied out and deleted goes back in where it was.
    const double at = length > 0 ? 1 + std::fmod(std::abs(a), length) : 1;
    const std::string piece = TextOf(Call("string_copy", {Shared(t), RValue_MakeReal(at), RValue_MakeReal(b)}));
    RValue rest = Call("string_delete", {Shared(t), RValue_MakeReal(at), RValue_MakeReal(b)});
    if (TextOf(Call("string_insert", {Str(piece), rest, RValue_MakeReal(at)})) != text) std::abort();

    // Replacing a pattern by itself changes nothing; a position found is a count of at least 1.
    if (TextOf(Call("string_replace_all", {Shared(t), Shared(p), Shared(p)})) != text) std::abort();
    const double pos = RealOf(Call("string_pos", {Shared(p), Shared(t)}));
    const double count = RealOf(Call("string_count", {Shared(p), Shared(t)}));
    if (pos < 0 || pos > length || (pos > 0 && count < 1)) std::abort();

    // Positions kept for the text (walked in this order) agree with a fresh copy's.
    for (double index : {a, b, length, a + b, 1.0, length / 2}) {
        RValue fresh = Str(text);
        if (TextOf(Call("string_char_at", {Shared(t), RValue_MakeReal(index)})) !=
            TextOf(Call("string_char_at", {Shared(fresh), RValue_MakeReal(index)})))
            std::abort();
        if (RealOf(Call("string_ord_at", {Shared(t), RValue_MakeReal(index)})) !=
            RealOf(Call("string_ord_at", {Shared(fresh), RValue_MakeReal(index)})))
            std::abort();
        RValue_Release(&fresh);
    }

    // The rest only has to run.
    Drop(Call("string_replace", {Shared(t), Shared(p), Str("x")}));
    Drop(Call("string_upper", {Shared(t)}));
    Drop(Call("string_lower", {Shared(t)}));
    Drop(Call("string_letters", {Shared(t)}));
    Drop(Call("string_digits", {Shared(t)}));
    Drop(Call("string_lettersdigits", {Shared(t)}));
    Drop(Call("string_repeat", {Shared(t), RValue_MakeReal(b)}));
    Drop(Call("string_byte_at", {Shared(t), RValue_MakeReal(a)}));
    Drop(Call("string_set_byte_at", {Shared(t), RValue_MakeReal(a), RValue_MakeReal(b)}));
    Drop(Call("string_insert", {Shared(p), Shared(t), RValue_MakeReal(b)}));
    Drop(Call("ord", {Shared(t)}));
    Drop(Call("chr", {RValue_MakeReal(a * 1000 + b)}));
    Drop(Call("ansi_char", {RValue_MakeReal(a)}));
    Drop(Call("string_format", {RValue_MakeReal(a * 3.25), RValue_MakeReal(b), RValue_MakeReal(a)}));
    Drop(Call("string", {Shared(t)}));
    RValue_Release(&t);
    RValue_Release(&p);
    Error_Reset();
    return 0;
}
