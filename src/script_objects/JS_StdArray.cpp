// Array: the constructor, Array.prototype's members and Array.isArray.
//
// The generic members (join, toLocaleString, pop, push, reverse, shift, slice, splice) work on
// any object through "length" and index names; on a real Array they read present elements
// straight from the element storage, which is what the lookup would find first. The storage
// members (sort, unshift, indexOf, lastIndexOf and the callback members) work on the element
// storage itself and re-read it after anything that can run script code, which may shrink or
// move it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/CRC32.h"
#include "script_objects/JS_Function.h"
#include "script_objects/JS_Helpers.h"
#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_Sort.h"
#include "script_objects/JS_Standard.h"
#include "vm/Argument_Convert.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"
#include "vm/Variable_List.h"

namespace {

// Used by the Array constructor alone: elements of Array(1, 2) are stored without the enumerable
// attribute, unlike those stored by push, slice, splice or map.
constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;
constexpr uint32_t kECW = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;

// Null while no hook supplies a global object; JS_InitArray tests for that.
QVObjectBase* Global() { return g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : nullptr; }

struct IndexName {
    // The longest index, 4294967295, needs 10 digits and the closing zero, so 16 bytes are enough.
    char text[16];
    // Used as a temporary, whose text lives only until the end of the calling expression. A callee
    // may read it but must not keep the pointer.
    explicit IndexName(uint32_t k) { std::snprintf(text, sizeof text, "%u", k); }
};

// Stricter than Array.isArray and concat, which look at the class alone: the direct reads below
// also need the Array's own methods.
inline bool IsArrayObject(const QVObjectBase* o) { return o != nullptr && o->m_class == JSC_ARRAY && o->m_methods == JSM_ARRAY; }

// The present element slot k of a real Array, or null (absent, or not an Array).
const RValue* PresentSlot(QVObjectBase* o, uint32_t k) {
    if (!IsArrayObject(o)) return nullptr;
    QVObjectBase* storage = JS_ElementStorage(o);
    // Compared as unsigned, so an index above the int32 range counts as past the end and does not
    // turn negative.
    if (storage == nullptr || k >= static_cast<uint32_t>(storage->m_slotCount)) return nullptr;
    // The pointer goes straight into the storage. It must not be used after a store or after
    // script code has run, as either may move the slots.
    const RValue* slot = &storage->m_slots[k];
    return JS_IsUnset(slot) ? nullptr : slot;
}

// An Array whose own "length" is the standard accessor and which takes new elements: its
// element storage, which push and pop may use directly.
QVObjectBase* PlainStorage(QVObjectBase* o) {
    // Null sends push and pop down the generic route through "length" and index names.
    if (!IsArrayObject(o) || !o->IsExtensible() || o->m_properties == nullptr) return nullptr;
    static const int32_t lengthHash = static_cast<int32_t>(CRC32_String("length"));
    // The node of the Array asked about last stands while no name has come or gone anywhere
    // (a push in a loop finds it once); its value is read again each time.
    static const QVObjectBase* s_lastArray = nullptr;
    static uint64_t s_lastEpoch = 0;
    static const CVariableListNode* s_lastNode = nullptr;
    const CVariableListNode* n;
    // Object and epoch must both match: the epoch changes when a name comes or goes in some
    // property list, which could make the remembered node stale. A "length" that was not found is
    // remembered as null in the same way.
    if (o == s_lastArray && s_lastEpoch == g_VariableListEpoch) {
        n = s_lastNode;
    } else {
        n = o->m_properties->FindByName("length", lengthHash);
        s_lastArray = o;
        s_lastEpoch = g_VariableListEpoch;
        s_lastNode = n;
    }
    // Compared by identity with the shared pair, so an Array whose "length" was redefined is not
    // treated as plain.
    if (n == nullptr || !JS_IsAccessorPair(&n->value) || n->value.pObj != JS_ArrayLengthPair()) return nullptr;
    return JS_ElementStorage(o);
}

// The element count of this's storage (0 without one).
int32_t StorageCount(QVObjectBase* o) {
    QVObjectBase* storage = JS_ElementStorage(o);
    return storage != nullptr ? storage->m_slotCount : 0;
}

// ---- the generic members' operations ----

// len: [[Get]] "length" through the unsigned 32-bit converter (an absent, undefined or null
// length raises its error and counts as 0). False when a getter threw.
bool GetLength(QVObjectBase* o, uint32_t* length) {
    *length = 0;
    // A null object has length 0 and is no failure, so push, shift and splice test o again before
    // they write to it.
    if (o == nullptr) return true;
    RValue v = JS_Unset();
    if (JS_Get(o, &v, "length") == JS_EXCEPTION) {
        RValue_Release(&v);
        return false;
    }
    // The converter gets undefined for an absent "length", not the unset marker.
    if (JS_IsUnset(&v)) v = RValue_MakeUndefined();
    *length = Argument_GetUint32(&v, 0);
    RValue_Release(&v);
    // The conversion can raise an error too, which the status of JS_Get does not show, so the
    // pending flag decides.
    return !g_VMException.pending;
}

bool Exists(QVObjectBase* o, uint32_t k) {
    // A present element answers without building the index name; only absent ones and other
    // objects pay for the lookup.
    if (PresentSlot(o, k) != nullptr) return true;
    return JS_FindProperty(o, IndexName(k).text, nullptr) != nullptr;
}

// [[Get]] of index k (unset when absent); false when a getter threw.
bool Get(QVObjectBase* o, uint32_t k, RValue* out) {
    // An element defined with a getter is left to JS_Get, which runs the getter.
    if (const RValue* slot = PresentSlot(o, k); slot != nullptr && !JS_IsAccessorPair(slot)) {
        // Drops the former content, so a caller can use one RValue for a whole loop and release it
        // once at the end.
        RValue_Release(out);
        COPY_RValue(out, slot);
        RValue_DisownArray(out, slot);
        return true;
    }
    return JS_Get(o, out, IndexName(k).text) != JS_EXCEPTION;
}

bool Put(QVObjectBase* o, uint32_t k, const RValue* value) {
    // A plain copy that borrows the caller's content without a count of its own, so it is not
    // released here.
    RValue v = *value;
    // Unset marks an absent element; written as it is, the new element would seem not to exist.
    if (JS_IsUnset(&v)) v = RValue_MakeUndefined();
    return JS_Put(o, &v, IndexName(k).text, false) != JS_EXCEPTION;
}

// Takes a double because a length plus the number of added elements can go past the unsigned
// 32-bit range.
bool PutLength(QVObjectBase* o, double length) {
    RValue v = RValue_MakeReal(length);
    return JS_Put(o, &v, "length", false) != JS_EXCEPTION;
}

bool Delete(QVObjectBase* o, uint32_t k) {
    // Filled by the call and then ignored: only an exception counts as failure, not a property
    // that was not there.
    bool deleted;
    return JS_Delete(o, IndexName(k).text, true, &deleted) != JS_EXCEPTION;
}

// Moves index from to index to: its value when it exists, else to is deleted.
bool Move(QVObjectBase* o, uint32_t from, uint32_t to) {
    // An absent source makes the target absent too, so gaps travel along when shift and splice
    // move elements.
    if (!Exists(o, from)) return Delete(o, to);
    RValue v = JS_Unset();
    const bool ok = Get(o, from, &v) && Put(o, to, &v);
    RValue_Release(&v);
    return ok;
}

// A position argument of slice and splice (a negative one counts from the end).
uint32_t Position(int32_t argc, RValue* args, int32_t i, uint32_t length) {
    // Held in 64 bits so that adding the length cannot wrap. With length 5, -2 gives 3, -9 gives 0
    // and 9 gives 5, so the result lies in 0 to length.
    const int64_t p = Argument_GetInt32(JS_Arg(argc, args, i), 0);
    if (p < 0) return static_cast<uint32_t>(p + length > 0 ? p + length : 0);
    return p >= length ? length : static_cast<uint32_t>(p);
}

// Appends value to the element storage of a new Array at index with the attributes.
void StoreAt(QVObjectBase* array, int64_t index, const RValue* value, uint32_t flags) {
    RValue v = *value;
    if (JS_IsUnset(&v)) v = RValue_MakeUndefined();
    v.flags = flags;
    // The storage is fetched anew for each store, so callers need not keep a pointer to it across
    // script calls.
    JS_Array_Store(JS_ElementStorage(array), index, &v);
}

// Appends the text of a value the join writes; status of the conversion.
int AppendText(std::string& out, const RValue* v) {
    char buffer[64];
    // Strings and reals, the usual elements, are appended without making a string value in
    // between.
    switch (RValue_Kind(v)) {
        case VALUE_STRING:
            if (v->pRefString != nullptr) out.append(v->pRefString->m_pText, static_cast<size_t>(v->pRefString->m_Size));
            return JS_DONE;
        case VALUE_REAL: out.append(buffer, static_cast<size_t>(JS_NumberToText(v->val, buffer, sizeof buffer))); return JS_DONE;
        default: break;
    }
    RValue text = JS_Unset();
    const int status = F_JS_ToString(&text, v);
    // Goes one level deep: the converted text is a string and ends in the first case above.
    if (status == JS_DONE) AppendText(out, &text);
    RValue_Release(&text);
    return status;
}

// ---- natives ----

void F_Array_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // A single argument is taken as a length and not as an element: Array(3) has length 3, while
    // Array(3, 4) holds 3 and 4.
    if (argc == 1) {
        const uint32_t n = Argument_GetUint32(args, 0);
        // Tested while still unsigned, so the cast to int32_t below cannot give a negative size.
        if (n > JS_MAX_ELEMENTS) {
            JS_ThrowRangeError("NoMessage");
            return;
        }
        JS_SetResultObject(result, JS_CreateArray(static_cast<int32_t>(n)));
        return;
    }
    QVObjectBase* a = JS_CreateArray(argc);
    QVObjectBase* storage = JS_ElementStorage(a);
    for (int32_t i = 0; i < argc; ++i) {
        // A plain copy, made so that the flags can be set without touching the argument.
        RValue v = args[i];
        v.flags = kCW;
        JS_Array_Store(storage, i, &v);
    }
    JS_SetResultObject(result, a);
}

void F_Array_IsArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const RValue* v = JS_Arg(argc, args, 0);
    JS_SetResultBool(result, argc > 0 && v->kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_class == JSC_ARRAY);
}

void F_Array_ToString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    QVObjectBase* o = JS_ThisObject(self);
    RValue join = JS_Unset();
    // Looks join up on the object, so a join replaced by a script is the one used. A null object
    // leaves it unset and goes to the fallback.
    if (o != nullptr && JS_Get(o, &join, "join") == JS_EXCEPTION) {
        RValue_Release(&join);
        return;
    }
    if (JS_IsCallable(&join)) JS_Call(o, result, join.pObj, 0, nullptr);
    else JS_ObjectToString(result, self, other, argc, args);
    RValue_Release(&join);
}

// join and toLocaleString: element texts with the separator, none after an absent element.
void Join(RValue* result, QVObjectBase* o, const char* separator, size_t separatorLength, bool locale) {
    uint32_t length;
    if (!GetLength(o, &length)) return;
    std::string out;
    bool previousExists = true;
    RValue v = JS_Unset();
    for (uint32_t k = 0; k < length; ++k) {
        // The separator depends on the element before: [1, absent, 3] gives "1,3", because nothing
        // follows the gap, while [1, undefined, 3] gives "1,,3".
        if (k > 0 && previousExists) out.append(separator, separatorLength);
        const RValue* slot = PresentSlot(o, k);
        previousExists = slot != nullptr || Exists(o, k);
        if (!previousExists) continue;
        const uint32_t kind = slot != nullptr ? RValue_Kind(slot) : VALUE_UNSET;
        // Appends straight from the slot. No script code runs here, so the pointer stays good for
        // the call.
        if (!locale && (kind == VALUE_STRING || kind == VALUE_REAL)) {
            AppendText(out, slot);
            continue;
        }
        if (!Get(o, k, &v)) break;
        const uint32_t got = RValue_Kind(&v);
        // Adds no text, but previousExists stays true, so the next separator is still written.
        if (got == VALUE_UNDEFINED || got == VALUE_NULL || got == VALUE_UNSET) continue;
        if (!locale) {
            const int status = AppendText(out, &v);
            if (status == JS_EXCEPTION) break;
            if (status != JS_DONE) {
                JS_ThrowTypeError("Array.join : toString on element caused exception");
                break;
            }
            continue;
        }
        // toLocaleString: the element's own toLocaleString, whose result must be a string.
        RValue element = RValue_MakeUndefined();
        if (JS_ToObject(&element, &v) != JS_DONE) {
            RValue_Release(&element);
            JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            break;
        }
        RValue f = JS_Unset();
        bool ok = JS_Get(element.pObj, &f, "toLocaleString") != JS_EXCEPTION;
        // An element without a callable toLocaleString adds nothing and the loop goes on.
        if (ok && JS_IsCallable(&f)) {
            RValue text = RValue_MakeUndefined();
            ok = JS_Call(element.pObj, &text, f.pObj, 0, nullptr) != JS_EXCEPTION;
            if (ok) {
                if (const char* t = Argument_GetString(&text, 0)) out += t;
            }
            RValue_Release(&text);
        }
        RValue_Release(&f);
        RValue_Release(&element);
        if (!ok) break;
    }
    RValue_Release(&v);
    // The breaks on failure leave an exception pending, so this one test keeps a partial text from
    // being answered.
    if (!g_VMException.pending) JS_SetResultString(result, out.c_str());
}

void F_Array_Join(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    if (argc == 0) {
        Join(result, JS_ThisObject(self), ",", 1, false);
        return;
    }
    RValue separator = JS_Unset();
    const int status = F_JS_ToString(&separator, &args[0]);
    if (status == JS_DONE) {
        const size_t n = separator.pRefString != nullptr ? static_cast<size_t>(separator.pRefString->m_Size) : 0;
        // Join reads the characters straight from the separator value, which is why it is released
        // only afterwards.
        Join(result, JS_ThisObject(self), n > 0 ? separator.pRefString->m_pText : "", n, false);
    } else if (status != JS_EXCEPTION) {
        JS_ThrowTypeError("Array.join : toString on seperator caused exception");
    }
    RValue_Release(&separator);
}

void F_Array_ToLocaleString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    Join(result, JS_ThisObject(self), ",", 1, true);
}

void F_Array_Push(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = JS_ThisObject(self);
    if (QVObjectBase* storage = PlainStorage(o)) {
        // Read once before the stores, which raise the slot count: value i goes to count + i.
        const int64_t count = storage->m_slotCount;
        for (int32_t i = 0; i < argc; ++i) {
            RValue v = args[i];
            if (JS_IsUnset(&v)) v = RValue_MakeUndefined();
            v.flags = kECW;
            // A store that fails ends the push with no result; the values stored before it stay.
            if (!JS_Array_Store(storage, count + i, &v)) return;
        }
        JS_SetResultReal(result, static_cast<double>(count + argc));
        return;
    }
    uint32_t length;
    // The generic route, for other objects and for Arrays that PlainStorage turns down.
    if (!GetLength(o, &length) || o == nullptr) return;
    for (int32_t i = 0; i < argc; ++i)
        if (!Put(o, length + static_cast<uint32_t>(i), &args[i])) return;
    // Added as doubles, so 4294967295 + 1 gives 4294967296 and does not wrap to 0.
    const double n = static_cast<double>(length) + argc;
    if (PutLength(o, n) && !g_VMException.pending) JS_SetResultReal(result, n);
}

// push of one value onto an Array with plain element storage (F_Array_Push's first case), short
// of the largest element count, where the store cannot fail.
bool Direct_Array_Push(const RValue* thisValue, const RValue* arg, RValue* out) {
    // False means "not handled": nothing has been changed by then, and the caller has to take the
    // ordinary push.
    if (RValue_Kind(thisValue) != VALUE_OBJECT) return false;
    QVObjectBase* storage = PlainStorage(thisValue->pObj);
    if (storage == nullptr || storage->m_slotCount >= JS_MAX_ELEMENTS - 1) return false;
    const int32_t count = storage->m_slotCount;
    RValue v = *arg;
    if (JS_IsUnset(&v)) v = RValue_MakeUndefined();
    v.flags = kECW;
    // A real holds no reference, so it can be assigned plainly. The slot must lie within the
    // capacity and be unset, or a value still held there would be lost.
    if (RValue_Kind(&v) == VALUE_REAL && count < storage->m_slotCapacity && JS_IsUnset(&storage->m_slots[count])) {
        // A real into room already made and holding nothing: JS_Array_Store's work in short.
        storage->m_slots[count] = v;
        storage->m_slotCount = count + 1;
    } else {
        JS_Array_Store(storage, count, &v);
    }
    *out = RValue_MakeReal(static_cast<double>(count) + 1);
    return true;
}

void F_Array_Pop(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = JS_ThisObject(self);
    if (QVObjectBase* storage = PlainStorage(o)) {
        const int32_t count = storage->m_slotCount;
        // An empty Array returns without a result and without touching "length".
        if (count == 0) return;
        // An absent last element or one with a getter needs the full lookup, so it falls through
        // to the generic route.
        if (const RValue* last = &storage->m_slots[count - 1]; !JS_IsUnset(last) && !JS_IsAccessorPair(last)) {
            // Copied before the length shrinks, since last points into the slot that is about to
            // go.
            JS_SetResultCopy(result, last);
            JS_Array_SetLength(o, count - 1);
            return;
        }
    }
    uint32_t length;
    if (!GetLength(o, &length) || length == 0) return;
    RValue v = JS_Unset();
    // The value is read before its index is deleted, and the length is written last. Each step
    // runs only if the one before it succeeded.
    if (Get(o, length - 1, &v) && Delete(o, length - 1) && PutLength(o, length - 1)) JS_SetResultCopy(result, &v);
    RValue_Release(&v);
}

void F_Array_Reverse(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = JS_ThisObject(self);
    uint32_t length;
    if (!GetLength(o, &length)) return;
    RValue lowValue = JS_Unset(), highValue = JS_Unset();
    bool ok = true;
    for (uint32_t lower = 0; ok && lower < length / 2; ++lower) {
        // With length 5 the pairs are 0 and 4, then 1 and 3; the middle index 2 is not touched.
        const uint32_t upper = length - 1 - lower;
        // Both values are read before either index is written, so neither overwrites the other.
        ok = Get(o, lower, &lowValue) && Get(o, upper, &highValue);
        if (!ok) break;
        // Asked after both reads, so a getter that added or removed one of the two is taken into
        // account.
        const bool lowerExists = Exists(o, lower), upperExists = Exists(o, upper);
        if (lowerExists) {
            // With both present the values change places. With one present it moves across and its
            // old index is deleted, so the gap is mirrored too; with neither, nothing is done.
            ok = Put(o, upper, &lowValue) && (upperExists ? Put(o, lower, &highValue) : Delete(o, lower));
        } else if (upperExists) {
            ok = Put(o, lower, &highValue) && Delete(o, upper);
        }
    }
    RValue_Release(&lowValue);
    RValue_Release(&highValue);
    if (ok) JS_SetResultObject(result, o);
}

void F_Array_Shift(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = JS_ThisObject(self);
    uint32_t length;
    if (!GetLength(o, &length) || o == nullptr) return;
    if (length == 0) {
        // Written even when empty, so an object that had no "length" gets one.
        PutLength(o, 0);
        return;
    }
    RValue first = JS_Unset();
    bool ok = Get(o, 0, &first);
    // Runs upwards, so each source is read before the next move overwrites it. For [a, absent, c],
    // index 0 is deleted, then c moves to 1, and the old index 2 is deleted below.
    for (uint32_t k = 1; ok && k < length; ++k) ok = Move(o, k, k - 1);
    if (ok && Delete(o, length - 1) && PutLength(o, length - 1)) JS_SetResultCopy(result, &first);
    RValue_Release(&first);
}

void F_Array_Slice(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = JS_ThisObject(self);
    uint32_t length;
    if (!GetLength(o, &length)) return;
    QVObjectBase* a = JS_CreateArray(0);
    const uint32_t start = Position(argc, args, 0, length);
    // An end before the start makes an empty result, as the loop does not run. With length 5,
    // slice(1, -1) has start 1 and end 4 and copies indices 1, 2 and 3.
    const uint32_t end = argc < 2 ? length : Position(argc, args, 1, length);
    RValue v = JS_Unset();
    for (uint32_t k = start; k < end; ++k) {
        // A gap is not copied, but later elements keep their distance from start, as the target
        // index is k - start.
        if (!Exists(o, k)) continue;
        if (!Get(o, k, &v)) break;
        StoreAt(a, k - start, &v, kECW);
    }
    RValue_Release(&v);
    if (!g_VMException.pending) JS_SetResultObject(result, a);
}

void F_Array_Splice(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = JS_ThisObject(self);
    uint32_t length;
    if (!GetLength(o, &length) || o == nullptr) return;
    QVObjectBase* a = JS_CreateArray(0);
    const uint32_t start = Position(argc, args, 0, length);
    int64_t wanted = Argument_GetInt32(JS_Arg(argc, args, 1), 0);
    if (wanted < 0) wanted = 0;
    // Position keeps start at or below length, so the subtraction cannot wrap, and the count never
    // goes past the end.
    const uint32_t deleteCount = static_cast<uint32_t>(wanted < length - start ? wanted : length - start);
    const uint32_t itemCount = argc > 2 ? static_cast<uint32_t>(argc - 2) : 0;
    RValue v = JS_Unset();
    bool ok = true;
    for (uint32_t k = 0; ok && k < deleteCount; ++k) {
        if (!Exists(o, start + k)) continue;
        ok = Get(o, start + k, &v);
        if (ok) StoreAt(a, k, &v, kECW);
    }
    RValue_Release(&v);
    if (ok && itemCount < deleteCount) {
        // Closing a gap runs upwards. splice(1, 2, x) on length 5 moves 3 to 2 and 4 to 3; the
        // next loop then deletes index 4, and the final length is 4.
        for (uint32_t k = start; ok && k < length - deleteCount; ++k) ok = Move(o, k + deleteCount, k + itemCount);
        for (uint32_t k = length; ok && k > length - deleteCount + itemCount; --k) ok = Delete(o, k - 1);
    } else if (ok && itemCount > deleteCount) {
        // Making room runs downwards, or a move would overwrite a source not read yet. splice(1,
        // 0, x) on length 3 moves 2 to 3, then 1 to 2, and leaves index 1 for x.
        for (uint32_t k = length - deleteCount; ok && k > start; --k) ok = Move(o, k + deleteCount - 1, k + itemCount - 1);
    }
    for (uint32_t i = 0; ok && i < itemCount; ++i) ok = Put(o, start + i, &args[i + 2]);
    // The double comes first in the sum, so it is not worked out in wrapping unsigned numbers.
    if (ok) ok = PutLength(o, static_cast<double>(length) - deleteCount + itemCount);
    if (ok && !g_VMException.pending) JS_SetResultObject(result, a);
}

void F_Array_Concat(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* a = JS_CreateArray(0);
    JS_SetResultObject(result, a);
    int64_t next = 0;
    // Turn -1 stands for this, so it goes through the same steps as the arguments and comes first
    // in the result.
    for (int32_t i = -1; i < argc; ++i) {
        RValue thisValue = self != nullptr ? JS_ObjectValue(JS_ThisObject(self)) : RValue_MakeUndefined();
        const RValue* value = i < 0 ? &thisValue : &args[i];
        if (JS_IsObject(value) && value->pObj->m_class == JSC_ARRAY) {
            QVObjectBase* storage = JS_ElementStorage(value->pObj);
            RValue held = RValue_MakeUndefined();
            bool ok = true;
            // The count and the slots are read again at each turn, because a getter run below may
            // shorten or move them.
            for (int32_t k = 0; ok && storage != nullptr && k < storage->m_slotCount; ++k) {
                const RValue* e = &storage->m_slots[k];
                // Absent elements are skipped without advancing next, so those after them close up
                // in the result.
                if (JS_IsUnset(e)) continue;
                const RValue* v = JS_Array_ElementValue(value->pObj, e, &held);
                // Null means that a getter threw; that or a failed store ends the whole call,
                // after held is released.
                ok = v != nullptr && JS_Array_Store(JS_ElementStorage(a), next++, v);
            }
            RValue_Release(&held);
            if (!ok) return;
            continue;
        }
        // A value that is not an Array is appended as its text: concat(5) adds the string "5".
        RValue text = JS_Unset();
        const int status = F_JS_ToString(&text, value);
        if (status == JS_DONE) StoreAt(a, next++, &text, kECW);
        RValue_Release(&text);
        if (status == JS_EXCEPTION) return;
        if (status != JS_DONE) {
            JS_ThrowTypeError("Array.concat : toString on element caused exception");
            return;
        }
    }
}

void F_Array_Unshift(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* storage = JS_ElementStorage(JS_ThisObject(self));
    const int64_t count = storage != nullptr ? storage->m_slotCount : 0;
    // Summed in 64 bits and tested before anything is moved, so a refused call leaves the Array as
    // it was.
    if (count + argc > JS_MAX_ELEMENTS) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    JS_SetResultReal(result, static_cast<double>(count + argc));
    if (argc == 0 || storage == nullptr) return;
    const auto c = static_cast<int32_t>(count);
    // Makes room up to the new last index first. This may move the slots, so their address is
    // taken only afterwards.
    JS_EnsureSlot(storage, c + argc - 1);
    RValue* slots = storage->m_slots;
    // Moves the raw values without touching their reference counts; memmove, because source and
    // target overlap. The first argc slots still hold the old bytes.
    std::memmove(static_cast<void*>(slots + argc), slots, sizeof(RValue) * static_cast<size_t>(c));
    // An owner is a slot address, so it has to follow the move. With argc 2, an array owned by
    // slot 0 now sits in slot 2 and must name that one.
    for (int32_t i = argc; i < c + argc; ++i)
        if (RValue_IsArray(&slots[i]) && slots[i].pRefArray != nullptr && slots[i].pRefArray->owner == &slots[i - argc])
            slots[i].pRefArray->owner = &slots[i];
    for (int32_t i = 0; i < argc; ++i) {
        // No release before the copy: the old bytes here belong to elements that now live argc
        // slots higher.
        COPY_RValue(&slots[i], &args[i]);
        RValue_DisownArray(&slots[i], &args[i]);
        // Elements it inserts take new writes, as those of push do.
        slots[i].flags = kECW;
    }
}

void F_Array_IndexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    // Stored first, so the early returns and a search without a match all answer -1.
    JS_SetResultReal(result, -1.0);
    QVObjectBase* o = JS_ThisObject(self);
    if (StorageCount(o) == 0) return;
    const double from = argc >= 2 ? JS_ToInteger(&args[1]) : 0.0;
    if (from < 0) return;
    const RValue* search = JS_Arg(argc, args, 0);
    // Fetched after the conversion of the start, which can run script code and change the Array.
    QVObjectBase* storage = JS_ElementStorage(o);
    RValue held = RValue_MakeUndefined();
    // The index stays a double until it is known to be below the count, so a huge or infinite
    // start ends the loop at once and is never cast.
    for (double i = from; storage != nullptr && i < storage->m_slotCount; ++i) {
        const RValue* e = &storage->m_slots[static_cast<int32_t>(i)];
        if (JS_IsUnset(e)) continue;
        const RValue* v = JS_Array_ElementValue(o, e, &held);
        // A getter threw: the search stops with the exception pending.
        if (v == nullptr) break;
        if (JS_StrictEquals(search, v)) {
            JS_SetResultReal(result, i);
            break;
        }
    }
    RValue_Release(&held);
}

void F_Array_LastIndexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JS_SetResultReal(result, -1.0);
    QVObjectBase* o = JS_ThisObject(self);
    if (StorageCount(o) == 0) return;
    // Without a start argument the search begins at the last element.
    double from = argc >= 2 ? JS_ToInteger(&args[1]) : StorageCount(o) - 1.0;
    if (from < 0) return;
    const RValue* search = JS_Arg(argc, args, 0);
    QVObjectBase* storage = JS_ElementStorage(o);
    if (storage == nullptr) return;
    // Covers a start past the end and an Array shortened by the conversion, and keeps the cast
    // below in range. If the storage is now empty, from becomes -1 and the loop does not run.
    if (from > storage->m_slotCount - 1.0) from = storage->m_slotCount - 1.0;
    RValue held = RValue_MakeUndefined();
    for (auto i = static_cast<int32_t>(from); i >= 0; --i) {
        const RValue* e = &storage->m_slots[i];
        if (JS_IsUnset(e)) continue;
        const RValue* v = JS_Array_ElementValue(o, e, &held);
        if (v == nullptr) break;
        if (JS_StrictEquals(search, v)) {
            JS_SetResultReal(result, i);
            break;
        }
        // A getter that shortened the storage: the search goes on from its new end.
        if (v != e && i > storage->m_slotCount) i = storage->m_slotCount;
    }
    RValue_Release(&held);
}

void F_Array_Sort(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = JS_ThisObject(self);
    // An argument that is given must be callable, so sort(undefined) throws as well; the default
    // order needs a call with no argument.
    if (argc > 0 && !JS_IsCallable(&args[0])) {
        JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
        return;
    }
    const int status = JS_SortElements(o, argc > 0 ? args[0].pObj : nullptr);
    // JS_SORT_EXCEPTION needs no throw here, as the comparison's own exception is already pending.
    if (status == JS_SORT_CONVERSION_FAILED)
        JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    if (status == JS_SORT_DONE) JS_SetResultObject(result, o);
}

// ---- the callback members ----

enum CallbackMember { EVERY, SOME, FOR_EACH, MAP, FILTER, REDUCE, REDUCE_RIGHT };
// Indexed by CallbackMember, so the order here must match the enum.
const char* const kCallbackNames[] = {"every", "some", "forEach", "map", "filter", "reduce", "reduceRight"};

// The loop skips an absent element but ends on a throw, so the two must be told apart.
enum ElementRead { ELEMENT_READ, ELEMENT_ABSENT, ELEMENT_THREW };

// A counted copy of the value of element i as the storage holds it now (an element defined
// with a getter through the getter): absent past the current count too.
ElementRead ElementNow(QVObjectBase* o, int32_t i, RValue* out) {
    QVObjectBase* storage = JS_ElementStorage(o);
    if (storage == nullptr || i < 0 || i >= storage->m_slotCount) return ELEMENT_ABSENT;
    const RValue* slot = &storage->m_slots[i];
    if (JS_IsUnset(slot)) return ELEMENT_ABSENT;
    // The answer is the slot itself for a plain element, which is then copied into out. For a
    // getter the value is already in out, and null means that it threw.
    if (const RValue* v = JS_Array_ElementValue(o, slot, out); v == slot) {
        RValue_Release(out);
        COPY_RValue(out, slot);
        RValue_DisownArray(out, slot);
    } else if (v == nullptr) {
        return ELEMENT_THREW;
    }
    // Clears the attributes of the element, so the value handed to a callback carries none.
    out->flags = 0;
    return ELEMENT_READ;
}

void RunCallbacks(CallbackMember member, RValue* result, CInstance* self, int32_t argc, RValue* args) {
    QVObjectBase* o = JS_ThisObject(self);
    if (argc < 1 || !JS_IsCallable(&args[0])) {
        std::string text = std::string("Could not call comparison function from Array.prototype.") + kCallbackNames[member];
        JS_ThrowTypeError(text.c_str());
        return;
    }
    QVObjectBase* f = args[0].pObj;
    // Fixed before the first callback: elements appended during the run are not visited, and
    // removed ones are read as absent by ElementNow.
    const int32_t count = StorageCount(o);
    const bool reducing = member == REDUCE || member == REDUCE_RIGHT;
    // For the reducers, argument 1 is the starting value and not a this object.
    QVObjectBase* thisObject = !reducing && argc >= 2 && JS_IsObject(&args[1]) ? args[1].pObj : nullptr;
    QVObjectBase* made = member == MAP || member == FILTER ? JS_CreateArray(0) : nullptr;
    // The reducers pass accumulator, element, index and array; the other members pass element,
    // index and array and leave the fourth unused.
    RValue callArgs[4] = {RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined()};
    RValue& accumulator = callArgs[0];
    // Without reducing this is the same slot as accumulator, which is then not used under that
    // name.
    RValue& element = callArgs[reducing ? 1 : 0];
    RValue out = RValue_MakeUndefined();
    const int step = member == REDUCE_RIGHT ? -1 : 1;
    int32_t i = member == REDUCE_RIGHT ? count - 1 : 0;
    if (reducing) {
        if (argc >= 2) {
            COPY_RValue(&accumulator, &args[1]);
        } else if (count == 0) {
            JS_ThrowTypeError("NoMessage");
            return;
        } else {
            // Without a starting value the first element visited becomes the accumulator: [1, 2,
            // 3].reduce(f) starts with 1 and calls f first for index 1, reduceRight starts with 3
            // and also goes to index 1. An absent element leaves it undefined.
            if (ElementNow(o, i, &accumulator) == ELEMENT_THREW) {
                RValue_Release(&accumulator);
                return;
            }
            i += step;
        }
    }
    bool decided = false;  // every and some: a callback answered for the whole member
    const int32_t argCount = reducing ? 4 : 3;
    // Both bounds are tested, since reduceRight counts down and the others count up.
    for (; i >= 0 && i < count; i += step) {
        if (const ElementRead read = ElementNow(o, i, &element); read != ELEMENT_READ) {
            if (read == ELEMENT_THREW) break;
            continue;
        }
        // The index sits next to last: position 2 for the reducers, 1 for the others.
        RValue_Release(&callArgs[argCount - 2]);
        callArgs[argCount - 2] = RValue_MakeReal(i);
        callArgs[argCount - 1] = o != nullptr ? JS_ObjectValue(o) : RValue_MakeUndefined();
        RValue_Release(&out);
        // An exception leaves the loop with the pending flag set, which keeps the result from
        // being written below.
        if (JS_Call(thisObject, &out, f, argCount, callArgs) == JS_EXCEPTION) break;
        if (member == EVERY && !JS_ToBoolean(&out)) {
            JS_SetResultBool(result, false);
            decided = true;
            break;
        }
        if (member == SOME && JS_ToBoolean(&out)) {
            JS_SetResultBool(result, true);
            decided = true;
            break;
        }
        if (member == MAP) {
            // Absent slots stay absent at their indices.
            QVObjectBase* storage = JS_ElementStorage(made);
            // Creates the missing slots in between. For [1, absent, 3] the result has one slot
            // when i is 2, so slot 1 is made and left empty before the store at 2.
            if (i > storage->m_slotCount) JS_EnsureSlot(storage, i - 1);
            StoreAt(made, i, &out, kECW);
        }
        // Stores the element and not the callback's answer, at the current end, so the result has
        // no gaps.
        if (member == FILTER && JS_ToBoolean(&out)) StoreAt(made, StorageCount(made), &element, kECW);
        if (reducing) {
            RValue_Release(&accumulator);
            // Hands the callback's value over without a new count; out is then reset, or the
            // release at the next turn would drop a value still in use.
            accumulator = out;
            out = RValue_MakeUndefined();
        }
    }
    if (!g_VMException.pending && !decided) {
        switch (member) {
            // Reached when no callback decided, an empty Array included: every answers true and
            // some false. forEach falls to default and leaves result untouched.
            case EVERY: JS_SetResultBool(result, true); break;
            case SOME: JS_SetResultBool(result, false); break;
            case MAP:
            case FILTER: JS_SetResultObject(result, made); break;
            case REDUCE:
            // A copy, because the accumulator is released with the other arguments below.
            case REDUCE_RIGHT: JS_SetResultCopy(result, &accumulator); break;
            default: break;
        }
    }
    RValue_Release(&out);
    for (RValue& a : callArgs) RValue_Release(&a);
}

// Gives each member a routine with the native signature, with the member fixed when compiled,
// since a routine in the table is called without knowing its name.
template <CallbackMember M>
void F_Array_Callback(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    RunCallbacks(M, result, self, argc, args);
}

void F_Array_GetLength(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* a = JS_ThisObject(self);
    // A this object that is not an Array answers 0.
    JS_SetResultReal(result, a != nullptr && a->m_class == JSC_ARRAY ? StorageCount(a) : 0);
}

void F_Array_SetLength(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* a = JS_ThisObject(self);
    if (a == nullptr || argc < 1) return;
    RValue n = RValue_MakeReal(0.0);
    // A failed conversion returns before anything is changed.
    if (JS_ToUint32(&n, &args[0]) != JS_DONE) return;
    // A "length" that is no longer writable (a frozen Array) keeps its count, whichever write
    // reaches the setter: push, pop and the other generic members, a store by name or by key.
    if (const CVariableListNode* own = JS_FindNamed(a, "length");
        own != nullptr && JS_IsAccessorPair(&own->value) && !(own->value.flags & PROP_WRITABLE))
        return;
    JS_Array_SetLength(a, n.val);
}

// PlainStorage knows the standard "length" by this pointer, so there must be just one pair for
// each start-up.
QVObjectBase* s_lengthPair = nullptr;

}  // namespace

// Also read by the collector's root source, which keeps the pair alive; null before start-up.
QVObjectBase* JS_ArrayLengthPair() { return s_lengthPair; }

void JS_InitArray() {
    QVObjectBase* ap = JS_NewObject();
    ap->m_class = JSC_PROTO_ARRAY;
    // The root source walks g_JSProto, so the collector keeps the prototype from here on.
    g_JSProto.array = ap;
    // Every Array's "length": the one accessor pair of this start-up.
    s_lengthPair = JS_CreateAccessorPair(F_Array_GetLength, F_Array_SetLength);
    static const struct {
        const char* name;
        BuiltinRoutine routine;
        int32_t length;
    } kMembers[] = {
        {"toString", F_Array_ToString, 0},
        {"toLocaleString", F_Array_ToLocaleString, 0},
        {"concat", F_Array_Concat, 1},
        {"join", F_Array_Join, 0},
        {"pop", F_Array_Pop, 0},
        {"push", F_Array_Push, 1},
        {"reverse", F_Array_Reverse, 0},
        {"shift", F_Array_Shift, 0},
        {"slice", F_Array_Slice, 2},
        {"sort", F_Array_Sort, 1},
        {"splice", F_Array_Splice, 2},
        {"unshift", F_Array_Unshift, 1},
        {"indexOf", F_Array_IndexOf, 1},
        {"lastIndexOf", F_Array_LastIndexOf, 1},
        {"every", F_Array_Callback<EVERY>, 1},
        {"some", F_Array_Callback<SOME>, 1},
        {"forEach", F_Array_Callback<FOR_EACH>, 1},
        {"map", F_Array_Callback<MAP>, 1},
        {"filter", F_Array_Callback<FILTER>, 1},
        {"reduce", F_Array_Callback<REDUCE>, 1},
        {"reduceRight", F_Array_Callback<REDUCE_RIGHT>, 1},
    };
    for (const auto& m : kMembers) {
        QVObjectBase* f = JS_AddNativeMember(ap, m.name, m.routine, m.length);
        // Only push has a direct form. A null d means there is no function data to attach it to.
        if (JSFunctionData* d = JS_FunctionData(f); d != nullptr && m.routine == F_Array_Push)
            d->direct = Direct_Array_Push;
    }
    // Slot 0 of the constructor takes the prototype, and the prototype's "constructor" leads back
    // to it.
    QVObjectBase* c = JS_CreateNativeFunction(F_Array_Construct, 0, F_Array_Construct);
    *JS_EnsureSlot(c, 0) = JS_ObjectValue(ap);
    JS_AddNativeMember(c, "isArray", F_Array_IsArray, 0, 0);
    JS_AddObjectProperty(ap, "constructor", c, 0);
    // Without a global object the constructor is still made, but no global name leads to it.
    if (QVObjectBase* g = Global()) JS_AddObjectProperty(g, "Array", c, 0);
}

// The pair belongs to the object table of the game that ends, so the pointer must not outlive it.
void JS_ForgetArrayLengthPair() { s_lengthPair = nullptr; }
