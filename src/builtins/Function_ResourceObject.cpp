// The object-type built-ins of the "Resource.." family: the properties of an object type, its
// parent, making and deleting object types, and clearing one of their events.
#include <cmath>

#include "builtins/Function_ResourceFamily.h"
#include "foundation/Console.h"
#include "runner/Event_Class.h"
#include "runner/Object_Class.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

namespace {

// Converts argument i to a whole number by the shared rule of Argument_GetInt32. Truncated below
// is the stricter reading that F_ObjectSetParent uses.
int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }

CObject* ObjectOf(const RValue* args) { return Object_Lookup(I(args, 0)); }

// A property of the object type, or `missing` when there is none.
template <typename Get>
void Query(RValue* result, const RValue* args, double missing, Get get) {
    Resource_Query(result, static_cast<const CObject*>(ObjectOf(args)), missing, get);
}

// Changes one bit and leaves the other flags as they are: flags 0b101 with the mask 0b100 and a
// false argument become 0b001. A missing object type is ignored without a message.
void SetFlag(const RValue* args, uint32_t flag) {
    CObject* o = ObjectOf(args);
    if (o == nullptr) return;
    if (Argument_GetBool(args, 1))
        o->flags |= flag;
    else
        o->flags &= ~flag;
}

// The pointer to member lets one helper serve sprite, depth and mask. The number is stored as
// given, with no test that it names an existing sprite or mask.
void SetField(const RValue* args, int32_t CObject::*field) {
    if (CObject* o = ObjectOf(args)) o->*field = I(args, 1);
}

// Drops the fraction, so 3.9 gives 3 and -3.9 gives -3. The range test comes before the cast
// because converting a double that does not fit an int32_t is undefined; 4e9 gives -1, and so does
// NaN, which fails both comparisons.
int32_t Truncated(const RValue* args, int32_t i) {
    const double t = std::trunc(Argument_GetReal(args, i));
    return (t > -2147483649.0 && t < 2147483648.0) ? static_cast<int32_t>(t) : -1;
}

}  // namespace

RESOURCE_BUILTIN(F_ObjectExists) { RValue_SetReal(result, Object_Exists(I(args, 0)) ? 1 : 0); }
RESOURCE_BUILTIN(F_ObjectGetName) { RValue_SetString(result, Object_GetName(I(args, 0))); }
RESOURCE_BUILTIN(F_ObjectGetSprite) {
    Query(result, args, -1, [](const CObject& o) { return o.sprite; });
}
RESOURCE_BUILTIN(F_ObjectGetDepth) {
    // A missing object type answers -1, just as a stored depth of -1 does; F_ObjectExists tells
    // the two apart.
    Query(result, args, -1, [](const CObject& o) { return o.depth; });
}
RESOURCE_BUILTIN(F_ObjectGetMask) {
    Query(result, args, -1, [](const CObject& o) { return o.mask; });
}
RESOURCE_BUILTIN(F_ObjectGetParent) {
    Query(result, args, -1, [](const CObject& o) { return o.parent; });
}
RESOURCE_BUILTIN(F_ObjectGetSolid) {
    Query(result, args, 0, [](const CObject& o) { return o.Solid() ? 1 : 0; });
}
RESOURCE_BUILTIN(F_ObjectGetVisible) {
    Query(result, args, 0, [](const CObject& o) { return o.Visible() ? 1 : 0; });
}
RESOURCE_BUILTIN(F_ObjectGetPersistent) {
    Query(result, args, 0, [](const CObject& o) { return o.Persistent() ? 1 : 0; });
}
RESOURCE_BUILTIN(F_ObjectGetPhysics) {
    // Any non-zero physicsEnabled answers 1.
    Query(result, args, 0, [](const CObject& o) { return o.physicsEnabled != 0 ? 1 : 0; });
}

RESOURCE_BUILTIN(F_ObjectIsAncestor) {
    const CObject* o = ObjectOf(args);
    // Argument 0 is the descendant and argument 1 the ancestor asked about; a missing descendant
    // answers 0.
    RValue_SetReal(result, o != nullptr && o->IsDescendantOf(I(args, 1)) ? 1 : 0);
}

RESOURCE_BUILTIN(F_ObjectSetSprite) { SetField(args, &CObject::sprite); }
RESOURCE_BUILTIN(F_ObjectSetDepth) { SetField(args, &CObject::depth); }
RESOURCE_BUILTIN(F_ObjectSetMask) { SetField(args, &CObject::mask); }
RESOURCE_BUILTIN(F_ObjectSetSolid) { SetFlag(args, OBJECT_FLAG_SOLID); }
RESOURCE_BUILTIN(F_ObjectSetVisible) { SetFlag(args, OBJECT_FLAG_VISIBLE); }
RESOURCE_BUILTIN(F_ObjectSetPersistent) { SetFlag(args, OBJECT_FLAG_PERSISTENT); }

RESOURCE_BUILTIN(F_ObjectSetParent) {
    const int32_t index = Truncated(args, 0), parent = Truncated(args, 1);
    CObject* o = Object_Lookup(index);
    // Naming an object type as its own parent is dropped silently, before the cycle test below.
    if (index == parent || o == nullptr) return;
    // Any negative parent is stored as -1, no parent: -7 ends up as -1, and so does a number
    // Truncated could not fit.
    if (parent < 0) {
        Object_SetParent(o, -1);
        return;
    }
    const CObject* p = Object_Lookup(parent);
    if (p == nullptr) {
        Code_Error("Setting a non-existing parent.", false);
        return;
    }
    // If object 5 already descends from object 2, making 5 the parent of 2 would close a loop, and
    // a walk up the parents would never reach an end.
    if (p->IsDescendantOf(index)) {
        Code_Error("Creating a cycle in the parent relation.", false);
        return;
    }
    Object_SetParent(o, parent);
    // Runs after the new parent is stored, so that the rebuild works from the changed relation.
    ObjectLists_Rebuild();
}

RESOURCE_BUILTIN(F_ObjectAdd) { RValue_SetReal(result, Object_Add()); }

RESOURCE_BUILTIN(F_ObjectDelete) {
    // The existence test comes first, so Object_Delete is not called for a missing index; a false
    // from either one gives the message.
    Resource_DeleteResult(result, Object_Exists(I(args, 0)) && Object_Delete(I(args, 0)),
                          "Trying to delete non-existing object.");
}

// The handler loses its name, so that its slot counts as empty; its code stays until the
// object goes (an event may clear itself while it runs).
RESOURCE_BUILTIN(F_ObjectEventClear) {
    const CObject* o = ObjectOf(args);
    if (o == nullptr) return;
    CEvent* e = o->GetOwnEvent(I(args, 1), I(args, 2));
    if (e == nullptr) return;
    e->name = nullptr;
    // Has to follow the clearing of the name, or the rebuild would still see the slot as filled.
    ObjectLists_Rebuild();
}

// Only logs a line: no event is added and no result is written.
RESOURCE_BUILTIN(F_ObjectEventAdd) { g_pRunnerLog->Output("object_event_add :: deprecated function\n"); }
