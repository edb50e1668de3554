// The JSON object: parse reads a JSON text with json-c into a new object, stringify writes the
// enumerable own properties of an object. Single values are converted by the built-in library's
// JSON conversions, reached through hooks the program's wiring fills.
#pragma once

#include "vm/RValue.h"

struct json_object;

struct JSJsonHooks {
    // A new json-c value for a script value (null for JSON null).
    json_object* (*fromValue)(const RValue* value) = nullptr;
    // The script value of a JSON scalar.
    void (*toValue)(json_object* json, RValue* out) = nullptr;
};
extern JSJsonHooks g_JSJsonHooks;

void JS_InitJSON();
// Deepest nesting JSON.parse accepts (json-c's tokener depth); deeper texts are parse errors.
constexpr int JS_JSON_MAX_DEPTH = 64;
