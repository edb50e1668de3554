// Events, alarms and debug messages of the "Misc.." group.
#include "builtins/Function_Game.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "runner/Event_Class.h"
#include "runner/Instance.h"
#include "runner/Object_Class.h"
#include "runner/RunnerGameState.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

void F_EventInherited(RValue*, CInstance* self, CInstance* other, int32_t, RValue*) {
    const RunnerGameState& s = g_RunnerGameState;
    const CObject* o = Object_Lookup(s.eventObject);
    const CObject* parent = Object_Parent(o);
    if (parent != nullptr) Event_PerformObject(self, other, parent->index, s.eventType, s.eventNumber);
}

void F_EventPerform(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t type = Argument_GetInt32(args, 0), number = Argument_GetInt32(args, 1);
    if (self != nullptr && Event_AllowedNow(self, type))
        PerformEvent(self, other, self->objectIndex, type, number);
}

void F_EventUser(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t n = Argument_GetInt32(args, 0);
    if (self != nullptr && Event_AllowedNow(self, EVENT_OTHER))
        PerformEvent(self, other, self->objectIndex, EVENT_OTHER, n + OTHER_USER0);
}

void F_EventPerformObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    Event_PerformObject(self, other, Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2));
}

void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    if (RValue_IsString(&args[0])) {
        const char* text = RValue_GetString(&args[0]);
        g_pUserConsole->Output("%s\n", text != nullptr ? text : "");
        return;
    }
    char* base = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&cursor, &base, &capacity, &args[0]);
    g_pUserConsole->Output("%s\n", base != nullptr ? base : "");
    MEM_FREE(base);
}

void F_AlarmSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t n = Argument_GetInt32(args, 0), value = Argument_GetInt32(args, 1);
    if (self != nullptr) self->SetAlarm(n, value);
}

void F_AlarmGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t n = Argument_GetInt32(args, 0);
    RValue_SetReal(result, self != nullptr ? self->GetAlarm(n) : -1);
}

}  // namespace

void InitMiscFunctions() {
    // In the group's order; the external, window, clipboard, variable and date built-ins of the
    // group come with their own modules.
    Function_Add("event_inherited", F_EventInherited, 0, 0);
    Function_Add("event_perform", F_EventPerform, 2, 0);
    Function_Add("event_user", F_EventUser, 1, 0);
    Function_Add("event_perform_object", F_EventPerformObject, 3, 0);
    Function_Add("show_debug_message", F_ShowDebugMessage, 1, 0);
    Function_Add("alarm_set", F_AlarmSet, 2, 0);
    Function_Add("alarm_get", F_AlarmGet, 1, 0);
}
