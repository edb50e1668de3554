// Shared pieces of the standard objects' natives beside the helpers: the prototype slot of a
// constructor and members of the global object.
#pragma once

#include <cstdint>

#include "script_objects/JS_Helpers.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Standard.h"
#include "vm/Code_Function.h"

class CInstance;

// The prototype slot (slot 0) of a constructor holds prototype with the attributes.
void JS_SetPrototypeSlot(QVObjectBase* constructor, QVObjectBase* prototype, uint32_t flags);
// Adds a property to the global object (nothing when there is none).
void JS_AddGlobal(const char* name, QVObjectBase* value, uint32_t flags);
