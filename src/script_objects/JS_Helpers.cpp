/*
 * Small shared steps for native routines: reading an argument, converting it to an integer and
 * writing the result. The result setters overwrite a slot that already holds a value, so whatever
 * it held is released along the way.
 */
#include "script_objects/JS_Helpers.h"

#include <cmath>

#include "script_objects/JS_Function.h"

const RValue* JS_Arg(int32_t argc, const RValue* args, int32_t i) {
    static const RValue kUndefined = RValue_MakeUndefined();
    return i < argc && args != nullptr ? &args[i] : &kUndefined;
}

double JS_ToInteger(const RValue* value) {
    RValue n = RValue_MakeUndefined();
    F_JS_ToNumber(&n, value);
    // A conversion that leaves anything but a real counts as 0; otherwise -3.7 gives -3.
    const double x = RValue_Kind(&n) == VALUE_REAL ? n.val : 0.0;
    RValue_Release(&n);
    if (std::isnan(x)) return 0.0;
    if (std::isinf(x) || x == 0.0) return x;
    return std::trunc(x);
}

void JS_SetResultReal(RValue* result, double value) { RValue_SetReal(result, value); }

void JS_SetResultBool(RValue* result, bool value) { RValue_SetBool(result, value); }

void JS_SetResultString(RValue* result, const char* text) { RValue_SetString(result, text != nullptr ? text : ""); }

void JS_SetResultObject(RValue* result, QVObjectBase* object) {
    RValue_Release(result);
    if (object != nullptr) *result = JS_ObjectValue(object);
    else result->kind = VALUE_NULL;
}

void JS_SetResultCopy(RValue* result, const RValue* value) {
    // The copy is finished before the old result is released, so value may be the result slot
    // itself or something only that slot keeps alive.
    RValue copy;
    if (JS_IsUnset(value)) copy = RValue_MakeUndefined();
    else {
        COPY_RValue(&copy, value);
        RValue_DisownArray(&copy, value);
    }
    RValue_Release(result);
    *result = copy;
    // Property attribute bits have no meaning in a result.
    result->flags = 0;
}

QVObjectBase* JS_AddNativeMember(QVObjectBase* o, const char* name, BuiltinRoutine routine, int32_t length,
                                 uint32_t flags) {
    QVObjectBase* f = JS_CreateNativeFunction(routine, length);
    JS_AddObjectProperty(o, name, f, flags);
    return f;
}
