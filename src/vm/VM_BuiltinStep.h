// The step forms of built-ins (BuiltinStepForm) as the run loop's FK_BUILTIN_STEP does them: the
// form of the call at rec, with the arguments where its pre-decoded pushes would read them.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

struct VMContext;
struct VMFastOp;

// Does the step form of the built-in that the FK_BUILTIN_STEP record rec calls, in the running
// code of ctx (its locals' lcount slots at lslots, its records at fast): the result (0 or 1,
// the real the call answers) once the form's effect is done, or -1 with nothing done when the
// call must go the general way (a form gone from the table, a recording profiler, a local or
// global slot that is not there, an argument of another kind, a self that is no instance).
int32_t VM_RunBuiltinStep(const VMContext* ctx, const VMFastOp* rec, const RValue* lslots, uint32_t lcount,
                          const VMFastOp* fast);
