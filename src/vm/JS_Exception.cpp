// The runtime's own script exceptions. With the object runtime on they are Error objects thrown
// through it; without it no handler can exist, so each is the fatal report of an unhandled
// exception with the text its Error object would give.
#include "vm/JS_Exception.h"

#include "vm/Code_Error.h"
#include "vm/JS_Hooks.h"
#include "vm/QVObjectBase.h"
#include "vm/VM_Context.h"

JSHooks g_JSHooks = {};

namespace {
void Throw(JSErrorClass errorClass, const char* className, const char* message) {
    if (g_VMObjectRuntime && g_JSHooks.throwError != nullptr) {
        g_JSHooks.throwError(errorClass, message != nullptr ? message : "");
        return;
    }
    Error_Fatal("Unable to find a handler for exception %s: %s", className, message != nullptr ? message : "");
}
}  // namespace

void JS_ThrowTypeError(const char* message) { Throw(JS_TYPE_ERROR, "TypeError", message); }
void JS_ThrowRangeError(const char* message) { Throw(JS_RANGE_ERROR, "RangeError", message); }
void JS_ThrowReferenceError(const char* message) { Throw(JS_REFERENCE_ERROR, "ReferenceError", message); }
void JS_ThrowSyntaxError(const char* message) { Throw(JS_SYNTAX_ERROR, "SyntaxError", message); }

bool JS_IsAccessorPairValue(const RValue* v) {
    return (v->kind & VALUE_KIND_MASK) == VALUE_OBJECT && v->pObj != nullptr &&
           v->pObj->m_objectType == QVObjectBase::TYPE_ACCESSOR;
}
