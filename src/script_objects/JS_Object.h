// Objects of the object runtime: prototype chains, property attributes, accessor pairs and the
// internal methods of ordinary, Array and Arguments objects, on the runner's QVObjectBase.
//
// Internal properties ([[Prototype]], [[Class]], [[Extensible]], the internal-method routines
// and the call data of functions) live in native fields of the object, never in its property
// list: a script name that begins with "[[" is an ordinary property, and no routine is ever
// called through a pointer a script could have stored.
//
// Values handed out by the Get routines are counted copies that belong to the caller.
#pragma once

#include <cstdint>

#include "vm/JS_Conversion.h"
#include "vm/QVObjectBase.h"
#include "vm/RValue.h"

class CVariableList;
struct CVariableListNode;

enum JSClass : uint8_t {
    JSC_NONE = 0,
    JSC_OBJECT,
    JSC_FUNCTION,
    JSC_ARRAY,
    JSC_ARGUMENTS,
    JSC_ERROR,
    JSC_BOOLEAN,
    JSC_NUMBER,
    JSC_STRING,
    JSC_DATE,
    JSC_MATH,
    JSC_JSON,
    JSC_REGEXP,
    JSC_PROTO_FUNCTION,  // Function.prototype: "[[Function]]"
    JSC_PROTO_ARRAY,     // Array.prototype: "[[Array]]"
};
static_assert(int(JSC_ARRAY) == int(QVObjectBase::CLASS_ARRAY), "the interpreter reads Arrays by this class");
// The "[[Class]]" text of a class ("" for none).
const char* JS_ClassName(uint8_t jsClass);

// Internal-method sets ([[GetOwnProperty]], [[DefineOwnProperty]], [[Delete]]).
enum JSMethods : uint8_t {
    JSM_NONE = 0,
    JSM_DEFAULT,
    JSM_ARRAY,
    JSM_ARGUMENTS,
    JSM_STRING,  // String objects: index names read the characters of the text
};

// Define results.
enum : int {
    JS_DEFINE_REJECTED = 0,
    JS_DEFINE_DONE = 1,
    JS_DEFINE_THROW = 2,  // rejected with throw set: the caller raises the TypeError
};

// Element counts above this are refused with RangeError "NoMessage".
constexpr int64_t JS_MAX_ELEMENTS = int64_t(1) << 24;
// Prototype chains are walked at most this far (a loop a script could not make, a bound all the
// same).
constexpr int JS_MAX_CHAIN = 10000;

// The standard prototypes of the running game (null before start-up and with the runtime off).
struct JSPrototypes {
    QVObjectBase* object;
    QVObjectBase* function;
    QVObjectBase* array;
    QVObjectBase* string;
    QVObjectBase* number;
    QVObjectBase* boolean;
    QVObjectBase* error;
    QVObjectBase* typeError;
    QVObjectBase* rangeError;
    QVObjectBase* referenceError;
    QVObjectBase* syntaxError;
};
extern JSPrototypes g_JSProto;

// ---------------------------------------------------------------------------------------------
// Making objects.

// A bare registered object (RValue_CreateObject): no internal properties, no slots yet (slots
// of instance variables are made when first stored).
QVObjectBase* JS_AllocObject();
// JS_NewObject: [[Prototype]] Object.prototype, class "Object", extensible, default methods.
QVObjectBase* JS_NewObject();
void JS_NewObjectValue(RValue* result);
// Sets the internal properties.
void JS_SetPrototype(QVObjectBase* o, QVObjectBase* proto);
void JS_SetExtensible(QVObjectBase* o, bool extensible);
inline void JS_SetClass(QVObjectBase* o, JSClass c) { o->m_class = c; }
inline void JS_SetMethods(QVObjectBase* o, JSMethods m) { o->m_methods = m; }
// An object value (flags 0).
inline RValue JS_ObjectValue(QVObjectBase* o) {
    RValue v;
    v.pObj = o;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}
inline RValue JS_Unset() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    return v;
}
inline bool JS_IsUnset(const RValue* v) { return RValue_Kind(v) == VALUE_UNSET; }
inline bool JS_IsObject(const RValue* v) { return RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr; }

// ---------------------------------------------------------------------------------------------
// Slots and named properties.

// Slot index of a name on an object (the game's instance variables; the global variables for
// the global object), or -1.
int32_t JS_SlotIndex(QVObjectBase* o, const char* name);
// The object's slot i, made (unset) when the object has fewer slots.
RValue* JS_EnsureSlot(QVObjectBase* o, int32_t index);
// The named property node, or null.
CVariableListNode* JS_FindNamed(const QVObjectBase* o, const char* name);
// Stores a counted copy of value with the flags as the named property (made when absent).
void JS_SetNamed(QVObjectBase* o, const char* name, const RValue* value, uint32_t flags);
// Removes a named property (a node that a property iterator may still hold is kept, emptied,
// until the game ends).
void JS_RemoveNamed(QVObjectBase* o, CVariableListNode* node);
// Adds an internal-style own property without any check (start-up, makers).
void JS_AddObjectProperty(QVObjectBase* o, const char* name, QVObjectBase* value, uint32_t flags);
void JS_AddRealProperty(QVObjectBase* o, const char* name, double value, uint32_t flags);
void JS_AddStringProperty(QVObjectBase* o, const char* name, const char* text, uint32_t flags);

// ---------------------------------------------------------------------------------------------
// Property operations. Names are texts; statuses as in vm/JS_Conversion.h.

// The own property as stored (accessor pairs not resolved): null when absent. The pointer is
// valid until the object changes.
RValue* JS_FindOwn(QVObjectBase* o, const char* name);
// The first object of the chain that has the property, and the stored value; null when none.
RValue* JS_FindProperty(QVObjectBase* o, const char* name, QVObjectBase** holder);
// [[GetOwnProperty]]: result (released first) a counted copy, an accessor pair resolved through
// its getter with o as this; unset when absent. Status 2 when the getter threw.
int JS_GetOwnProperty(QVObjectBase* o, RValue* result, const char* name);
// Along the chain (a pair resolved with its holder as this).
int JS_GetProperty(QVObjectBase* o, RValue* result, const char* name);
// [[Get]]: as JS_GetProperty with o as the getter's this; absent gives unset.
int JS_Get(QVObjectBase* o, RValue* result, const char* name);
bool JS_CanPut(QVObjectBase* o, const char* name);
// [[Put]]: status 0, 1 (refused; with throw the TypeError is raised) or 2.
int JS_Put(QVObjectBase* o, const RValue* value, const char* name, bool throwOnFail);
// [[DefineOwnProperty]] with a descriptor value (a data value with attribute flags, an accessor
// pair object, or unset for an empty descriptor).
int JS_DefineProperty(QVObjectBase* o, const char* name, const RValue* descriptor, bool throwOnFail);
// [[Delete]]: *deleted answers; status 2 after a TypeError raised in strict mode.
int JS_Delete(QVObjectBase* o, const char* name, bool throwOnFail, bool* deleted);
// ToPropertyDescriptor: 0 done (descriptor a counted value), 1 not a descriptor.
int JS_ToPropertyDescriptor(RValue* descriptor, const RValue* object);
void JS_FromPropertyDescriptor(RValue* result, const RValue* descriptor);
bool JS_SameValue(const RValue* x, const RValue* y);
bool JS_IsDataValue(const RValue* v);
// Whether v holds an accessor pair (a property or element defined with a getter or setter).
inline bool JS_IsAccessorPair(const RValue* v) {
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_objectType == QVObjectBase::TYPE_ACCESSOR;
}
// A new accessor pair (object type 2, two unset slots).
QVObjectBase* JS_NewAccessorPair();

// An index name: decimal digits only, value 0 .. 2^31-1 (longer or larger names are ordinary
// names). Array routines also take the empty name as 0.
bool JS_ParseIndexName(const char* name, bool emptyIsZero, int32_t* index);

// ---------------------------------------------------------------------------------------------
// Arrays and Arguments objects.

// A new Array with an element storage of count undefined elements (JS_CreateArray).
QVObjectBase* JS_CreateArray(int32_t count);
// The element storage of an Array or Arguments object, or null.
QVObjectBase* JS_ElementStorage(QVObjectBase* o);
// Stores value (its flags kept) as element index; false when index is refused (negative, or the
// count would pass JS_MAX_ELEMENTS: a RangeError is then raised).
bool JS_Array_Store(QVObjectBase* storage, int64_t index, const RValue* value);
// The value of the present element in slot of array's element storage, for the members that
// read the storage directly: slot itself for a data element; for an element defined with a
// getter, what the getter answers with array as this, put in *held (released first) with the
// element's flags, or null when the getter threw. The getter may move or drop the slots: a
// caller reads them again after a value came from *held.
const RValue* JS_Array_ElementByGetter(QVObjectBase* array, const RValue* slot, RValue* held);
inline const RValue* JS_Array_ElementValue(QVObjectBase* array, const RValue* slot, RValue* held) {
    if (JS_IsAccessorPair(slot)) [[unlikely]]
        return JS_Array_ElementByGetter(array, slot, held);
    return slot;
}
// Gives an element storage room for count elements at least (new room absent), so that a run of
// stores up to count moves the elements no more.
void JS_Array_Reserve(QVObjectBase* storage, int32_t count);
// Reads element or named key of an Array value by a key value (the -10 read of Arrays).
bool JS_Array_GetByValue(const RValue* arrayValue, const RValue* key, RValue* result);
// The "length" accessor pair every Array holds (made at start-up; null before).
QVObjectBase* JS_ArrayLengthPair();
// Sets the length of an Array (elements dropped or added as undefined); false after a RangeError.
bool JS_Array_SetLength(QVObjectBase* array, double length);
