// Start-up of the object runtime: the standard objects in the order of start-up (each set-up
// routine in its own file; the wrapper prototypes of ToObject and the Error classes here), and
// the hook table of the interpreter.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "script_objects/JS_Date.h"
#include "script_objects/JS_Errors.h"
#include "script_objects/JS_Function.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_Json.h"
#include "script_objects/JS_Number.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_Standard.h"
#include "script_objects/JS_String.h"
#include "script_objects/JS_Text.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Function.h"
#include "vm/JS_Exception.h"
#include "vm/QVObjectBase.h"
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

void MarkStandardObjects(GCMarker& marker) {
    QVObjectBase* const* all = reinterpret_cast<QVObjectBase* const*>(&g_JSProto);
    for (size_t i = 0; i < sizeof g_JSProto / sizeof(QVObjectBase*); ++i) marker.Object(all[i]);
    marker.Object(JS_ArrayLengthPair());
    marker.Object(JS_ZtObject());
    marker.Object(JS_String_LentWrapper());
}

bool s_rootsAdded = false;
// The object table just before the last start-up made its objects (empty before the first):
// what is in it now and was not then, the runtime made since (standard objects, their lazy
// parts, the game's own objects), and the next start-up frees what of that nothing reaches.
bool s_startedBefore = false;
std::vector<QVObjectBase*> s_tableAtLastStart;

}  // namespace

void JS_InitPrototypes() {
    JS_InitFunction();
    JS_InitGlobalObject();
    JS_InitObject();
    JS_InitArray();
    JS_InitString();
    JS_InitMath();
    JS_InitBoolean();
    JS_InitErrorClasses();
    JS_InitNumber();
    JS_InitDate();
    JS_InitRegExp();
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
    // The standard objects of a former start-up (a game loaded again, or another game) are no
    // longer reachable once the global object holds the new ones: they go then rather than at a
    // step's collection, so that loads without steps between them (the loader's tests and
    // fuzzing, a game switch that fails) do not pile them up. Only objects made since that
    // start-up are looked at, instances aside (their rooms own them).
    std::vector<GCCandidate> former;
    for (int32_t i = 0; s_startedBefore && i < g_ObjectTable.used; ++i) {
        QVObjectBase* o = g_ObjectTable.items[i];
        const bool old = static_cast<size_t>(i) < s_tableAtLastStart.size() && s_tableAtLastStart[i] == o;
        if (o != nullptr && !old && o->m_objectType != QVObjectBase::TYPE_INSTANCE) former.push_back({i, o});
    }
    s_tableAtLastStart.assign(g_ObjectTable.items, g_ObjectTable.items + g_ObjectTable.used);
    s_startedBefore = true;
    JS_InitPrototypes();
    GC_CollectAmong(former.data(), former.size());
    // One still reached now (by what has not yet let go of it) is looked at again next time.
    for (const GCCandidate& c : former)
        if (g_ObjectTable.items[c.index] == c.object && static_cast<size_t>(c.index) < s_tableAtLastStart.size())
            s_tableAtLastStart[c.index] = nullptr;
}

void JS_StopRuntime() {
    // The objects of a former start-up belong to the object table of that game: forgotten here,
    // freed with it.
    g_JSProto = JSPrototypes{};
    JS_ForgetErrorClasses();
    JS_ForgetDate();
    JS_ForgetUnitCache();
    JS_ForgetArrayLengthPair();
    JS_ForgetZtObject();
    JS_ForgetLentWrapper();
    JS_ForgetVariablePairs();
    JS_ForgetBuiltinFunctions();
    JS_ForgetHandlerChecks();
    JS_IteratorFreeAll();
    VM_ResetException();
    g_VMObjectRuntime = false;
    g_JSGlobalNaNReady = false;
}

JSHooks JS_Hooks() {
    JSHooks h = {};
    h.toPrimitive = JS_ToPrimitive;
    h.toObject = JS_ToObject;
    h.isFunction = JS_IsFunctionObject;
    h.throwError = JS_ThrowError;
    h.hasProperty = JS_HasPropertyHook;
    h.readProperty = JS_ReadProperty;
    h.peekProperty = JS_PeekProperty;
    h.writeProperty = JS_WriteProperty;
    h.deleteProperty = JS_DeleteProperty;
    h.callValue = JS_CallValueInstruction;
    h.callMethod = JS_CallMethodShort;
    h.callGetter = JS_CallGetter;
    h.callSetter = JS_CallSetter;
    h.builtinFunction = JS_BuiltinFunctionObject;
    h.objectText = JS_ObjectText;
    h.objectGone = JS_IteratorObjectGone;
    return h;
}
