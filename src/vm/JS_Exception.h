// Errors that the runtime itself raises as script exceptions (TypeError, RangeError,
// ReferenceError, SyntaxError). They return to their caller, which then answers status 2
// (exception pending) upward.
//
// While the object runtime (Error objects, handlers, unwinding) is not present there is never a
// handler, so an exception is reported at once as the fatal "Unable to find a handler for
// exception %s" with the text an Error object's toString would give ("TypeError: message").
#pragma once

void JS_ThrowTypeError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowSyntaxError(const char* message);
