// json_decode over arbitrary text: the map it builds is encoded back and decoded again, and the
// secure-map reader takes the same text.
#include "builtins/Json_Convert.h"
#include "data/DS_Table.h"
#include "vm/RValue.h"

#include <cstdint>
#include <string>

namespace {

int32_t Decode(const std::string& text) {
    RValue arg = RValue_MakeUndefined();
    RValue_InitString(&arg, text.c_str());
    arg.flags = 0;
    RValue result = RValue_MakeReal(0.0);
    F_JsonDecode(&result, nullptr, nullptr, 1, &arg);
    RValue_Release(&arg);
    int32_t id = static_cast<int32_t>(result.val);
    RValue_Release(&result);
    return id;
}

std::string Encode(int32_t id) {
    RValue arg = RValue_MakeReal(id);
    RValue result = RValue_MakeReal(0.0);
    F_JsonEncode(&result, nullptr, nullptr, 1, &arg);
    const char* text = RValue_GetString(&result);
    std::string out = text != nullptr ? text : "";
    RValue_Release(&result);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // script strings end at their first NUL
    // A text that does not parse even wrapped as a text answers -1; any other becomes a map.
    int32_t id = Decode(text);
    if (id < -1) __builtin_trap();
    Json_DecodeToMap(text.c_str(), -1);
    if (id < 0) {
        Ds_DestroyAll();
        return 0;
    }
    std::string encoded = Encode(id);
    if (encoded.empty() || encoded[0] != '{') __builtin_trap();
    // What was encoded decodes again to a map, unless it holds a number that is not finite
    // (written "inf" or "nan", which are no JSON).
    int32_t again = Decode(encoded);
    if (again < 0 && encoded.find("inf") == std::string::npos && encoded.find("nan") == std::string::npos)
        __builtin_trap();
    if (again >= 0) (void)Encode(again);
    Json_DecodeToMap(text.c_str(), id);
    Ds_DestroyAll();
    return 0;
}
