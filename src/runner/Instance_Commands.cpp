#include "runner/Instance_Commands.h"

#include <cstdio>

#include "runner/Event_Class.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Room_Run.h"
#include "runner/Variable_Host.h"
#include "vm/Code_Error.h"

namespace {
void ErrorWithNumber(const char* text, int32_t n, bool fatal) {
    char message[160];
    std::snprintf(message, sizeof message, "%s%d", text, n);
    Code_Error(message, fatal);
}
}  // namespace

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Creating instance for non-existing object: ", objectIndex, false);
        return nullptr;
    }
    if (Run_Room == nullptr) return nullptr;
    CInstance* i = Run_Room->CreateInstance(x, y, objectIndex);
    Event_Perform(i, i, EVENT_CREATE, 0);
    i->created = 1;
    return i;
}

void Command_DestroyInstance(CInstance* i) {
    if (i == nullptr || i->marked) return;
    if (!i->destroyed) {
        i->destroyed = 1;
        Event_Perform(i, i, EVENT_DESTROY, 0);
    }
    i->marked = 1;
}

void Command_ChangeInstance(CInstance* i, int32_t objectIndex, bool performEvents) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Asking to change into non-existing object: ", objectIndex, false);
        return;
    }
    if (i == nullptr) return;
    if (performEvents) Event_Perform(i, i, EVENT_DESTROY, 0);
    i->ChangeObject(objectIndex);
    if (performEvents) Event_Perform(i, i, EVENT_CREATE, 0);
}

void Command_SetSprite(CInstance* i, int32_t sprite) {
    SpriteInfo info{};
    if (sprite < 0 || g_VariableHost.spriteInfo == nullptr || !g_VariableHost.spriteInfo(sprite, &info)) {
        ErrorWithNumber("Setting instance to non-existing sprite: ", sprite, false);
        return;
    }
    if (i != nullptr) i->SetSpriteIndex(sprite);
}

int32_t Command_InstanceNumber(int32_t reference) {
    int32_t n = 0;
    if (reference == -3) {
        if (Run_Room != nullptr)
            for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) n += Instance_IsLive(i) ? 1 : 0;
    } else if (reference >= OBJECT_INDEX_LIMIT) {
        n = Instance_IsLive(Instance_Lookup(reference)) ? 1 : 0;
    } else if (const CObject* o = Object_Lookup(reference)) {
        for (ObjectInstanceNode* node = o->allInstances.head; node != nullptr; node = node->next)
            n += Instance_IsLive(node->instance) ? 1 : 0;
    }
    return n;
}
