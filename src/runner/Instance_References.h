// Instances named by a reference: all (-3), an object index (0..99999, the object and its
// descendants) or an instance id (100000 and up). Variables read and written through such a
// reference and the instances a with-block runs on are found here; the interpreter reaches them
// through g_InstanceReferences (vm/Variable_Access.h).
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class CInstance;
struct VMWithSet;

// A read takes the first live instance (MissingInstanceFlag when there is none); a write goes to
// every live one ("Unable to find any instance for object index '%d'" when there is none).
bool InstanceRef_Get(int32_t reference, int32_t id, int32_t arrayIndex, RValue* out);
bool InstanceRef_Set(int32_t reference, int32_t id, int32_t arrayIndex, const RValue* value);
// The instance InstanceRef_Get reads through reference (write false), or the only one
// InstanceRef_Set writes (write true; null when it writes several); null when there is none.
CInstance* InstanceRef_Single(int32_t reference, bool write);
// The object name a reference stands for ("<unknown_object>" when none).
const char* InstanceRef_ObjectName(int32_t reference);
// The instances a with-block over target runs on: all, the live instances of the room; an id,
// that instance when live; an object, its live instances and its descendants', then the live
// instances of the step's object-change and activation lists whose object is exactly it
// (pending: those already taken are not added again).
void InstanceRef_CollectWith(int32_t target, VMWithSet* set);
