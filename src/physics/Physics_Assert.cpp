/*
 * Joins the text of a failed condition with a shared context buffer and reports it through
 * Code_Error, snprintf cutting an overlong message to fit.
 */
#include "physics/Physics_Assert.h"

#include <cstdio>
#include <cstring>

#include "vm/Code_Error.h"

namespace {
char s_context[512] = {};
}  // namespace

void Physics_InstallAssertHook() { s_context[0] = '\0'; }

bool Physics_AssertFailed(bool condition, const char* expression) {
    if (condition) return true;
    char message[1024];
    std::snprintf(message, sizeof message, "%s %s", expression, s_context);
    Code_Error(message, false);
    return false;
}
