// Conversions between objects and primitive values: ToPrimitive through [[DefaultValue]], and
// ToObject, which wraps a primitive in a Number, String or Boolean object.
#include "script_objects/JS_Function.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_String.h"
#include "vm/Code_Error.h"
#include "vm/VM_Exception.h"

namespace {

// A wrapper object of the class with the primitive value.
QVObjectBase* Wrap(JSClass jsClass, QVObjectBase* prototype, const RValue* primitive) {
    QVObjectBase* o = JS_NewObject();
    JS_SetPrototype(o, prototype);
    o->m_class = jsClass;
    JS_SetPrimitiveValue(o, primitive);
    return o;
}

}  // namespace

int JS_ToPrimitive(RValue* dst, const RValue* v, int hint) {
    if (JS_IsPrimitive(v)) {
        RValue copy;
        // The copy is taken before dst is released, because dst may be the same value as v.
        COPY_RValue(&copy, v);
        RValue_Release(dst);
        *dst = copy;
        return JS_DONE;
    }
    // A null object pointer gives JS_NO_RESULT and leaves dst as it was.
    if (RValue_Kind(v) == VALUE_OBJECT) return v->pObj != nullptr ? JS_Object_DefaultValue(v->pObj, dst, hint) : JS_NO_RESULT;
    Error_Fatal("unhandled type for F_JS_ToPrimitive");
    return JS_NO_RESULT;
}

// Calls the two conversion methods in the order the hint asks for and takes the first primitive
// that comes back. dst is written only on JS_DONE. On an exception, or when neither method gives a
// primitive, it keeps its value and the caller has to act on the status.
int JS_Object_DefaultValue(QVObjectBase* o, RValue* dst, int hint) {
    bool stringFirst;
    // Without a number or string hint the class decides: a date tries toString first, any other
    // object valueOf.
    if (hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64) stringFirst = false;
    else if (hint == VALUE_STRING) stringFirst = true;
    else stringFirst = o->m_class == JSC_DATE;
    const char* const order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        RValue f = JS_Unset();
        if (JS_Get(o, &f, name) == JS_EXCEPTION) {
            RValue_Release(&f);
            return JS_EXCEPTION;
        }
        if (JS_IsCallable(&f)) {
            RValue r = RValue_MakeUndefined();
            int status = JS_Call(o, &r, f.pObj, 0, nullptr);
            RValue_Release(&f);
            if (status == JS_EXCEPTION) {
                RValue_Release(&r);
                return JS_EXCEPTION;
            }
            if (JS_IsPrimitive(&r)) {
                RValue_Release(dst);
                *dst = r;
                return JS_DONE;
            }
            // An object does not count as a result, so it is dropped and the loop goes on to the
            // next name, if one is left.
            RValue_Release(&r);
        } else {
            RValue_Release(&f);
        }
    }
    return JS_NO_RESULT;
}

int JS_ToObject(RValue* dst, const RValue* v) {
    QVObjectBase* o = nullptr;
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: {
            // The wrapper holds a real whatever the source kind, so an int64 beyond 2^53 is
            // rounded: 9007199254740993 is wrapped as 9007199254740992.
            RValue n = RValue_MakeReal(RValue_Kind(v) == VALUE_REAL    ? v->val
                                       : RValue_Kind(v) == VALUE_INT32 ? v->v32
                                                                       : static_cast<double>(v->v64));
            o = Wrap(JSC_NUMBER, g_JSProto.number, &n);
            break;
        }
        case VALUE_STRING: o = JS_String_Wrap(v); break;
        case VALUE_BOOL: {
            RValue b = *v;
            // The flags belong to the source value and are not carried into the wrapper.
            b.flags = 0;
            o = Wrap(JSC_BOOLEAN, g_JSProto.boolean, &b);
            break;
        }
        case VALUE_OBJECT: {
            RValue copy = *v;
            RValue_Release(dst);
            *dst = copy;
            return JS_DONE;
        }
        case VALUE_UNDEFINED:
        // These two have no object form; dst is untouched and raising an error is left to the
        // caller.
        case VALUE_NULL: return JS_NO_RESULT;
        default: Error_Fatal("unhandled type (%d) for F_JS_ToObject", static_cast<int>(RValue_Kind(v))); return JS_NO_RESULT;
    }
    // Released only after the wrapper has been built from v, so a primitive can be converted in
    // place.
    RValue_Release(dst);
    *dst = JS_ObjectValue(o);
    return JS_DONE;
}
