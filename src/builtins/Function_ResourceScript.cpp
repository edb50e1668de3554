// The script and time-line built-ins of the "Resource.." family, and script_execute (the
// built-in behind a call of it through the function table).
#include <cmath>

#include "builtins/Function_ResourceFamily.h"
#include "foundation/Console.h"
#include "runner/Instance.h"
#include "runner/TimeLine_Class.h"
#include "script_objects/JS_Function.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"
#include "vm/Script_Main.h"
#include "vm/VM_Context.h"

namespace {

int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }

int32_t NearestIndex(double v) {
    const double r = std::nearbyint(v);
    return (r > -2147483649.0 && r < 2147483648.0) ? static_cast<int32_t>(r) : -1;
}

}  // namespace

RESOURCE_BUILTIN(F_ScriptExists) { RValue_SetReal(result, Script_Exists(I(args, 0)) ? 1 : 0); }
RESOURCE_BUILTIN(F_ScriptGetName) { RValue_SetString(result, Script_GetName(I(args, 0))); }
RESOURCE_BUILTIN(F_ScriptGetText) {
    const CScript* s = Script_Exists(I(args, 0)) ? Script_GetByIndex(I(args, 0)) : nullptr;
    RValue_SetString(result, s != nullptr ? s->GetText() : "");
}

RESOURCE_BUILTIN(F_ScriptExecute) {
    if (argc < 1) {
        Code_Error("Trying to execute non-existing script.", false);
        return;
    }
    if (g_VMObjectRuntime && JS_IsCallable(&args[0])) {
        JS_CallValue(self, result, &args[0], argc - 1, args + 1);
        return;
    }
    // The script run is the one checked: the index rounded to the nearest whole number.
    const int32_t index = RValue_IsNumber(&args[0]) ? NearestIndex(Argument_GetReal(args, 0)) : I(args, 0);
    if (!Script_Exists(index)) {
        Code_Error("Trying to execute non-existing script.", false);
        return;
    }
    RValue passed[SCRIPT_EXECUTE_MAX_ARGUMENTS + 1];
    int32_t count = argc - 1;
    if (count > SCRIPT_EXECUTE_MAX_ARGUMENTS) count = SCRIPT_EXECUTE_MAX_ARGUMENTS;
    for (int32_t i = 0; i < count; ++i) {
        RValue_InitReal(&passed[i], 0.0);
        RValue_Assign(&passed[i], &args[i + 1]);
    }
    RValue local;
    RValue_InitReal(&local, 0.0);
    // The run makes its arguments the current ones and gives the caller's back as it ends; the
    // copies are released by the run.
    if (!Script_Perform(index, self, other, count, &local, passed) && Error_PendingText != nullptr &&
        Error_PendingText->m_pText != nullptr)
        Code_Error(Error_PendingText->m_pText, false);
    RValue_Release(result);
    *result = local;
}

RESOURCE_BUILTIN(F_TimelineExists) { RValue_SetReal(result, TimeLine_Exists(I(args, 0)) ? 1 : 0); }
RESOURCE_BUILTIN(F_TimelineGetName) { RValue_SetString(result, TimeLine_GetName(I(args, 0))); }
RESOURCE_BUILTIN(F_TimelineAdd) { RValue_SetReal(result, TimeLine_Add()); }

RESOURCE_BUILTIN(F_TimelineDelete) {
    Resource_DeleteResult(result, TimeLine_Delete(I(args, 0)), "Trying to delete non-existing timeline.");
}

RESOURCE_BUILTIN(F_TimelineMomentClear) {
    if (CTimeLine* t = TimeLine_Get(I(args, 0))) t->ClearMoment(I(args, 1));
}

RESOURCE_BUILTIN(F_TimelineClear) {
    if (CTimeLine* t = TimeLine_Get(I(args, 0))) t->Clear();
}

RESOURCE_BUILTIN(F_TimelineMomentAdd) { g_pRunnerLog->Output("timeline_moment_add :: deprecated function\n"); }

// A moment that exists gets the script in place of its action; otherwise a new moment.
RESOURCE_BUILTIN(F_TimelineMomentAddScript) {
    if (CTimeLine* t = TimeLine_Get(I(args, 0))) t->AddMomentScript(I(args, 1), I(args, 2));
}

RESOURCE_BUILTIN(F_TimelineSize) {
    Resource_Query(result, static_cast<const CTimeLine*>(TimeLine_Get(I(args, 0))), -1,
                   [](const CTimeLine& t) { return t.GetMomentCount(); });
}

RESOURCE_BUILTIN(F_TimelineMaxMoment) {
    Resource_Query(result, static_cast<const CTimeLine*>(TimeLine_Get(I(args, 0))), -1,
                   [](const CTimeLine& t) { return t.GetMomentTime(t.GetMomentCount() - 1); });
}
