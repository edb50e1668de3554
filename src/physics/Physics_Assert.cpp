#include "physics/Physics_Assert.h"

#include <cstdio>
#include <cstring>

#include "vm/Code_Error.h"

namespace {
bool s_installed = false;
char s_context[512] = {};
}  // namespace

void Physics_InstallAssertHook() {
    s_installed = true;
    s_context[0] = '\0';
}

void Physics_SetAssertContext(const char* text) {
    if (!s_installed) return;
    std::snprintf(s_context, sizeof s_context, "%s", text != nullptr ? text : "");
}

bool Physics_AssertFailed(bool condition, const char* expression) {
    if (condition) return true;
    char message[1024];
    std::snprintf(message, sizeof message, "%s %s", expression, s_context);
    Code_Error(message, false);
    return false;
}
