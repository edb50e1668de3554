// A node of the instance lists that a dispatch's walk follows (the runner keeps one such list of
// each object's own instances, and one of each object's instances and its descendants'):
// declared on this floor so that the run loop can take a walk's next instance itself.
#pragma once

#include <cstdint>

class CInstance;
struct ObjectInstanceList;

// A doubly linked list of instance nodes; appending goes to the tail. Each node also knows its
// list and the next node of the same instance (in another list), and the instance holds the
// first of its nodes (CInstance::listing): a removal finds the node through the instance, in as
// many steps as the instance has lists, however long the list is.
struct ObjectInstanceNode {
    ObjectInstanceNode* next;
    ObjectInstanceNode* prev;
    CInstance* instance;
    ObjectInstanceNode* sibling;  // the instance's next node
    ObjectInstanceList* owner;
    // The instance's stamp, kept with the node so that a dispatch's walk over the list need not
    // read the instance's own line for it; the highest value while the instance may not be handed
    // to a walk as it stands: destroyed, deactivated, its object change pending (it is then filed
    // under an object that is no longer its own), or once the list's object is deleted.
    uint64_t stamp;
};
