// String objects: the wrapper of a text, with its index properties made only when a script
// reads or enumerates them.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class QVObjectBase;

// JS_InitString: String.prototype, the String constructor and the global "String".
void JS_InitString();
// A new String object for a string value (ToObject and new String).
QVObjectBase* JS_String_Wrap(const RValue* text);
// The one-character value of index name on a String object (attributes E), or null when the
// name is no index below its length or o is no String object.
RValue* JS_String_IndexValue(QVObjectBase* o, const char* name);
RValue* JS_String_IndexAt(QVObjectBase* o, int64_t index);
// Number of UTF-16 code units of a String object; -1 for any other object.
int64_t JS_String_UnitCount(const QVObjectBase* o);
// The String object that calls of text-reading natives on a string primitive borrow instead of
// a new wrapper each: null while it is lent out (a nested call makes its own wrapper). The
// borrower hands it back, which drops the text.
QVObjectBase* JS_String_BorrowWrapper(const RValue* text);
void JS_String_ReturnWrapper(QVObjectBase* o);
// The lent wrapper as a root of the collector; forgotten at a stop of the runtime.
QVObjectBase* JS_String_LentWrapper();
void JS_ForgetLentWrapper();
