/*
 * Builds the error constructors and prototypes from one table, kErrorClasses, whose row index is
 * also the template argument of that row's construct routine. Start-up stores each new prototype
 * through the row's pointer, and a later construction reads it back through the same pointer, so
 * JS_InitErrorClasses has to run before these constructors are called.
 */
#include "script_objects/JS_Errors.h"

#include <iterator>
#include <string>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Native.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_Text.h"
#include "vm/Argument_Convert.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Context.h"

namespace {

constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;

void F_Error_ToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = JS_ThisObject(self);
    // The prototypes carry JSC_ERROR too, so calling toString on a prototype itself passes this
    // check.
    if (o == nullptr || o->m_class != JSC_ERROR) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue name = JS_Unset(), message = JS_Unset();
    // If reading the name fails, the message is not read and the result is left untouched; both
    // values are still released below.
    if (JS_Get(o, &name, "name") == JS_DONE && JS_Get(o, &message, "message") == JS_DONE) {
        RValue undefined = RValue_MakeUndefined();
        JSText n, m;
        if (n.From(JS_IsUnset(&name) ? &undefined : &name) == JS_DONE &&
            m.From(JS_IsUnset(&message) ? &undefined : &message) == JS_DONE) {
            std::string text;
            // Name "TypeError" with message "bad" gives "TypeError: bad"; with an empty message it
            // gives "TypeError", without the colon.
            if (n.length == 0) text.assign(m.text, m.length);
            else if (m.length == 0) text.assign(n.text, n.length);
            else text = std::string(n.text, n.length) + ": " + std::string(m.text, m.length);
            JS_SetResultText(result, text);
        }
    }
    RValue_Release(&name);
    RValue_Release(&message);
}

struct ErrorClass {
    const char* name;
    QVObjectBase** prototype;
    BuiltinRoutine construct;
};

template <int K>
void F_Error_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args);

QVObjectBase* s_otherErrorProtos[2] = {nullptr, nullptr};  // EvalError, URIError

// Row order matters: row K must hold F_Error_Construct<K>, and Error must stay at row 0, where the
// other prototypes find their parent.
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
    // The message is argument 0 read by the string converter, which reports other kinds.
    if (argc > 0) Argument_GetString(args, 0);
    RValue_Release(result);
    *result = JS_ObjectValue(JS_CreateError(c.name, *c.prototype, argc, args));
}

void MarkErrorPrototypes(GCMarker& marker) {
    for (QVObjectBase* o : s_otherErrorProtos) marker.Object(o);
}

}  // namespace

void JS_InitErrorClasses() {
    // Start-up can run again, but the root source is added once; it reads the slots at marking
    // time, so it follows the new prototypes.
    static bool rootAdded = false;
    if (!rootAdded) {
        GC_AddRootSource(MarkErrorPrototypes);
        rootAdded = true;
    }
    QVObjectBase* constructors[std::size(kErrorClasses)];
    for (size_t i = 0; i < std::size(kErrorClasses); ++i) {
        const ErrorClass& c = kErrorClasses[i];
        QVObjectBase* proto = JS_NewObject();
        // Row 0 has already stored g_JSProto.error when rows 1 to 6 link to it.
        JS_SetPrototype(proto, i == 0 ? g_JSProto.object : g_JSProto.error);
        proto->m_class = JSC_ERROR;
        *c.prototype = proto;
        JS_AddStringProperty(proto, "name", c.name, 0);
        JS_AddStringProperty(proto, "message", "", 0);
        JS_AddNativeMember(proto, "toString", F_Error_ToString, 0, 0);
        QVObjectBase* ctor = JS_CreateNativeFunction(c.construct, 0, c.construct);
        JS_SetPrototypeSlot(ctor, proto, kCW);
        JS_AddObjectProperty(proto, "constructor", ctor, 0);
        constructors[i] = ctor;
    }
    for (size_t i = 0; i < std::size(kErrorClasses); ++i) JS_AddGlobal(kErrorClasses[i].name, constructors[i], 0);
}

// Clears only the two slots held here, not those in g_JSProto; the root source stays registered.
void JS_ForgetErrorClasses() { s_otherErrorProtos[0] = s_otherErrorProtos[1] = nullptr; }
