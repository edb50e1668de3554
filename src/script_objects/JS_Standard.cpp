// Start-up of the object runtime: the global object and the standard objects the runtime's own
// operations rest on (Object and Function prototypes, Arrays with their "length", the wrapper
// prototypes of ToObject, the Error classes), in the order of start-up. The hook table of the
// interpreter is filled here too.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "script_objects/JS_Date.h"
#include "script_objects/JS_Errors.h"
#include "script_objects/JS_Function.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_Json.h"
#include "script_objects/JS_Number.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_String.h"
#include "script_objects/JS_Text.h"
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

bool s_rootsAdded = false;

}  // namespace

QVObjectBase* JS_ArrayLengthPair() { return s_arrayLengthPair; }

void JS_InitPrototypes() {
    InitFunction();
    InitGlobalObject();
    InitObject();
    InitArray();
    JS_InitString();
    JS_InitMath();
    JS_InitBoolean();
    JS_InitErrorClasses();
    JS_InitNumber();
    JS_InitDate();
    JS_InitJSON();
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
    JS_ForgetErrorClasses();
    JS_ForgetDate();
    JS_ForgetUnitCache();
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
