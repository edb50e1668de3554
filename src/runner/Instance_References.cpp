/*
 * Turns a reference (-3, an object index or an instance id) into instances, to read or write a
 * variable, name the object or fill a with-set. Reads stop at the first match, while writes and
 * with-sets go on through the rest. For an object index the object's own instance list comes
 * first, then ChangedObjectInstances, and for reads and with-sets also ActivationChangedInstances.
 * A read that matches no instance raises MissingInstanceFlag, which tells that case apart from a
 * false handed on by Variable_Instance_GetValue.
 */
#include "runner/Instance_References.h"

#include "runner/Instance.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "vm/Code_Error.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_State.h"

namespace {

CInstance* FirstLiveInRoom() {
    if (Run_Room == nullptr) return nullptr;
    for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next)
        if (Instance_IsLive(i)) return i;
    return nullptr;
}

// Compares objectIndex exactly, so a descendant waiting in the array does not answer for its
// parent, unlike in an object's allInstances list.
CInstance* FirstLiveInArray(const PtrArray& array, int32_t objectIndex) {
    for (int32_t k = 0; k < array.count; ++k) {
        auto* i = static_cast<CInstance*>(array.items[k]);
        if (Instance_IsLive(i) && i->objectIndex == objectIndex) return i;
    }
    return nullptr;
}

// The object's list wins over both step lists, and the change list over the activation list. An
// index without an object still has the two arrays searched.
CInstance* FirstLiveOfObject(int32_t objectIndex) {
    if (CObject* o = Object_Lookup(objectIndex)) {
        for (ObjectInstanceNode* n = o->allInstances.head; n != nullptr; n = n->next)
            if (Instance_IsLive(n->instance)) return n->instance;
    }
    if (CInstance* i = FirstLiveInArray(ChangedObjectInstances, objectIndex)) return i;
    return FirstLiveInArray(ActivationChangedInstances, objectIndex);
}

// Tests marked rather than Instance_IsLive, since the live test would also turn away deactivated
// instances.
bool GetByInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* out) {
    CInstance* i = Instance_Lookup(instanceId);
    // A deactivated instance is still found through its id.
    if (i == nullptr || i->marked) {
        MissingInstanceFlag = 1;
        return false;
    }
    return Variable_Instance_GetValue(i, id, arrayIndex, out);
}

bool GetByObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out) {
    CInstance* i = FirstLiveOfObject(objectIndex);
    if (i == nullptr) {
        MissingInstanceFlag = 1;
        return false;
    }
    return Variable_Instance_GetValue(i, id, arrayIndex, out);
}

// Adds uniquely because the same instance may already be in the set, from the object's list or
// from the other pending array.
void AddPending(const PtrArray& array, int32_t objectIndex, VMWithSet* set) {
    for (int32_t k = 0; k < array.count; ++k) {
        auto* i = static_cast<CInstance*>(array.items[k]);
        if (Instance_IsLive(i) && i->objectIndex == objectIndex) VM_WithSetAddUnique(set, i);
    }
}

// The live instances of an object's list, in list order. Room for the whole list is made first,
// so the walk only writes each instance and moves on past the live ones.
void AddLiveOfList(const ObjectInstanceList& list, VMWithSet* set) {
    if (list.count > 0) VM_WithSetReserve(set, list.count);
    CInstance** at = set->at;
    for (ObjectInstanceNode* n = list.head; n != nullptr; n = n->next) {
        // Reached when the list holds more nodes than its count promised. The write position is
        // stored before reserving and read back after, because the reserve works on the set's own
        // pointers and may move its storage.
        if (at == set->end) {
            set->at = at;
            VM_WithSetReserve(set, 1);
            at = set->at;
        }
        CInstance* i = n->instance;
        *at = i;
        // The slot is written before the test, and a non-live instance simply leaves the position
        // where it is, so the next one overwrites it. With live, dead, live the set gains two
        // entries.
        at += Instance_IsLive(i) ? 1 : 0;
    }
    // Only here do the added instances become part of the set; until then the position lives in
    // the local variable.
    set->at = at;
}

}  // namespace

bool InstanceRef_Get(int32_t reference, int32_t id, int32_t arrayIndex, RValue* out) {
    // Cleared first, so that a flag left by an earlier read cannot be taken for this one's result.
    MissingInstanceFlag = 0;
    if (reference == -3) {
        CInstance* i = FirstLiveInRoom();
        if (i == nullptr) {
            MissingInstanceFlag = 1;
            return false;
        }
        return Variable_Instance_GetValue(i, id, arrayIndex, out);
    }
    if (reference >= OBJECT_INDEX_LIMIT) return GetByInstanceId(reference, id, arrayIndex, out);
    if (reference >= 0) return GetByObject(reference, id, arrayIndex, out);
    MissingInstanceFlag = 1;
    return false;
}

// Writes through the reference to each match and answers the result of the last write, so an
// earlier failure is hidden by a later success.
bool InstanceRef_Set(int32_t reference, int32_t id, int32_t arrayIndex, const RValue* value) {
    bool result = false;
    bool found = false;
    if (reference == -3) {
        if (Run_Room != nullptr) {
            for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) {
                if (!Instance_IsLive(i)) continue;
                found = true;
                result = Variable_Instance_SetValue(i, id, arrayIndex, value);
            }
        }
    } else if (reference < 0) {
        // Other negative references fail quietly, without the fatal error that an unmatched object
        // or id gives.
        return false;
    } else if (reference >= OBJECT_INDEX_LIMIT) {
        CInstance* i = Instance_Lookup(reference);
        if (i != nullptr && !i->marked) {
            found = true;
            result = Variable_Instance_SetValue(i, id, arrayIndex, value);
        }
    } else {
        if (CObject* o = Object_Lookup(reference)) {
            for (ObjectInstanceNode* n = o->allInstances.head; n != nullptr; n = n->next) {
                if (!Instance_IsLive(n->instance)) continue;
                found = true;
                result = Variable_Instance_SetValue(n->instance, id, arrayIndex, value);
            }
        }
        // Instances in the change list whose object is now exactly this one are written as well.
        // The activation list is not consulted for writes.
        for (int32_t k = 0; k < ChangedObjectInstances.count; ++k) {
            auto* i = static_cast<CInstance*>(ChangedObjectInstances.items[k]);
            if (!Instance_IsLive(i) || i->objectIndex != reference) continue;
            found = true;
            result = Variable_Instance_SetValue(i, id, arrayIndex, value);
        }
    }
    if (!found) {
        Error_Fatal("Unable to find any instance for object index '%d'", reference);
        return false;
    }
    return result;
}

// Lets a caller work on one instance directly where that equals a Get or Set. It leaves
// MissingInstanceFlag alone and raises no error, so null covers both "none" and "several".
CInstance* InstanceRef_Single(int32_t reference, bool write) {
    if (reference >= OBJECT_INDEX_LIMIT) {
        CInstance* i = Instance_Lookup(reference);
        return i != nullptr && !i->marked ? i : nullptr;
    }
    if (reference < 0) return !write && reference == -3 ? FirstLiveInRoom() : nullptr;
    if (!write) return FirstLiveOfObject(reference);
    // A write goes to every live instance of the object's list and of the object-change list.
    CInstance* only = nullptr;
    if (CObject* o = Object_Lookup(reference)) {
        for (ObjectInstanceNode* n = o->allInstances.head; n != nullptr; n = n->next) {
            if (!Instance_IsLive(n->instance)) continue;
            // A second live instance settles it: the write has several targets.
            if (only != nullptr) return nullptr;
            only = n->instance;
        }
    }
    // One match in the change list is enough for null, even when it is the instance already found,
    // since InstanceRef_Set would visit that list too.
    if (only == nullptr || FirstLiveInArray(ChangedObjectInstances, reference) != nullptr) return nullptr;
    return only;
}

const char* InstanceRef_ObjectName(int32_t reference) {
    static const char kUnknown[] = "<unknown_object>";
    if (reference == -3) {
        CInstance* i = FirstLiveInRoom();
        if (i == nullptr) {
            MissingInstanceFlag = 1;
            return kUnknown;
        }
        return Object_GetName(i->objectIndex);
    }
    if (reference >= OBJECT_INDEX_LIMIT) {
        CInstance* i = Instance_Lookup(reference);
        return (i != nullptr && !i->marked) ? Object_GetName(i->objectIndex) : kUnknown;
    }
    // An object index is named straight from the object, whether or not it has instances.
    if (reference >= 0) return Object_GetName(reference);
    return kUnknown;
}

void InstanceRef_CollectWith(int32_t target, VMWithSet* set) {
    if (target == -3) {
        if (Run_Room != nullptr)
            for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next)
                if (Instance_IsLive(i)) VM_WithSetAdd(set, i);
    } else if (target >= OBJECT_INDEX_LIMIT) {
        // Needs a live instance, so a deactivated one is left out here although InstanceRef_Get
        // reads it by the same id.
        CInstance* i = Instance_Lookup(target);
        if (Instance_IsLive(i)) VM_WithSetAdd(set, i);
    } else if (target >= 0) {
        if (CObject* o = Object_Lookup(target)) AddLiveOfList(o->allInstances, set);
        // Runs after the object's list is in the set, which is what lets the unique add drop
        // instances already taken.
        AddPending(ChangedObjectInstances, target, set);
        AddPending(ActivationChangedInstances, target, set);
    }
}
