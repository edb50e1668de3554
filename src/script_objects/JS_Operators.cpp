// The interpreter operators: the object operations of the language, which compiled code calls
// as built-ins with names framed by "@@" (typeof, new, instanceof, literals, for-in and the
// try statement), and three hooks through which a script can end the game with a message.
#include <cstring>
#include <iterator>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Variable.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"
#include "vm/Variable_List.h"

namespace {

// What a literal gives its elements and properties: for-in shows them, and a script may delete or
// overwrite them.
constexpr uint32_t kECW = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
// Shared by GetNext and Delete, which both expect the iterator value as argument 0.
const char* const kStackImbalance =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

// The cast adjusts no address, so it holds only while the QVObjectBase part lies at the very start
// of what i points to. Null stays null.
inline QVObjectBase* AsObject(CInstance* i) { return reinterpret_cast<QVObjectBase*>(i); }

void JS_TestHook(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* text = argc > 0 ? RValue_GetString(&args[0]) : nullptr;
    // The text goes in as an argument of "%s" and not as the format, so a percent sign in a
    // script's message is printed as it is.
    Error_Fatal("%s", text != nullptr ? text : "");
}

void JS_Op_TypeOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Stands in for a missing operand, so JS_TypeOf gets a value to look at in either case.
    RValue undefined = RValue_MakeUndefined();
    RValue_SetString(result, JS_TypeOf(argc > 0 ? &args[0] : &undefined));
}

// Argument 0 is the constructor and the rest are its own arguments: new F(1, 2) arrives with argc
// 3 and passes on 2 arguments from args + 1.
void JS_Op_New(RValue* result, CInstance*, CInstance* other, int32_t argc, RValue* args) {
    // Tested before the object test, so that a name with no value gives a ReferenceError and a
    // value of the wrong kind a TypeError.
    if (argc < 1 || JS_IsUnset(&args[0])) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (!JS_IsObject(&args[0])) {
        JS_ThrowTypeError("Trying to construct something which isn't an object");
        return;
    }
    // Starts false, so an object that JS_Construct does not report as constructed ends in the
    // TypeError below.
    bool constructed = false;
    JS_Construct(args[0].pObj, result, other, argc - 1, args + 1, &constructed);
    if (!constructed) JS_ThrowTypeError("Trying to construct something that isn't a function");
}

void JS_Op_Delete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc > 0) RValue_Release(&args[0]);
    RValue_Release(result);
}

void JS_Op_ScriptRef(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    // The offset comes off before the function is made: argument 100007 asks for script function
    // 7. With no argument, or no function made, result keeps what it held.
    const int32_t index = Argument_GetInt32(args, 0);
    if (QVObjectBase* f = JS_CreateScriptFunction(index - 100000)) {
        RValue_Release(result);
        *result = JS_ObjectValue(f);
    }
}

// Argument 0 is the function on the right of the operator, argument 1 the value being tested.
void JS_Op_InstanceOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2 || JS_IsUnset(&args[1])) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (JS_IsUnset(&args[0])) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // Stored before the remaining checks, so the paths below that return or throw leave false
    // behind.
    RValue_SetBool(result, false);
    if (RValue_Kind(&args[0]) != VALUE_OBJECT) {
        JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
        return;
    }
    QVObjectBase* f = args[0].pObj;
    // An object value with a null pointer answers false and raises nothing.
    if (f == nullptr) return;
    // [[HasInstance]]: the function's own or the first of its prototype chain.
    const JSFunctionData* d = nullptr;
    // The search only settles that some object of the chain has the ability; the question itself
    // is then put to f, not to the object where it was found.
    for (QVObjectBase* p = f; p != nullptr && d == nullptr; p = p->m_proto)
        if (const JSFunctionData* pd = JS_FunctionData(p); pd != nullptr && pd->hasInstance) d = pd;
    if (d == nullptr) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    // 1 is a match and 2 a tested value that is no object; other answers keep the false stored
    // above.
    switch (JS_HasInstance(f, &args[1])) {
        case 1: RValue_SetBool(result, true); break;
        case 2: JS_ThrowTypeError("Left-hand side of instanceof is not an object"); break;
        default: break;
    }
}

void JS_Op_This(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    // Lets go of what result held, as the plain assignment that follows would overwrite it without
    // giving it back.
    RValue_Release(result);
    *result = JS_ObjectValue(AsObject(self));
}

void JS_Op_GlobalScope(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // Without a globalObject hook the answer is an object value with a null pointer.
    RValue_Release(result);
    *result = JS_ObjectValue(g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : nullptr);
}

void JS_Op_NewArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* a = JS_CreateArray(argc);
    // The loop writes straight into the slots, so it relies on JS_CreateArray(argc) having made at
    // least argc of them.
    QVObjectBase* storage = JS_ElementStorage(a);
    for (int32_t i = 0; i < argc; ++i) {
        RValue* e = &storage->m_slots[i];
        COPY_RValue(e, &args[i]);
        // An array's owner is the address of the slot holding it. An array nobody owns yet is
        // taken over by this element; one with an owner keeps it.
        if (RValue_IsArray(e) && e->pRefArray != nullptr && e->pRefArray->owner == nullptr) e->pRefArray->owner = e;
        // Set after the copy, so the element has exactly these attributes whatever flags the
        // argument carried.
        e->flags = kECW;
    }
    RValue_Release(result);
    *result = JS_ObjectValue(a);
}

void JS_Op_NewObject(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = JS_NewObject();
    // Arguments come as name and value pairs: {a: 1, b: 2} gives argc 4 and turns at i = 0 and 2.
    // A last name without a value is ignored.
    for (int32_t i = 0; i + 1 < argc; i += 2) {
        RValue name = JS_Unset();
        // A name that does not convert drops its pair, and the loop goes on with the next.
        if (F_JS_ToString(&name, &args[i]) != JS_DONE) {
            RValue_Release(&name);
            continue;
        }
        const char* text = RValue_GetString(&name);
        if (text == nullptr) text = "";
        const RValue* value = &args[i + 1];
        // A name that stands for a slot of o goes into the slots; other names become nodes of the
        // property list.
        const int32_t slot = JS_SlotIndex(o, text);
        RValue* target;
        if (slot >= 0) {
            target = JS_EnsureSlot(o, slot);
            RValue_Release(target);
        } else {
            // A name given twice gives two properties; lookups find the later one.
            if (o->m_properties == nullptr) o->m_properties = new CVariableList();
            CVariableListNode* n = CVariableList::NewValueNode(&name);
            o->m_properties->InsertNode(n);
            // Releases whatever value the new node came with, so that the copy below overwrites
            // nothing still held.
            RValue_Release(&n->value);
            target = &n->value;
        }
        COPY_RValue(target, value);
        if (RValue_IsArray(target) && target->pRefArray != nullptr && target->pRefArray->owner == nullptr)
            target->pRefArray->owner = target;
        // Unlike in an array literal, the argument's own flag bits stay and the three attributes
        // are added.
        target->flags = value->flags | kECW;
        RValue_Release(&name);
    }
    RValue_Release(result);
    *result = JS_ObjectValue(o);
}

void JS_Op_NewProperty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* pair = JS_NewAccessorPair();
    // Argument 1 is the getter, argument 0 the setter.
    for (int i = 0; i < 2; ++i) {
        // Slot 0 of the pair is the getter and slot 1 the setter, the reverse of the argument
        // order.
        const int32_t from = i == 0 ? 1 : 0;
        // A missing or non-object argument leaves its slot as JS_NewAccessorPair made it, so a
        // property may have just one of the two.
        if (from < argc && JS_IsObject(&args[from])) {
            pair->m_slots[i].ptr = args[from].pObj;
            pair->m_slots[i].kind = VALUE_ACCESSOR;
        }
    }
    RValue_Release(result);
    *result = JS_ObjectValue(pair);
}

void JS_Op_ForInIterator(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_Release(result);
    // A for-in over undefined, null or a null object is no error: it returns without making an
    // iterator.
    if (argc < 1 || RValue_Kind(&args[0]) == VALUE_UNDEFINED || RValue_Kind(&args[0]) == VALUE_NULL ||
        (RValue_Kind(&args[0]) == VALUE_OBJECT && args[0].pObj == nullptr))
        return;
    RValue o = RValue_MakeUndefined();
    if (JS_IsUnset(&args[0]) || JS_ToObject(&o, &args[0]) != JS_DONE) {
        JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    *result = JS_IteratorNew(o.pObj, PROP_ENUMERABLE, true);
}

void JS_Op_ForInIteratorGetNext(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JS_PropertyIterator* it = argc > 0 ? JS_IteratorFind(&args[0]) : nullptr;
    if (it == nullptr) {
        Error_Fatal("%s", kStackImbalance);
        return;
    }
    // Undefined tells the loop that no name is left. The iterator itself stays until the delete
    // operator gets it.
    if (!it->Next(result)) {
        RValue_Release(result);
        *result = RValue_MakeUndefined();
    }
}

void JS_Op_ForInIteratorDelete(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Undefined means there is no iterator to delete; apart from that, argument 0 must be a live
    // iterator.
    if (argc > 0 && RValue_Kind(&args[0]) == VALUE_UNDEFINED) return;
    if (argc < 1 || JS_IteratorFind(&args[0]) == nullptr) {
        Error_Fatal("%s", kStackImbalance);
        return;
    }
    JS_IteratorDelete(&args[0]);
}

}  // namespace

// The five try operators are defined elsewhere and declared in JS_Runtime.h; the other routines
// are the ones above.
void JS_RegisterOperators() {
    // Static, so the rows outlive this call.
    static const BuiltinRegistration kOperators[] = {
        {"$ERROR", JS_TestHook, 1, 1},
        {"ERROR", JS_TestHook, 1, 1},
        {"testFailed", JS_TestHook, 1, 1},
        {"@@typeof@@", JS_Op_TypeOf, 1, 1},
        {"@@new@@", JS_Op_New, 1, 1},
        {"@@delete@@", JS_Op_Delete, 1, 1},
        {"@@try_hook@@", JS_Op_TryHook, 2, 1},
        {"@@try_unhook@@", JS_Op_TryUnhook, 0, 1},
        {"@@throw@@", JS_Op_Throw, 1, 1},
        {"@@finish_catch@@", JS_Op_FinishCatch, 0, 1},
        {"@@finish_finally@@", JS_Op_FinishFinally, 0, 1},
        {"@@script_ref@@", JS_Op_ScriptRef, 0, 1},
        {"@@instanceof@@", JS_Op_InstanceOf, 2, 1},
        {"@@This@@", JS_Op_This, 0, 1},
        {"@@GlobalScope@@", JS_Op_GlobalScope, 0, 1},
        {"@@NewArray@@", JS_Op_NewArray, 0, 1},
        {"@@NewObject@@", JS_Op_NewObject, 0, 1},
        {"@@NewProperty@@", JS_Op_NewProperty, 0, 1},
        {"@@ForInIterator@@", JS_Op_ForInIterator, 0, 1},
        {"@@ForInIteratorGetNext@@", JS_Op_ForInIteratorGetNext, 0, 1},
        {"@@ForInIteratorDelete@@", JS_Op_ForInIteratorDelete, 0, 1},
    };
    // Adding or removing a row stops the build until the number here is changed too.
    static_assert(std::size(kOperators) == 21, "the interpreter has 21 operators");
    Function_AddFamily(kOperators, std::size(kOperators));
}
