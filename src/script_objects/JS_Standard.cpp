// Start-up of the object runtime: the standard objects in the order of start-up (each set-up
// routine in its own file; the wrapper prototypes of ToObject and the Error classes here), and
// the hook table of the interpreter.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_Standard.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Function.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_List.h"

bool JS_ReadProperty(RValue*, RValue*, int32_t, const char*, RValue*);
int JS_HasPropertyHook(QVObjectBase* o, const char* name, bool* found);
void JS_ObjectText(QVObjectBase* o, RValue* out);
QVObjectBase* JS_BuiltinFunctionObject(int32_t functionId);
void JS_ForgetBuiltinFunctions();

namespace {

constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;

void MarkStandardObjects(GCMarker& marker) {
    QVObjectBase* const* all = reinterpret_cast<QVObjectBase* const*>(&g_JSProto);
    for (size_t i = 0; i < sizeof g_JSProto / sizeof(QVObjectBase*); ++i) marker.Object(all[i]);
    marker.Object(JS_ArrayLengthPair());
    marker.Object(JS_ZtObject());
}

QVObjectBase* Global() { return g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : nullptr; }

inline QVObjectBase* ThisOf(CInstance* self) { return reinterpret_cast<QVObjectBase*>(self); }

void AddMethod(QVObjectBase* o, const char* name, BuiltinRoutine routine, int32_t length) {
    JS_AddObjectProperty(o, name, JS_CreateNativeFunction(routine, length), kCW);
}

void SetResultString(RValue* result, const char* text) {
    RValue_Release(result);
    RValue_SetString(result, text);
}

// ---- natives ----

// The primitive of a wrapper of the class (this itself when it is that primitive's kind).
const RValue* WrappedValue(CInstance* self, JSClass c) {
    QVObjectBase* o = ThisOf(self);
    if (o == nullptr || o->m_class != c) return nullptr;
    return JS_PrimitiveValue(o);
}

void F_Wrapper_ValueOf(RValue* result, CInstance* self, JSClass c) {
    const RValue* v = WrappedValue(self, c);
    if (v == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue copy;
    COPY_RValue(&copy, v);
    RValue_Release(result);
    *result = copy;
}

void F_Wrapper_ToString(RValue* result, CInstance* self, JSClass c) {
    const RValue* v = WrappedValue(self, c);
    if (v == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue text = JS_Unset();
    F_JS_ToString(&text, v);
    RValue_Release(result);
    *result = text;
}

void F_Number_ValueOf(RValue* r, CInstance* s, CInstance*, int32_t, RValue*) { F_Wrapper_ValueOf(r, s, JSC_NUMBER); }
void F_Number_ToString(RValue* r, CInstance* s, CInstance*, int32_t, RValue*) { F_Wrapper_ToString(r, s, JSC_NUMBER); }
void F_String_ValueOf(RValue* r, CInstance* s, CInstance*, int32_t, RValue*) { F_Wrapper_ValueOf(r, s, JSC_STRING); }
void F_Boolean_ValueOf(RValue* r, CInstance* s, CInstance*, int32_t, RValue*) { F_Wrapper_ValueOf(r, s, JSC_BOOLEAN); }
void F_Boolean_ToString(RValue* r, CInstance* s, CInstance*, int32_t, RValue*) { F_Wrapper_ToString(r, s, JSC_BOOLEAN); }

void F_Error_ToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = ThisOf(self);
    if (o == nullptr || o->m_class != JSC_ERROR) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue name = JS_Unset(), message = JS_Unset(), nameText = JS_Unset(), messageText = JS_Unset();
    if (JS_Get(o, &name, "name") == JS_DONE && JS_Get(o, &message, "message") == JS_DONE) {
        RValue undefined = RValue_MakeUndefined();
        F_JS_ToString(&nameText, JS_IsUnset(&name) ? &undefined : &name);
        F_JS_ToString(&messageText, JS_IsUnset(&message) ? &undefined : &message);
        const char* n = RValue_GetString(&nameText);
        const char* m = RValue_GetString(&messageText);
        std::string text;
        if (n == nullptr || *n == 0) text = m != nullptr ? m : "";
        else if (m == nullptr || *m == 0) text = n;
        else text = std::string(n) + ": " + m;
        SetResultString(result, text.c_str());
    }
    RValue_Release(&name);
    RValue_Release(&message);
    RValue_Release(&nameText);
    RValue_Release(&messageText);
}

// The Error classes: one constructor native per class.
struct ErrorClass {
    const char* name;
    QVObjectBase** prototype;
    BuiltinRoutine construct;
};

template <int K>
void F_Error_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args);

QVObjectBase* s_otherErrorProtos[2] = {nullptr, nullptr};  // EvalError, URIError

const ErrorClass kErrorClasses[] = {
    {"Error", &g_JSProto.error, F_Error_Construct<0>},
    {"EvalError", &s_otherErrorProtos[0], F_Error_Construct<1>},
    {"RangeError", &g_JSProto.rangeError, F_Error_Construct<2>},
    {"ReferenceError", &g_JSProto.referenceError, F_Error_Construct<3>},
    {"SyntaxError", &g_JSProto.syntaxError, F_Error_Construct<4>},
    {"TypeError", &g_JSProto.typeError, F_Error_Construct<5>},
    {"URIError", &s_otherErrorProtos[1], F_Error_Construct<6>},
};

template <int K>
void F_Error_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const ErrorClass& c = kErrorClasses[K];
    RValue_Release(result);
    *result = JS_ObjectValue(JS_CreateError(c.name, *c.prototype, argc, args));
}

// ---- start-up steps ----

QVObjectBase* NewPrototype(JSClass c, QVObjectBase* proto) {
    QVObjectBase* o = JS_NewObject();
    JS_SetPrototype(o, proto);
    o->m_class = c;
    return o;
}

void InitWrappers() {
    RValue empty = RValue_MakeUndefined();
    RValue_SetString(&empty, "");
    g_JSProto.string = NewPrototype(JSC_STRING, g_JSProto.object);
    JS_SetPrimitiveValue(g_JSProto.string, &empty);
    RValue_Release(&empty);
    AddMethod(g_JSProto.string, "toString", F_String_ValueOf, 0);
    AddMethod(g_JSProto.string, "valueOf", F_String_ValueOf, 0);

    RValue f = RValue_MakeReal(0.0);
    f.kind = VALUE_BOOL;
    g_JSProto.boolean = NewPrototype(JSC_BOOLEAN, g_JSProto.object);
    JS_SetPrimitiveValue(g_JSProto.boolean, &f);
    AddMethod(g_JSProto.boolean, "toString", F_Boolean_ToString, 0);
    AddMethod(g_JSProto.boolean, "valueOf", F_Boolean_ValueOf, 0);

    RValue zero = RValue_MakeReal(0.0);
    g_JSProto.number = NewPrototype(JSC_NUMBER, g_JSProto.object);
    JS_SetPrimitiveValue(g_JSProto.number, &zero);
    AddMethod(g_JSProto.number, "toString", F_Number_ToString, 0);
    AddMethod(g_JSProto.number, "valueOf", F_Number_ValueOf, 0);
}

void InitErrorClasses() {
    QVObjectBase* constructors[std::size(kErrorClasses)];
    for (size_t i = 0; i < std::size(kErrorClasses); ++i) {
        const ErrorClass& c = kErrorClasses[i];
        QVObjectBase* proto = NewPrototype(JSC_ERROR, i == 0 ? g_JSProto.object : g_JSProto.error);
        *c.prototype = proto;
        JS_AddStringProperty(proto, "name", c.name, 0);
        JS_AddStringProperty(proto, "message", "", 0);
        JS_AddObjectProperty(proto, "toString", JS_CreateNativeFunction(F_Error_ToString, 0), 0);
        QVObjectBase* ctor = JS_CreateNativeFunction(c.construct, 0, c.construct);
        RValue* slot = JS_EnsureSlot(ctor, 0);
        *slot = JS_ObjectValue(proto);
        slot->flags = kCW;
        JS_AddObjectProperty(proto, "constructor", ctor, 0);
        constructors[i] = ctor;
    }
    if (QVObjectBase* g = Global())
        for (size_t i = 0; i < std::size(kErrorClasses); ++i) JS_AddObjectProperty(g, kErrorClasses[i].name, constructors[i], 0);
}

bool s_rootsAdded = false;

}  // namespace

void JS_InitPrototypes() {
    JS_InitFunction();
    JS_InitGlobalObject();
    JS_InitObject();
    JS_InitArray();
    InitWrappers();
    InitErrorClasses();
    JS_InitRegExp();
}

void JS_StartRuntime() {
    JS_StopRuntime();
    if (!s_rootsAdded) {
        GC_AddRootSource(MarkStandardObjects);
        s_rootsAdded = true;
    }
    g_VMObjectRuntime = true;
    g_JSGlobalNaNReady = true;
    JS_InitPrototypes();
}

void JS_StopRuntime() {
    // The objects of a former start-up belong to the object table of that game: forgotten here,
    // freed with it.
    g_JSProto = JSPrototypes{};
    s_otherErrorProtos[0] = s_otherErrorProtos[1] = nullptr;
    JS_ForgetArrayLengthPair();
    JS_ForgetZtObject();
    JS_ForgetVariablePairs();
    JS_ForgetBuiltinFunctions();
    JS_ForgetHandlerChecks();
    JS_IteratorFreeAll();
    VM_ResetException();
    g_VMObjectRuntime = false;
    g_JSGlobalNaNReady = false;
}

void JS_InstallHooks() {
    JSHooks& h = g_JSHooks;
    h.toPrimitive = JS_ToPrimitive;
    h.toObject = JS_ToObject;
    h.isFunction = JS_IsFunctionObject;
    h.throwError = JS_ThrowError;
    h.hasProperty = JS_HasPropertyHook;
    h.readProperty = JS_ReadProperty;
    h.writeProperty = JS_WriteProperty;
    h.deleteProperty = JS_DeleteProperty;
    h.callValue = JS_CallValueInstruction;
    h.callGetter = JS_CallGetter;
    h.callSetter = JS_CallSetter;
    h.builtinFunction = JS_BuiltinFunctionObject;
    h.objectText = JS_ObjectText;
    h.objectGone = JS_IteratorObjectGone;
}
