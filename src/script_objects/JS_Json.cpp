#include "script_objects/JS_Json.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_Native.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Text.h"
#include "vm/JS_Conversion.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Exception.h"

JSJsonHooks g_JSJsonHooks;

namespace {

constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;
constexpr uint32_t kECW = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;

// A new object with one property per member of a JSON object: scalars through the built-in
// library, nested objects the same way, arrays and null the real 0.
QVObjectBase* JsonToObject(json_object* json) {
    QVObjectBase* o = JS_NewObject();
    json_object_object_foreach(json, name, member) {
        RValue value = RValue_MakeReal(0.0);
        switch (json_object_get_type(member)) {
            case json_type_object: value = JS_ObjectValue(JsonToObject(member)); break;
            case json_type_array:
            case json_type_null: break;
            default:
                if (g_JSJsonHooks.toValue != nullptr) g_JSJsonHooks.toValue(member, &value);
                break;
        }
        RValue stored = value;
        stored.flags = kECW;
        JS_SetNamed(o, name, &stored, kECW);
        RValue_Release(&value);
    }
    return o;
}

// A top level that is no object converts as a member would.
void JsonToResult(json_object* json, RValue* result) {
    RValue_Release(result);
    switch (json_object_get_type(json)) {
        case json_type_object: *result = JS_ObjectValue(JsonToObject(json)); break;
        case json_type_array:
        case json_type_null: *result = RValue_MakeReal(0.0); break;
        default:
            *result = RValue_MakeReal(0.0);
            if (g_JSJsonHooks.toValue != nullptr) g_JSJsonHooks.toValue(json, result);
            break;
    }
}

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void F_JSON_Parse(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JSText text;
    const int status = text.From(JS_Arg(argc, args, 0));
    if (status == JS_EXCEPTION) return;
    if (status == JS_NO_RESULT) {
        JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    json_tokener* tokener = json_tokener_new_ex(JS_JSON_MAX_DEPTH);
    if (tokener == nullptr) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    // The terminating NUL goes in as well: it tells the tokener that the text ends, so a value
    // that only the end completes (5, true, null) is whole rather than waiting for more. json-c
    // takes the length as an int: a longer text is parsed no further than that.
    const bool terminated = text.text[text.length] == '\0';
    const int length = text.length >= 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(text.length) + (terminated ? 1 : 0);
    json_object* json = json_tokener_parse_ex(tokener, text.text, length);
    const json_tokener_error error = json_tokener_get_error(tokener);
    size_t end = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (error == json_tokener_success) {
        // White space after the value is no trailing text.
        while (end < text.length && IsJsonSpace(text.text[end])) ++end;
    }
    if (end < text.length) {
        json_object_put(json);
        char message[128];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %zu of input", end);
        JS_ThrowSyntaxError(message);
        return;
    }
    if (error != json_tokener_success || json == nullptr) {
        json_object_put(json);
        // A complete null text parses to no object: it converts as a null member does.
        if (error == json_tokener_success) {
            JS_SetResultReal(result, 0.0);
            return;
        }
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    JsonToResult(json, result);
    json_object_put(json);
}

void F_JSON_Stringify(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const RValue* v = JS_Arg(argc, args, 0);
    json_object* json = json_object_new_object();
    if (JS_IsObject(v)) {
        QVObjectBase* o = v->pObj;
        JS_PropertyIterator it;
        it.Init(o, PROP_ENUMERABLE);
        RValue name = RValue_MakeUndefined();
        while (it.Next(&name)) {
            const char* key = RValue_GetString(&name);
            RValue value = JS_Unset();
            if (JS_GetProperty(o, &value, key != nullptr ? key : "") == JS_EXCEPTION) {
                RValue_Release(&value);
                RValue_Release(&name);
                json_object_put(json);
                return;
            }
            json_object* member = g_JSJsonHooks.fromValue != nullptr ? g_JSJsonHooks.fromValue(&value) : nullptr;
            json_object_object_add(json, key != nullptr ? key : "", member);
            RValue_Release(&value);
        }
        RValue_Release(&name);
    }
    const char* text = json_object_to_json_string(json);
    JS_SetResultText(result, text, std::strlen(text));
    json_object_put(json);
}

}  // namespace

void JS_InitJSON() {
    QVObjectBase* j = JS_NewObject();
    JS_AddNativeMember(j, "parse", F_JSON_Parse, 0, kCW);
    JS_AddNativeMember(j, "stringify", F_JSON_Stringify, 0, kCW);
    JS_AddGlobal("JSON", j, 0);
}
