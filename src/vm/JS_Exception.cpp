// The runtime's own script exceptions. Without the object runtime no handler can exist, so each
// is the fatal report of an unhandled exception with the text its Error object would give.
#include "vm/JS_Exception.h"

#include "vm/Code_Error.h"

namespace {
void Throw(const char* className, const char* message) {
    Error_Fatal("Unable to find a handler for exception %s: %s", className, message != nullptr ? message : "");
}
}  // namespace

void JS_ThrowTypeError(const char* message) { Throw("TypeError", message); }
void JS_ThrowRangeError(const char* message) { Throw("RangeError", message); }
void JS_ThrowReferenceError(const char* message) { Throw("ReferenceError", message); }
void JS_ThrowSyntaxError(const char* message) { Throw("SyntaxError", message); }
