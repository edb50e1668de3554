// Function and Object: Function.prototype with call and apply, the Function constructor,
// Object.prototype's members, the Object constructor and its static functions.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Helpers.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_Standard.h"
#include "vm/Code_Error.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"

namespace {

// Members stored with kCW can be deleted and overwritten by a script but stay out of enumeration.
// kECW adds PROP_ENUMERABLE, which the names put into a result array need to behave as ordinary
// elements.
constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;
constexpr uint32_t kECW = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;

// Null when no hook is installed: JS_InitFunction and JS_InitObject test for that before adding a
// global, while CallThis passes the null on.
QVObjectBase* Global() { return g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : nullptr; }

// A text value of ToString(v): status of the conversion; text is released by the caller.
int ToText(const RValue* v, RValue* text) { return F_JS_ToString(text, v); }

// The pointer belongs to v, so the text has to be used before v is released.
inline const char* TextOf(const RValue* v) {
    const char* t = RValue_GetString(v);
    return t != nullptr ? t : "";
}

// The object argument 0 of the static functions, or null after TypeError "NoMessage".
QVObjectBase* ObjectArgument(int32_t argc, RValue* args) {
    // A null return means that the TypeError is already raised: the caller returns at once and
    // leaves its result alone.
    const RValue* o = JS_Arg(argc, args, 0);
    if (JS_IsObject(o)) return o->pObj;
    JS_ThrowTypeError("NoMessage");
    return nullptr;
}

// ---- Function.prototype ----

void F_Function_Nothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// The body of Function.prototype itself, installed by JS_InitFunction. The old result is released
// first, since the assignment overwrites the record without freeing what it held.
void F_Function_Undefined(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_Release(result);
    *result = RValue_MakeUndefined();
}

// Script and native functions alike answer with one fixed text. The class must be exactly
// JSC_FUNCTION, so Function.prototype, whose class is JSC_PROTO_FUNCTION, gets the TypeError.
void F_Function_ToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* f = JS_ThisObject(self);
    if (f == nullptr || f->m_class != JSC_FUNCTION) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_SetResultString(result, "function () {}");
}

// A script function always counts as callable, a native one only when it has a routine. apply and
// call test this before they create anything, so their first exit has nothing to release.
bool HasCall(const QVObjectBase* f) {
    const JSFunctionData* d = JS_FunctionData(f);
    return d != nullptr && (d->kind == JSFunctionData::SCRIPT || d->native != nullptr);
}

// The this object of call and apply: an object as it is, a primitive as its wrapper, the
// global object for anything else.
QVObjectBase* CallThis(const RValue* thisArg, RValue* holder) {
    // Only a primitive uses holder. The returned pointer may then be the wrapper inside it, so the
    // caller keeps holder until its call has returned.
    if (JS_IsObject(thisArg)) return thisArg->pObj;
    switch (RValue_Kind(thisArg)) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
            // A failed conversion is not reported here: it falls through to the global object, as
            // undefined and null do.
            if (JS_ToObject(holder, thisArg) == JS_DONE && JS_IsObject(holder)) return holder->pObj;
            break;
        default: break;
    }
    return Global();
}

// Gives up the references but leaves the stale records in the vector, so this has to be the last
// use of the values.
void ReleaseAll(std::vector<RValue>& values) {
    for (RValue& v : values) RValue_Release(&v);
}

void F_Function_Apply(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* f = JS_ThisObject(self);
    if (f == nullptr || !HasCall(f)) {
        JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
        return;
    }
    // From here on every exit has to release holder, and the exits inside the loop also release
    // the arguments collected so far.
    RValue holder = RValue_MakeUndefined();
    QVObjectBase* thisObject = CallThis(JS_Arg(argc, args, 0), &holder);
    const RValue* list = JS_Arg(argc, args, 1);
    std::vector<RValue> callArgs;
    // undefined or null as the list means a call without arguments; another primitive is a
    // TypeError.
    const uint32_t kind = RValue_Kind(list);
    if (JS_IsObject(list)) {
        RValue length = JS_Unset();
        // The list may be any object with a length, not just an Array. Everything is read by name
        // through JS_Get, so each read can end in an exception.
        if (JS_Get(list->pObj, &length, "length") == JS_EXCEPTION) {
            RValue_Release(&length);
            RValue_Release(&holder);
            return;
        }
        const double n = JS_IsUnset(&length) ? 0.0 : JS_ToInteger(&length);
        RValue_Release(&length);
        // The limit is tested on the double, before the cast, because converting a double that
        // does not fit into int32_t is undefined behaviour.
        if (n > static_cast<double>(JS_MAX_ELEMENTS)) {
            RValue_Release(&holder);
            JS_ThrowRangeError("NoMessage");
            return;
        }
        const int32_t count = n > 0 ? static_cast<int32_t>(n) : 0;
        callArgs.reserve(static_cast<size_t>(count));
        // Sixteen bytes hold the longest index: 2147483647 has ten digits, plus the terminating
        // zero.
        char name[16];
        for (int32_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "%d", i);
            RValue v = JS_Unset();
            if (JS_Get(list->pObj, &v, name) == JS_EXCEPTION) {
                RValue_Release(&v);
                ReleaseAll(callArgs);
                RValue_Release(&holder);
                return;
            }
            // A gap becomes undefined so that later arguments keep their positions: {length: 3, 0:
            // "a", 2: "c"} calls with "a", undefined, "c".
            if (JS_IsUnset(&v)) v = RValue_MakeUndefined();
            // The vector takes over the reference of v, which is why v is released by ReleaseAll
            // and not here.
            callArgs.push_back(v);
        }
    } else if (kind != VALUE_UNDEFINED && kind != VALUE_NULL) {
        RValue_Release(&holder);
        JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
        return;
    }
    // The status is not read: an exception of the called function stays pending for the caller,
    // and the cleanup is the same either way.
    JS_Call(thisObject, result, f, static_cast<int32_t>(callArgs.size()), callArgs.data());
    ReleaseAll(callArgs);
    RValue_Release(&holder);
}

void F_Function_Call(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* f = JS_ThisObject(self);
    if (f == nullptr || !HasCall(f)) {
        JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
        return;
    }
    RValue holder = RValue_MakeUndefined();
    QVObjectBase* thisObject = CallThis(JS_Arg(argc, args, 0), &holder);
    // For f.call(o, 1, 2) argc is 3, and f receives 2 arguments starting at args + 1. With argc 0
    // or 1 it receives none.
    JS_Call(thisObject, result, f, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
    RValue_Release(&holder);
}

// ---- Object.prototype ----

void F_Object_ToLocaleString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = JS_ThisObject(self);
    // Without a this object f stays unset, and the callable test below turns that into the
    // TypeError.
    RValue f = JS_Unset();
    if (o != nullptr && JS_Get(o, &f, "toString") == JS_EXCEPTION) {
        RValue_Release(&f);
        return;
    }
    if (!JS_IsCallable(&f)) {
        RValue_Release(&f);
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_Call(o, result, f.pObj, 0, nullptr);
    RValue_Release(&f);
}

void F_Object_ValueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JS_SetResultObject(result, JS_ThisObject(self));
}

// The own property named by ToString(argument 0), as [[GetOwnProperty]] gives it (unset when
// absent); false when the name could not be made.
bool OwnByArgument(CInstance* self, int32_t argc, RValue* args, RValue* own, uint32_t* flags) {
    // own and flags are set on every path, even when the name conversion fails, so the caller can
    // release own without looking at the return value. flags come from the stored record and stay
    // 0 when JS_FindOwn has none.
    RValue name = JS_Unset();
    const int status = ToText(JS_Arg(argc, args, 0), &name);
    QVObjectBase* o = JS_ThisObject(self);
    *own = JS_Unset();
    *flags = 0;
    if (status == JS_DONE && o != nullptr) {
        if (const RValue* stored = JS_FindOwn(o, TextOf(&name))) *flags = stored->flags;
        JS_GetOwnProperty(o, own, TextOf(&name));
    }
    RValue_Release(&name);
    return status == JS_DONE;
}

void F_Object_HasOwnProperty(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    RValue own;
    uint32_t flags;
    OwnByArgument(self, argc, args, &own, &flags);
    // After a failed name conversion own is unset and found is false; the test of pending keeps
    // that false from being written as an answer while an exception is under way.
    const bool found = !JS_IsUnset(&own);
    RValue_Release(&own);
    if (!g_VMException.pending) JS_SetResultBool(result, found);
}

void F_Object_PropertyIsEnumerable(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    RValue own;
    uint32_t flags;
    OwnByArgument(self, argc, args, &own, &flags);
    const uint32_t kind = RValue_Kind(&own);
    // A property holding undefined answers as not enumerable whatever its flags say. The answer
    // goes out as the number 1 or 0, not as a boolean.
    const bool enumerable = kind != VALUE_UNSET && kind != VALUE_UNDEFINED && (flags & PROP_ENUMERABLE) != 0;
    RValue_Release(&own);
    if (!g_VMException.pending) JS_SetResultReal(result, enumerable ? 1.0 : 0.0);
}

void F_Object_IsPrototypeOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    const RValue* v = JS_Arg(argc, args, 0);
    double found = 0.0;
    if (v->kind == VALUE_OBJECT && v->pObj != nullptr) {
        // The walk starts at the argument's prototype, so an object is not a prototype of itself.
        // The depth bound ends it even if the chain runs in a circle.
        const QVObjectBase* o = v->pObj->m_proto;
        for (int depth = 0; o != nullptr && depth < JS_MAX_CHAIN; ++depth, o = o->m_proto)
            if (o == JS_ThisObject(self)) {
                found = 1.0;
                break;
            }
    }
    JS_SetResultReal(result, found);
}

// ---- the Object constructor ----

void F_Object_Call(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const uint32_t kind = RValue_Kind(JS_Arg(argc, args, 0));
    // args[0] is used directly below, so argc has to be tested besides the kind. No argument,
    // undefined and null all end in a new empty object.
    if (argc > 0 && kind != VALUE_UNDEFINED && kind != VALUE_NULL && kind != VALUE_UNSET) {
        if (JS_ToObject(result, &args[0]) != JS_DONE) JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_NewObjectValue(result);
}

void F_Object_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const RValue* v = JS_Arg(argc, args, 0);
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
            if (JS_ToObject(result, v) != JS_DONE) JS_ThrowTypeError("Could not convert argument to new Object");
            return;
        case VALUE_OBJECT:
            if (v->pObj != nullptr) {
                // An object comes back as itself, not as a copy: new Object(o) === o.
                JS_SetResultObject(result, v->pObj);
                return;
            }
            break;
        default: break;
    }
    JS_NewObjectValue(result);
}

// The own property names of o (enumerable ones only, or all), in the enumeration's order.
std::vector<std::string> OwnNames(QVObjectBase* o, bool enumerableOnly) {
    // The names are copied out before the caller touches the object, so redefining properties or
    // running getters in the caller's loop cannot disturb the iterator. A filter of 0 asks for no
    // flag and lets the other names through as well.
    std::vector<std::string> names;
    JS_PropertyIterator it;
    it.Init(o, enumerableOnly ? PROP_ENUMERABLE : 0);
    RValue name = RValue_MakeUndefined();
    while (it.Next(&name)) names.emplace_back(TextOf(&name));
    RValue_Release(&name);
    return names;
}

void NamesArray(RValue* result, int32_t argc, RValue* args, bool enumerableOnly) {
    QVObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    const std::vector<std::string> names = OwnNames(o, enumerableOnly);
    QVObjectBase* a = JS_CreateArray(0);
    QVObjectBase* storage = JS_ElementStorage(a);
    for (size_t i = 0; i < names.size(); ++i) {
        RValue text = RValue_MakeUndefined();
        RValue_SetString(&text, names[i].c_str());
        text.flags = kECW;
        JS_Array_Store(storage, static_cast<int64_t>(i), &text);
        // The array element holds a reference of its own, so the local one is given up after the
        // store.
        RValue_Release(&text);
    }
    JS_SetResultObject(result, a);
}

void F_Object_GetOwnPropertyNames(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    NamesArray(result, argc, args, false);
}

void F_Object_Keys(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) { NamesArray(result, argc, args, true); }

void F_Object_GetPrototypeOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (QVObjectBase* o = ObjectArgument(argc, args)) JS_SetResultObject(result, o->m_proto);
}

void F_Object_GetOwnPropertyDescriptor(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    RValue name = JS_Unset();
    const int status = ToText(JS_Arg(argc, args, 1), &name);
    if (status != JS_DONE) {
        RValue_Release(&name);
        // JS_EXCEPTION means that an exception is already pending and must reach the script, so
        // the TypeError is raised for the other failure only.
        if (status != JS_EXCEPTION) JS_ThrowTypeError("Could not convert property name to a string");
        return;
    }
    // The property as stored: an accessor property gives its getter and setter.
    const RValue* own = JS_FindOwn(o, TextOf(&name));
    // A bare copy that borrows the payload of the stored property: no reference is taken, so d is
    // not released below. An absent property is passed on as undefined.
    RValue d = own != nullptr ? *own : RValue_MakeUndefined();
    JS_FromPropertyDescriptor(result, &d);
    RValue_Release(&name);
}

// The descriptors of every enumerable own property of properties, collected before any is
// defined on o; false after TypeError "NoMessage" (or an exception of a getter).
bool DefineProperties(QVObjectBase* o, const RValue* properties) {
    // Because of the two passes, a malformed second descriptor means that the first has not been
    // applied either. A refusal during the second pass is different: the definitions made before
    // it remain.
    RValue holder = RValue_MakeUndefined();
    if (JS_ToObject(&holder, properties) != JS_DONE || !JS_IsObject(&holder)) {
        RValue_Release(&holder);
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    QVObjectBase* p = holder.pObj;
    std::vector<std::pair<std::string, RValue>> list;
    // list owns the converted descriptors, so each exit after this point goes through clear.
    auto clear = [&list]() {
        for (auto& entry : list) RValue_Release(&entry.second);
    };
    for (const std::string& name : OwnNames(p, true)) {
        RValue value = JS_Unset();
        if (JS_Get(p, &value, name.c_str()) == JS_EXCEPTION) {
            RValue_Release(&value);
            clear();
            RValue_Release(&holder);
            return false;
        }
        // The name was listed but has no value by now, for example because an earlier getter
        // deleted the property: it is skipped.
        if (JS_IsUnset(&value)) continue;
        RValue d = RValue_MakeUndefined();
        const int converted = JS_ToPropertyDescriptor(&d, &value);
        RValue_Release(&value);
        // JS_ToPropertyDescriptor reports success as 0.
        if (converted != 0) {
            clear();
            RValue_Release(&holder);
            JS_ThrowTypeError("NoMessage");
            return false;
        }
        list.emplace_back(name, d);
    }
    bool ok = true;
    for (auto& entry : list) {
        // Either sign of failure stops the pass: a refused definition, or an exception raised on
        // the way.
        if (JS_DefineProperty(o, entry.first.c_str(), &entry.second, true) == JS_DEFINE_THROW || g_VMException.pending) {
            ok = false;
            break;
        }
    }
    clear();
    RValue_Release(&holder);
    // An exception that is already pending wins over the general TypeError.
    if (!ok && !g_VMException.pending) JS_ThrowTypeError("NoMessage");
    return ok;
}

void F_Object_Create(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const RValue* proto = JS_Arg(argc, args, 0);
    // null is a valid prototype and gives an object without one; other values that are not objects
    // are refused.
    const bool isNull = RValue_Kind(proto) == VALUE_NULL;
    if (!JS_IsObject(proto) && !isNull) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    QVObjectBase* o = JS_NewObject();
    JS_SetPrototype(o, isNull ? nullptr : proto->pObj);
    JS_SetResultObject(result, o);
    // o is already in result while its properties are defined. The test is on argc, so an explicit
    // undefined as second argument goes to DefineProperties too.
    if (argc >= 2) DefineProperties(o, &args[1]);
}

void F_Object_DefineProperty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    RValue name = JS_Unset();
    RValue d = RValue_MakeUndefined();
    const int named = ToText(JS_Arg(argc, args, 1), &name);
    if (named == JS_EXCEPTION) {
        RValue_Release(&name);
        return;
    }
    // The name is converted before the descriptor. A name that fails without an exception skips
    // both steps and ends in the TypeError below.
    bool ok = named == JS_DONE && JS_ToPropertyDescriptor(&d, JS_Arg(argc, args, 2)) == 0;
    if (ok) ok = JS_DefineProperty(o, TextOf(&name), &d, true) != JS_DEFINE_THROW;
    // Both are released before the exits that follow, so none of those needs a cleanup of its own.
    RValue_Release(&name);
    RValue_Release(&d);
    if (g_VMException.pending) return;
    if (!ok) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_SetResultObject(result, o);
}

void F_Object_DefineProperties(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = ObjectArgument(argc, args);
    if (o != nullptr && DefineProperties(o, JS_Arg(argc, args, 1))) JS_SetResultObject(result, o);
}

// seal and freeze: every own property loses C (and W), then o is not extensible.
void Restrict(RValue* result, int32_t argc, RValue* args, uint32_t cleared) {
    QVObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    for (const std::string& name : OwnNames(o, false)) {
        const RValue* stored = JS_FindOwn(o, name.c_str());
        if (stored == nullptr) continue;
        RValue d;
        // d takes its own reference, because JS_DefineProperty is about to work on the very
        // property that stored points to.
        COPY_RValue(&d, stored);
        // A property with all three flags keeps enumerable and writable under seal, and only
        // enumerable under freeze.
        d.flags &= ~cleared;
        const int r = JS_DefineProperty(o, name.c_str(), &d, true);
        RValue_Release(&d);
        // A refusal stops midway: the properties before it are already restricted, and
        // JS_SetExtensible has not run.
        if (r == JS_DEFINE_THROW) {
            JS_ThrowTypeError("NoMessage");
            return;
        }
    }
    JS_SetExtensible(o, false);
    JS_SetResultObject(result, o);
}

void F_Object_Seal(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Restrict(result, argc, args, PROP_CONFIGURABLE);
}

void F_Object_Freeze(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Restrict(result, argc, args, PROP_CONFIGURABLE | PROP_WRITABLE);
}

void F_Object_PreventExtensions(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    // The existing properties keep their flags, so they can still be changed or deleted.
    JS_SetExtensible(o, false);
    JS_SetResultObject(result, o);
}

// isSealed (frozen false) and isFrozen: no enumerable own property configurable (nor, for a
// frozen object, a writable data property holding a value), and o not extensible.
void TestRestricted(RValue* result, int32_t argc, RValue* args, bool frozen) {
    QVObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    // Without enumerable properties this stays true and the answer rests on IsExtensible alone: a
    // new empty object is neither sealed nor frozen until extensions are prevented.
    bool restricted = true;
    for (const std::string& name : OwnNames(o, true)) {
        const RValue* stored = JS_FindOwn(o, name.c_str());
        if (stored == nullptr) continue;
        if (stored->flags & PROP_CONFIGURABLE) restricted = false;
        if (frozen && RValue_Kind(stored) != VALUE_UNDEFINED && !JS_IsAccessorPair(stored) && (stored->flags & PROP_WRITABLE))
            restricted = false;
        if (!restricted) break;
    }
    JS_SetResultBool(result, restricted && !o->IsExtensible());
}

void F_Object_IsSealed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    TestRestricted(result, argc, args, false);
}

void F_Object_IsFrozen(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    TestRestricted(result, argc, args, true);
}

// An object without its own "[[Extensible]]" (an instance) answers by its prototype chain.
void F_Object_IsExtensible(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (QVObjectBase* o = ObjectArgument(argc, args)) JS_SetResultBool(result, o->IsExtensible());
}

}  // namespace

// The word after "object" comes from the class number, not from a constructor or a property; a
// missing this gives "[object Undefined]".
void JS_ObjectToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = JS_ThisObject(self);
    std::string text = "[object ";
    text += o != nullptr ? JS_ClassName(o->m_class) : "Undefined";
    text += "]";
    JS_SetResultString(result, text.c_str());
}

// Stands in for members such as bind, match and search: the property exists, so a script that
// tests for it finds a function, and the ReferenceError comes at the call.
void JS_Unimplemented(RValue*, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowReferenceError("unimplemented function"); }

// The order is fixed: slot 0 takes the getter and slot 1 the setter, both marked VALUE_ACCESSOR.
QVObjectBase* JS_CreateAccessorPair(BuiltinRoutine getter, BuiltinRoutine setter) {
    QVObjectBase* pair = JS_NewAccessorPair();
    BuiltinRoutine routines[2] = {getter, setter};
    for (int i = 0; i < 2; ++i) {
        pair->m_slots[i].ptr = JS_CreateNativeFunction(routines[i], 0);
        pair->m_slots[i].kind = VALUE_ACCESSOR;
    }
    return pair;
}

// Has to run before JS_InitObject, which reads g_JSProto.function to give it its prototype.
void JS_InitFunction() {
    // Object.prototype does not exist yet: Function.prototype gets its prototype from
    // JS_InitObject.
    QVObjectBase* fp = JS_NewObject();
    fp->m_class = JSC_PROTO_FUNCTION;
    // This data makes the prototype itself callable: HasCall accepts it because native is set.
    auto* d = new JSFunctionData(JSFunctionData::NATIVE);
    d->native = F_Function_Undefined;
    d->hasInstance = false;
    fp->m_extra = d;
    JS_AddRealProperty(fp, "length", 0, 0);
    // Set before the first native function is created, so code that runs during those creations
    // can already read it.
    g_JSProto.function = fp;
    JS_AddNativeMember(fp, "toString", F_Function_ToString, 0);
    JS_AddNativeMember(fp, "apply", F_Function_Apply, 1);
    JS_AddNativeMember(fp, "call", F_Function_Call, 1);
    JS_AddNativeMember(fp, "bind", JS_Unimplemented, 0);
    // The Function constructor: calling or constructing it does nothing (no source text is ever
    // compiled at run time).
    QVObjectBase* c = JS_CreateNativeFunction(F_Function_Nothing, 0, F_Function_Nothing);
    // Slot 0 of a constructor takes its prototype object. The flags are set after the assignment,
    // which replaces the whole record, flags included.
    RValue* slot = JS_EnsureSlot(c, 0);
    *slot = JS_ObjectValue(fp);
    slot->flags = kCW;
    JS_AddObjectProperty(fp, "constructor", c, 0);
    // Without a global object the constructor is still reachable through the prototype's
    // "constructor".
    if (QVObjectBase* g = Global()) JS_AddObjectProperty(g, "Function", c, 0);
}

void JS_InitObject() {
    // Set up field by field. Its null prototype makes it the end of the chains that lead to it.
    QVObjectBase* op = JS_AllocObject();
    JS_SetPrototype(op, nullptr);
    op->m_class = JSC_OBJECT;
    JS_SetExtensible(op, true);
    op->m_methods = JSM_DEFAULT;
    g_JSProto.object = op;
    // Closes the link that JS_InitFunction left open, so functions inherit the members added to op
    // below.
    JS_SetPrototype(g_JSProto.function, op);
    // The constructor first: "constructor" leads the prototype's members.
    QVObjectBase* c = JS_CreateNativeFunction(F_Object_Call, 0, F_Object_Construct);
    JS_AddRealProperty(c, "length", 1, 0);
    RValue* slot = JS_EnsureSlot(c, 0);
    *slot = JS_ObjectValue(op);
    slot->flags = kCW;
    JS_AddObjectProperty(op, "constructor", c, kCW);
    JS_AddNativeMember(op, "toString", JS_ObjectToString, 0);
    JS_AddNativeMember(op, "toLocaleString", F_Object_ToLocaleString, 0);
    JS_AddNativeMember(op, "valueOf", F_Object_ValueOf, 0);
    JS_AddNativeMember(op, "hasOwnProperty", F_Object_HasOwnProperty, 0);
    JS_AddNativeMember(op, "isPrototypeOf", F_Object_IsPrototypeOf, 0);
    JS_AddNativeMember(op, "propertyIsEnumerable", F_Object_PropertyIsEnumerable, 0);
    // A new static function needs one row here: name, routine and the value of its length.
    static const struct {
        const char* name;
        BuiltinRoutine routine;
        int32_t length;
    } kStatics[] = {
        {"getPrototypeOf", F_Object_GetPrototypeOf, 1},
        {"getOwnPropertyDescriptor", F_Object_GetOwnPropertyDescriptor, 2},
        {"getOwnPropertyNames", F_Object_GetOwnPropertyNames, 1},
        {"create", F_Object_Create, 2},
        {"defineProperty", F_Object_DefineProperty, 3},
        {"defineProperties", F_Object_DefineProperties, 2},
        {"seal", F_Object_Seal, 1},
        {"freeze", F_Object_Freeze, 1},
        {"preventExtensions", F_Object_PreventExtensions, 1},
        {"isSealed", F_Object_IsSealed, 1},
        {"isFrozen", F_Object_IsFrozen, 1},
        {"isExtensible", F_Object_IsExtensible, 1},
        {"keys", F_Object_Keys, 1},
    };
    // These go on the constructor, not on the prototype, so ordinary objects do not inherit them.
    for (const auto& s : kStatics) JS_AddNativeMember(c, s.name, s.routine, s.length);
    if (QVObjectBase* g = Global()) JS_AddObjectProperty(g, "Object", c, 0);
}
