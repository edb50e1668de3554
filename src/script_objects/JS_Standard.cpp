// Start-up of the object runtime: the global object and the standard objects the runtime's own
// operations rest on (Object and Function prototypes, Arrays with their "length", the wrapper
// prototypes of ToObject, the Error classes), in the order of start-up. The hook table of the
// interpreter is filled here too.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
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

QVObjectBase* s_arrayLengthPair = nullptr;
QVObjectBase* s_zt = nullptr;

void MarkStandardObjects(GCMarker& marker) {
    QVObjectBase* const* all = reinterpret_cast<QVObjectBase* const*>(&g_JSProto);
    for (size_t i = 0; i < sizeof g_JSProto / sizeof(QVObjectBase*); ++i) marker.Object(all[i]);
    marker.Object(s_arrayLengthPair);
    marker.Object(s_zt);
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

void F_Nothing(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_Release(result);
    *result = RValue_MakeUndefined();
}

void F_Object_ToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = ThisOf(self);
    std::string text = "[object ";
    text += o != nullptr ? JS_ClassName(o->m_class) : "Undefined";
    text += "]";
    SetResultString(result, text.c_str());
}

void F_Object_ValueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    RValue_Release(result);
    *result = JS_ObjectValue(ThisOf(self));
}

void F_Object_HasOwnProperty(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    RValue name = JS_Unset();
    RValue undefined = RValue_MakeUndefined();
    if (F_JS_ToString(&name, argc > 0 ? &args[0] : &undefined) != JS_DONE) {
        RValue_Release(&name);
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const char* text = RValue_GetString(&name);
    const bool own = ThisOf(self) != nullptr && JS_FindOwn(ThisOf(self), text != nullptr ? text : "") != nullptr;
    RValue_Release(&name);
    RValue_SetBool(result, own);
}

// The Object constructor called or constructed: a new object for no value, undefined or null,
// else the value as an object (a Number object for a 64-bit integer too).
void F_Object_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc > 0 && JS_ToObject(result, &args[0]) == JS_DONE) return;
    JS_NewObjectValue(result);
}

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

// The "length" accessor of Arrays.
void F_Array_GetLength(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* a = ThisOf(self);
    QVObjectBase* storage = a != nullptr && a->m_class == JSC_ARRAY ? JS_ElementStorage(a) : nullptr;
    RValue_Release(result);
    *result = RValue_MakeReal(storage != nullptr ? storage->m_slotCount : 0);
}

void F_Array_SetLength(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* a = ThisOf(self);
    if (a == nullptr || argc < 1) return;
    RValue n = RValue_MakeReal(0.0);
    if (JS_ToUint32(&n, &args[0]) != JS_DONE) return;
    JS_Array_SetLength(a, n.val);
}

// ---- start-up steps ----

QVObjectBase* NewPrototype(JSClass c, QVObjectBase* proto) {
    QVObjectBase* o = JS_NewObject();
    JS_SetPrototype(o, proto);
    o->m_class = c;
    return o;
}

// A constructor on the global object whose prototype slot holds prototype.
QVObjectBase* AddConstructor(const char* name, BuiltinRoutine call, BuiltinRoutine construct, QVObjectBase* prototype) {
    QVObjectBase* c = JS_CreateNativeFunction(call, 0, construct);
    RValue* slot = JS_EnsureSlot(c, 0);
    *slot = JS_ObjectValue(prototype);
    slot->flags = kCW;
    JS_AddObjectProperty(prototype, "constructor", c, 0);
    if (QVObjectBase* g = Global()) JS_AddObjectProperty(g, name, c, 0);
    return c;
}

void InitFunction() {
    QVObjectBase* fp = JS_NewObject();  // Object.prototype does not exist yet: no prototype
    fp->m_proto = nullptr;
    auto* d = new JSFunctionData(JSFunctionData::NATIVE);
    d->native = F_Nothing;
    d->hasInstance = false;
    fp->m_extra = d;
    JS_AddRealProperty(fp, "length", 0, 0);
    g_JSProto.function = fp;
}

void InitGlobalObject() {
    QVObjectBase* g = Global();
    if (g == nullptr) return;
    RValue undefined = RValue_MakeUndefined();
    JS_SetNamed(g, "undefined", &undefined, 0);
    JS_AddRealProperty(g, "NaN", JS_NaN(), 0);
    JS_AddRealProperty(g, "Infinity", INFINITY, 0);
    JS_SetPrototype(g, g_JSProto.object);
    g->m_class = JSC_OBJECT;
    JS_SetExtensible(g, true);
    g->m_methods = JSM_DEFAULT;
    // zt: every built-in function, named constant and global built-in variable, which the
    // global object's scope link reaches by bare name.
    QVObjectBase* zt = JS_NewObject();
    s_zt = zt;
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        JS_AddObjectProperty(zt, g_BuiltinFunctions.records[i].name, JS_BuiltinFunctionObject(i), PROP_ENUMERABLE);
    for (int32_t i = 0; i < g_BuiltinVariables.count; ++i) {
        if (!BuiltinVariable_IsGlobalName(g_BuiltinVariables.records[i].name)) continue;
        if (QVObjectBase* pair = JS_BuiltinVariablePair(i)) {
            RValue v = JS_ObjectValue(pair);
            JS_SetNamed(zt, g_BuiltinVariables.records[i].name, &v, PROP_ENUMERABLE);
        }
    }
    JS_AddObjectProperty(g, "zt", zt, PROP_ENUMERABLE);
    JS_AddObjectProperty(g, "global", g, PROP_ENUMERABLE);
    g->m_scope = zt;
    zt->m_scope = nullptr;
}

void InitObject() {
    QVObjectBase* op = JS_AllocObject();
    JS_SetPrototype(op, nullptr);
    op->m_class = JSC_OBJECT;
    JS_SetExtensible(op, true);
    op->m_methods = JSM_DEFAULT;
    g_JSProto.object = op;
    AddMethod(op, "toString", F_Object_ToString, 0);
    AddMethod(op, "toLocaleString", F_Object_ToString, 0);
    AddMethod(op, "valueOf", F_Object_ValueOf, 0);
    AddMethod(op, "hasOwnProperty", F_Object_HasOwnProperty, 0);
    // Function.prototype was made before Object.prototype existed.
    JS_SetPrototype(g_JSProto.function, op);
    QVObjectBase* c = AddConstructor("Object", F_Object_Construct, F_Object_Construct, op);
    JS_AddRealProperty(c, "length", 1, 0);
}

void InitArray() {
    g_JSProto.array = NewPrototype(JSC_NONE, g_JSProto.object);
    s_arrayLengthPair = JS_NewAccessorPair();
    QVObjectBase* getter = JS_CreateNativeFunction(F_Array_GetLength, 0);
    QVObjectBase* setter = JS_CreateNativeFunction(F_Array_SetLength, 0);
    s_arrayLengthPair->m_slots[0].ptr = getter;
    s_arrayLengthPair->m_slots[0].kind = VALUE_ACCESSOR;
    s_arrayLengthPair->m_slots[1].ptr = setter;
    s_arrayLengthPair->m_slots[1].kind = VALUE_ACCESSOR;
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

QVObjectBase* JS_ArrayLengthPair() { return s_arrayLengthPair; }

void JS_InitPrototypes() {
    InitFunction();
    InitGlobalObject();
    InitObject();
    InitArray();
    InitWrappers();
    InitErrorClasses();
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
    s_arrayLengthPair = nullptr;
    s_zt = nullptr;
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
