#include "script_objects/JS_Function.h"

#include <cstring>
#include <vector>

#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_String.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/JS_Exception.h"
#include "vm/Code_Variable.h"
#include "vm/Script_Main.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"
#include "vm/VM_Internal.h"
#include "vm/VM_Settings.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_List.h"

namespace {

constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;
constexpr uint32_t kECW = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;

// The accessor pairs of the built-in variables, by variable index (made once per start-up).
std::vector<QVObjectBase*>* s_variablePairs = nullptr;

// A new function object with the common internal properties.
QVObjectBase* NewFunction(JSFunctionData* data, int32_t length) {
    QVObjectBase* f = JS_AllocObject();
    JS_SetPrototype(f, g_JSProto.function);
    f->m_class = JSC_FUNCTION;
    JS_SetExtensible(f, true);
    f->m_extra = data;
    JS_AddRealProperty(f, "length", length, 0);
    return f;
}

// Whether a code entry reads its arguments object (local slot 0, or its elements through the
// enclosing-variable form at depth 0) or makes functions that capture its locals: only then
// does a call need one.
bool CodeUsesArguments(const CCode* code) {
    if (code == nullptr || code->code == nullptr || code->code->words == nullptr) return false;
    static int32_t scriptRef = -2;
    if (scriptRef == -2 || Function_GetRecord(scriptRef) == nullptr ||
        std::strcmp(Function_GetRecord(scriptRef)->name, "@@script_ref@@") != 0) {
        scriptRef = -1;
        for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
            if (std::strcmp(g_BuiltinFunctions.records[i].name, "@@script_ref@@") == 0) scriptRef = i;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(code->code->words);
    const int32_t size = code->code->size;
    for (int32_t at = code->startOffset < 0 ? 0 : code->startOffset; at + 4 <= size;) {
        uint32_t w;
        std::memcpy(&w, p + at, 4);
        const int32_t length = VM_InstructionLength(w);
        if (VM_HasOperand(w) && at + 8 <= size) {
            uint32_t operand;
            std::memcpy(&operand, p + at + 4, 4);
            const uint32_t op = VM_Operation(w);
            if (op == VMOP_CALL && VM_Type1(w) == VT_INT && static_cast<int32_t>(operand) == scriptRef) return true;
            if (VM_Type1(w) == VT_VARIABLE && (op == VMOP_PUSH || op == VMOP_POP || op == VMOP_PUSHLOC)) {
                const int32_t inst = VM_Immediate(w);
                const bool immediate = (operand & VAROP_INSTANCE_IMMEDIATE) != 0;
                const bool local = !immediate || inst == INST_LOCAL || inst == INST_LOCAL_OR_SELF || inst == INST_JS_SCOPE ||
                                   op == VMOP_PUSHLOC;
                if (local && (operand & VAROP_ID_MASK) == 100000u) return true;
                // An enclosing function's variable read at depth 0 is an element of its own arguments.
                if (immediate && inst == INST_ENCLOSING && ((operand & VAROP_ID_MASK) >> 8 & 0xFFu) == 0) return true;
            }
        }
        at += length;
    }
    return false;
}

inline CInstance* AsInstance(QVObjectBase* o) { return QVObjectBase_AsInstance(o); }

// What an engine built-in may be given as self: an instance, or nothing.
inline CInstance* EngineSelf(QVObjectBase* o) {
    return o != nullptr && o->m_objectType == QVObjectBase::TYPE_INSTANCE ? AsInstance(o) : nullptr;
}

// Runs a script function on this with the arguments: fresh locals linked to its scope, an
// arguments object when the code can see one.
void RunScript(JSFunctionData* d, QVObjectBase* f, QVObjectBase* self, RValue* result, int32_t argc, RValue* args) {
    CCode* code = d->code;
    if (code == nullptr) return;
    int32_t count = g_VMLocalsCount > code->localsCount ? g_VMLocalsCount : code->localsCount;
    QVObjectBase* locals = VM_AllocLocals(count);
    if (d->scope != nullptr) locals->m_scope = d->scope;
    if (d->usesArguments < 0) d->usesArguments = CodeUsesArguments(code) ? 1 : 0;
    QVObjectBase* arguments = d->usesArguments ? JS_CreateArguments(f, argc, args, false) : nullptr;
    RValue local = RValue_MakeUndefined();
    RValue* out = result != nullptr ? result : &local;
    VMExec(code, AsInstance(self), AsInstance(self), out, locals, argc, args, 0, arguments);
    RValue_Release(&local);
    if (!(locals->m_jsFlags & QVObjectBase::JSF_CAPTURED)) {
        // Nothing can reach the locals now (no function captured them): they go back at once.
        QVObjectBase::Free(locals);
    }
}

// A native that stands for a built-in function: names the built-in for the messages of its
// argument converters and answers the arguments its routine reads whatever a call passes (0
// for the runtime's own natives, which count what they get).
int32_t StartBuiltin(const JSFunctionData* d) {
    const BuiltinFunction* rec = d->builtinId >= 0 ? Function_GetRecord(d->builtinId) : nullptr;
    if (rec == nullptr) return 0;
    CurrentBuiltinName = rec->name;
    return rec->fewestArgs;
}

// Runs a native routine on the arguments given; those a built-in reads past them are undefined.
// A native that calls natives (one standing as the getter of the property it reads itself, as
// Array.prototype.push may stand for an Array-like's "length") nests on the machine stack without
// a run of the interpreter between: each call counts as a nested run, so that nesting without
// end stops with the report of a stack overflow instead of overflowing the stack.
void CallNative(const JSFunctionData* d, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (__builtin_expect(g_VMNestedRuns >= g_VMSettings.nestedRunLimit, 0) &&
        !VM_NestedRunAllowed(g_pCurrentExec != nullptr ? VM_RunningName(g_pCurrentExec) : nullptr))
        return;
    ++g_VMNestedRuns;
    const int32_t fewest = StartBuiltin(d);
    if (argc >= fewest) {
        d->native(result, self, other, argc, args);
    } else {
        std::vector<RValue> padded(static_cast<size_t>(fewest), RValue_MakeUndefined());
        if (argc > 0) std::memcpy(static_cast<void*>(padded.data()), args, 16 * static_cast<size_t>(argc));
        d->native(result, self, other, argc, padded.data());
        // The given arguments stay the caller's, as the routine left them; the padding is released.
        if (argc > 0) std::memcpy(static_cast<void*>(args), padded.data(), 16 * static_cast<size_t>(argc));
        for (size_t i = static_cast<size_t>(argc); i < padded.size(); ++i) RValue_Release(&padded[i]);
    }
    --g_VMNestedRuns;
}

// Calls the function held in a slot of an accessor pair (a getter with no argument, a setter
// with one); a built-in variable accessor reads or writes the variable of this.
void CallAccessor(QVObjectBase* self, const RValue* slot, RValue* result, const RValue* value) {
    if (RValue_Kind(slot) != VALUE_ACCESSOR || slot->ptr == nullptr) return;
    auto* f = static_cast<QVObjectBase*>(slot->ptr);
    JSFunctionData* d = JS_FunctionData(f);
    if (d == nullptr) return;
    RValue arg;
    if (value != nullptr) arg = *value;
    switch (d->kind) {
        case JSFunctionData::SCRIPT: RunScript(d, f, self, result, value != nullptr ? 1 : 0, value != nullptr ? &arg : nullptr); break;
        case JSFunctionData::NATIVE:
            if (d->native != nullptr) {
                CInstance* s = d->anyThis ? AsInstance(self) : EngineSelf(self);
                CallNative(d, result, s, s, value != nullptr ? 1 : 0, value != nullptr ? &arg : nullptr);
            }
            break;
        case JSFunctionData::BUILTIN_ACCESSOR: {
            // Instance variables exist on instances only: any other object reads undefined and
            // takes no write; variables of the game as a whole need no instance.
            const bool instance = self != nullptr && self->m_objectType == QVObjectBase::TYPE_INSTANCE;
            if (!instance && d->instanceVariable) {
                if (value == nullptr) {
                    RValue_Release(result);
                    *result = RValue_MakeUndefined();
                }
                return;
            }
            CInstance* target = instance ? AsInstance(self) : nullptr;
            if (value == nullptr && d->getter != nullptr) {
                RValue_Release(result);
                *result = RValue_MakeReal(0.0);
                d->getter(target, 0, result);
            } else if (value != nullptr && d->setter != nullptr) {
                d->setter(target, 0, value);
            }
            break;
        }
    }
}

void MarkPairs(GCMarker& marker) {
    if (s_variablePairs == nullptr) return;
    for (QVObjectBase* p : *s_variablePairs) marker.Object(p);
}

}  // namespace

void JS_SetPrimitiveValue(QVObjectBase* o, const RValue* value) {
    delete o->m_extra;
    o->m_extra = new JSPrimitiveData(value);
}

bool JS_IsFunctionObject(const QVObjectBase* o) {
    const JSFunctionData* d = JS_FunctionData(o);
    return d != nullptr && d->kind != JSFunctionData::BUILTIN_ACCESSOR;
}

bool JS_IsCallable(const RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_OBJECT: return JS_IsFunctionObject(v->pObj);
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_UNSET:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL: return false;
        default: Error_Fatal("unhandled type for JS_IsCallable"); return false;
    }
}

QVObjectBase* JS_CreateNativeFunction(BuiltinRoutine routine, int32_t length, BuiltinRoutine construct) {
    auto* d = new JSFunctionData(JSFunctionData::NATIVE);
    d->native = routine;
    d->construct = construct != nullptr ? JS_CONSTRUCT_NATIVE : JS_CONSTRUCT_NONE;
    d->constructNative = construct;
    return NewFunction(d, length);
}

QVObjectBase* JS_CreateBuiltinFunction(BuiltinRoutine routine, int32_t length) {
    QVObjectBase* f = JS_CreateNativeFunction(routine, length);
    JS_FunctionData(f)->anyThis = false;
    return f;
}

QVObjectBase* JS_CreateScriptFunction(int32_t scriptIndex) {
    CScript* script = Script_GetByIndex(scriptIndex);
    if (script == nullptr) return nullptr;
    auto* d = new JSFunctionData(JSFunctionData::SCRIPT);
    d->script = script;
    d->code = script->GetCode();
    d->construct = JS_CONSTRUCT_SCRIPT;
    if (VMContext* ctx = g_pCurrentExec; ctx != nullptr && ctx->locals != nullptr) {
        // The locals object stays for the function: the run that made it no longer frees it.
        d->scope = ctx->locals;
        ctx->locals->m_jsFlags |= QVObjectBase::JSF_CAPTURED;
    }
    QVObjectBase* f = NewFunction(d, d->code != nullptr ? d->code->argsCount : 0);
    QVObjectBase* proto = JS_AllocObject();
    JS_SetPrototype(proto, g_JSProto.object);
    JS_AddObjectProperty(proto, "constructor", f, kCW);
    RValue* slot = JS_EnsureSlot(f, 0);
    *slot = JS_ObjectValue(proto);
    slot->flags = kCW;
    return f;
}

QVObjectBase* JS_CreateBuiltinAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter, int32_t length) {
    auto* d = new JSFunctionData(JSFunctionData::BUILTIN_ACCESSOR);
    d->getter = getter;
    d->setter = setter;
    d->construct = JS_CONSTRUCT_NEW_OBJECT;
    return NewFunction(d, length);
}

QVObjectBase* JS_BuiltinVariablePair(int32_t variableIndex) {
    const BuiltinVariable* v = BuiltinVariable_Get(variableIndex);
    if (v == nullptr) return nullptr;
    if (s_variablePairs == nullptr) {
        s_variablePairs = new std::vector<QVObjectBase*>();
        GC_AddRootSource(MarkPairs);
    }
    if (static_cast<size_t>(variableIndex) >= s_variablePairs->size()) s_variablePairs->resize(variableIndex + 1, nullptr);
    QVObjectBase*& pair = (*s_variablePairs)[variableIndex];
    if (pair == nullptr) {
        pair = JS_NewAccessorPair();
        const bool global = BuiltinVariable_IsGlobalName(v->name);
        if (v->getter != nullptr) {
            QVObjectBase* g = JS_CreateBuiltinAccessor(v->getter, nullptr, 0);
            JS_FunctionData(g)->instanceVariable = !global;
            pair->m_slots[0].ptr = g;
            pair->m_slots[0].kind = VALUE_ACCESSOR;
        }
        if (v->setter != nullptr) {
            QVObjectBase* s = JS_CreateBuiltinAccessor(nullptr, v->setter, 1);
            JS_FunctionData(s)->instanceVariable = !global;
            pair->m_slots[1].ptr = s;
            pair->m_slots[1].kind = VALUE_ACCESSOR;
        }
    }
    return pair;
}

namespace {
// The properties every new instance gets: the name (a shared string) and the pair of each
// built-in instance variable, made once per start-up.
struct InstanceAccessor {
    RValue name;
    int32_t hash;  // of the name, as the property list hashes it
    QVObjectBase* pair;
};
std::vector<InstanceAccessor>* s_instanceAccessors = nullptr;

void ForgetInstanceAccessors() {
    if (s_instanceAccessors == nullptr) return;
    for (InstanceAccessor& a : *s_instanceAccessors) RValue_Release(&a.name);
    s_instanceAccessors->clear();
}
}  // namespace

void JS_ForgetVariablePairs() {
    if (s_variablePairs != nullptr) s_variablePairs->clear();
    ForgetInstanceAccessors();
}

void JS_AddInstanceAccessors(QVObjectBase* instance) {
    if (s_instanceAccessors == nullptr) s_instanceAccessors = new std::vector<InstanceAccessor>();
    if (s_instanceAccessors->empty()) {
        for (int32_t i = 0; i < g_BuiltinVariables.count; ++i) {
            if (BuiltinVariable_IsGlobalName(g_BuiltinVariables.records[i].name)) continue;
            QVObjectBase* pair = JS_BuiltinVariablePair(i);
            if (pair == nullptr) continue;
            InstanceAccessor a{RValue_MakeUndefined(), 0, pair};
            RValue_SetString(&a.name, g_BuiltinVariables.records[i].name);
            a.hash = RValue_Hash(&a.name);
            s_instanceAccessors->push_back(a);
        }
    }
    if (instance->m_properties == nullptr) instance->m_properties = new CVariableList();
    CVariableList* list = instance->m_properties;
    const bool fresh = list->Count() == 0;
    if (fresh) list->DeferIndex(static_cast<int32_t>(s_instanceAccessors->size()));
    for (const InstanceAccessor& a : *s_instanceAccessors) {
        RValue v = JS_ObjectValue(a.pair);
        if (!fresh) {
            JS_SetNamed(instance, RValue_GetString(&a.name), &v, PROP_ENUMERABLE);
            continue;
        }
        // A new instance's list holds none of the names yet: each node shares the name.
        CVariableListNode* node = CVariableList::NewValueNode(&a.name, a.hash);
        node->value = v;
        node->value.flags = PROP_ENUMERABLE;
        list->InsertNode(node);
    }
}

void JS_AddScriptFunctions() {
    QVObjectBase* global = g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : nullptr;
    if (global == nullptr) return;
    for (int32_t i = 0; i < Script_Count(); ++i) {
        if (!Script_Exists(i)) continue;
        const char* name = Script_GetName(i);
        if (name == nullptr || std::strchr(name, '@') != nullptr) continue;
        if (QVObjectBase* f = JS_CreateScriptFunction(i)) global->AddObject(name, f, 0);
    }
}

// ---------------------------------------------------------------------------------------------

int JS_Call(QVObjectBase* self, RValue* result, QVObjectBase* f, int32_t argc, RValue* args) {
    JSFunctionData* d = JS_FunctionData(f);
    if (d != nullptr && !g_VMException.pending) {
        if (d->kind == JSFunctionData::SCRIPT) {
            RunScript(d, f, self, result, argc, args);
        } else if (d->kind == JSFunctionData::NATIVE && d->native != nullptr) {
            CInstance* s = d->anyThis ? AsInstance(self) : EngineSelf(self);
            RValue local = RValue_MakeReal(0.0);
            CallNative(d, result != nullptr ? result : &local, s, s, argc, args);
            RValue_Release(&local);
        }
    }
    return g_VMException.pending ? JS_EXCEPTION : JS_DONE;
}

int JS_CallValue(QVObjectBase* self, RValue* result, const RValue* f, int32_t argc, RValue* args) {
    if (!JS_IsObject(f)) return JS_NO_RESULT;
    return JS_Call(self, result, f->pObj, argc, args);
}

void JS_CallGetter(QVObjectBase* self, RValue* result, const RValue* pair) {
    if (!JS_IsAccessorPair(pair)) return;
    const RValue* getter = &pair->pObj->m_slots[0];
    if (RValue_Kind(getter) == VALUE_UNSET) {
        RValue_Release(result);
        *result = RValue_MakeUndefined();
        return;
    }
    CallAccessor(self, getter, result, nullptr);
}

void JS_CallSetter(QVObjectBase* self, const RValue* value, const RValue* pair) {
    if (!JS_IsAccessorPair(pair)) return;
    RValue ignored = RValue_MakeUndefined();
    CallAccessor(self, &pair->pObj->m_slots[1], &ignored, value);
    RValue_Release(&ignored);
}

int JS_Construct(QVObjectBase* f, RValue* result, CInstance* other, int32_t argc, RValue* args, bool* constructed) {
    JSFunctionData* d = JS_FunctionData(f);
    *constructed = d != nullptr && d->construct != JS_CONSTRUCT_NONE;
    if (!*constructed) return JS_DONE;
    switch (d->construct) {
        case JS_CONSTRUCT_NEW_OBJECT: JS_NewObjectValue(result); break;
        case JS_CONSTRUCT_NATIVE: d->constructNative(result, reinterpret_cast<CInstance*>(f), other, argc, args); break;
        case JS_CONSTRUCT_SCRIPT: {
            QVObjectBase* o = JS_NewObject();
            const RValue* slot = f->m_slotCount > 0 ? &f->m_slots[0] : nullptr;
            JS_SetPrototype(o, slot != nullptr && RValue_Kind(slot) == VALUE_OBJECT ? slot->pObj : nullptr);
            RValue_Release(result);
            *result = JS_ObjectValue(o);
            // The function's own result is dropped: the new object is the construction's.
            RValue ignored = RValue_MakeUndefined();
            JS_Call(o, &ignored, f, argc, args);
            RValue_Release(&ignored);
            break;
        }
        default: break;
    }
    return g_VMException.pending ? JS_EXCEPTION : JS_DONE;
}

int JS_HasInstance(QVObjectBase* f, const RValue* v) {
    if (!JS_IsObject(v)) return 0;
    const RValue* slot = f->m_slotCount > 0 ? &f->m_slots[0] : nullptr;
    if (slot == nullptr || RValue_Kind(slot) != VALUE_OBJECT) return 2;
    const QVObjectBase* proto = slot->pObj;
    const QVObjectBase* o = v->pObj->m_proto;
    for (int depth = 0; o != nullptr && depth < JS_MAX_CHAIN; ++depth) {
        if (o == proto) return 1;
        o = o->m_proto;
    }
    return 0;
}

QVObjectBase* JS_CreateArguments(QVObjectBase* callee, int32_t argc, const RValue* args, bool strict) {
    QVObjectBase* a = JS_NewObject();
    a->m_methods = JSM_ARGUMENTS;
    a->m_class = JSC_ARGUMENTS;
    JS_AddRealProperty(a, "length", argc, kCW);
    int32_t m = argc;
    if (callee != nullptr) {
        if (RValue* length = JS_FindProperty(callee, "length", nullptr); length != nullptr && RValue_IsNumber(length)) {
            const double l = RValue_Kind(length) == VALUE_INT32 ? length->v32 : length->val;
            if (l > m && l < 65536) m = static_cast<int32_t>(l);
        }
    }
    QVObjectBase* storage = QVObjectBase::Alloc(m, VALUE_UNDEFINED);
    for (int32_t i = 0; i < m; ++i) storage->m_slots[i] = RValue_MakeUndefined();
    for (int32_t i = argc - 1; i >= 0; --i) {
        COPY_RValue(&storage->m_slots[i], &args[i]);
        RValue_DisownArray(&storage->m_slots[i], &args[i]);
        storage->m_slots[i].flags = kECW;
    }
    *JS_EnsureSlot(a, 1) = JS_ObjectValue(storage);
    if (!strict && callee != nullptr) {
        RValue c = JS_ObjectValue(callee);
        c.flags = kCW;
        JS_DefineProperty(a, "callee", &c, false);
    }
    return a;
}

// ---------------------------------------------------------------------------------------------
// callv.

uint8_t* JS_CallValueInstruction(int32_t argc, uint8_t* sp, VMContext* ctx) {
    RValue fn = VM_Load<RValue>(sp);
    RValue thisValue = VM_Load<RValue>(sp + 16);
    uint8_t* args = sp + 32;
    auto dropCallee = [&]() {
        RValue_Release(&fn);
        RValue_Release(&thisValue);
        VM_Store(sp, RValue_MakeUndefined());
        VM_Store(sp + 16, RValue_MakeUndefined());
    };
    auto releaseArgs = [&]() {
        for (int32_t i = 0; i < argc; ++i) {
            RValue a = VM_Load<RValue>(args + 16 * i);
            RValue_Release(&a);
            VM_Store(args + 16 * i, a);
        }
    };
    if (RValue_Kind(&fn) == VALUE_UNSET || RValue_Kind(&fn) != VALUE_OBJECT) {
        const bool unset = RValue_Kind(&fn) == VALUE_UNSET;
        dropCallee();
        releaseArgs();
        if (unset) JS_ThrowReferenceError("Invalid callv target");
        else JS_ThrowTypeError("Invalid callv target #2");
        return VM_FailException(ctx);
    }
    QVObjectBase* self = nullptr;
    QVObjectBase* const f = fn.pObj;
    JSFunctionData* const d = JS_FunctionData(f);
    if (argc == 1 && d != nullptr && d->direct != nullptr) {
        // A native's short form: no copies of the arguments, no wrapper for a string this.
        RValue arg = VM_Load<RValue>(args);
        RValue result = RValue_MakeUndefined();
        if (d->direct(&thisValue, &arg, &result)) {
            dropCallee();
            RValue_Release(&arg);
            VM_Store(args, result);
            return VM_GrowStack(args, ctx);
        }
    }
    QVObjectBase* lent = nullptr;
    const uint32_t thisKind = RValue_Kind(&thisValue);
    if (thisKind == VALUE_OBJECT || thisKind == VALUE_PTR) {
        self = static_cast<QVObjectBase*>(thisValue.ptr);
    } else if (thisKind == VALUE_STRING && d != nullptr && d->readsTextOnly &&
               (lent = JS_String_BorrowWrapper(&thisValue)) != nullptr) {
        // A member that only reads the text: no wrapper of its own.
        self = lent;
    } else {
        RValue converted = RValue_MakeUndefined();
        if (JS_ToObject(&converted, &thisValue) != JS_DONE) {
            dropCallee();
            releaseArgs();
            RValue_Release(&converted);
            return VM_Fail(ctx, "could not convert rvalue of kind=%d to object", static_cast<int>(thisKind));
        }
        self = converted.pObj;
    }
    dropCallee();
    if (d != nullptr && d->kind == JSFunctionData::SCRIPT && d->code != nullptr) {
        if (d->usesArguments < 0) d->usesArguments = CodeUsesArguments(d->code) ? 1 : 0;
        QVObjectBase* arguments = nullptr;
        if (d->usesArguments) {
            // Arguments read from the stack as aligned values.
            std::vector<RValue> copy(static_cast<size_t>(argc));
            if (argc > 0) std::memcpy(static_cast<void*>(copy.data()), args, 16 * static_cast<size_t>(argc));
            arguments = JS_CreateArguments(f, argc, copy.data(), false);
        }
        uint8_t* newSp = VM_CallScript(d->code, d->script != nullptr ? d->script->Name() : nullptr, argc, args, ctx,
                                       nullptr, arguments);
        if (newSp == nullptr) return nullptr;
        if (ctx->locals != nullptr && d->scope != nullptr) ctx->locals->m_scope = d->scope;
        // The callee runs on the this object.
        ctx->self = reinterpret_cast<CInstance*>(self);
        return newSp;
    }
    if (d != nullptr && d->kind == JSFunctionData::NATIVE && d->native != nullptr) {
        // A copy of the arguments as aligned values, the missing ones of a built-in undefined.
        const int32_t fewest = StartBuiltin(d);
        // Up to eight on the machine stack: most calls allocate nothing here.
        const auto n = static_cast<size_t>(argc < fewest ? fewest : argc);
        RValue few[8];
        std::vector<RValue> many;
        if (n > 8) many.resize(n);
        RValue* const copy = n > 8 ? many.data() : few;
        for (size_t i = 0; i < n; ++i) copy[i] = RValue_MakeUndefined();
        if (argc > 0) std::memcpy(static_cast<void*>(copy), args, 16 * static_cast<size_t>(argc));
        const int32_t argsDistance = static_cast<int32_t>(ctx->stack + ctx->stackSize - args);
        RValue result = RValue_MakeReal(0.0);
        CInstance* s = d->anyThis ? reinterpret_cast<CInstance*>(self) : EngineSelf(self);
        CInstance* other = d->anyThis ? ctx->other : EngineSelf(reinterpret_cast<QVObjectBase*>(ctx->other));
        d->native(&result, s, other, argc, copy);
        JS_String_ReturnWrapper(lent);
        g_pCurrentExec = ctx;
        for (size_t i = 0; i < n; ++i) RValue_Release(&copy[i]);
        args = ctx->stack + ctx->stackSize - argsDistance;
        for (int32_t i = 0; i < argc; ++i) VM_Store(args + 16 * i, RValue_MakeUndefined());
        if (g_VMException.pending || ctx->stopped) {
            RValue_Release(&result);
            return g_VMException.pending ? args : nullptr;
        }
        uint8_t* out = args + 16 * static_cast<size_t>(argc) - 16;
        VM_Store(out, result);
        return VM_GrowStack(out, ctx);
    }
    JS_String_ReturnWrapper(lent);
    releaseArgs();
    JS_ThrowTypeError("Invalid callv target #1");
    return VM_FailException(ctx);
}

