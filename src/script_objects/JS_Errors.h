// The seven Error classes (Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError,
// URIError): prototypes with the shared toString, and constructors that build alike whether
// called or constructed.
#pragma once

void JS_InitErrorClasses();
// Forgets the prototypes of a former start-up.
void JS_ForgetErrorClasses();
