/*
 * Answers the built-in variables about the operating system and the window through small getters.
 * InitServiceVariables gives each getter to the variable table with a null setter, so a game's
 * read runs the getter, and the only thing stored here is the window-size hook.
 */
#include "services/Service_Variables.h"

#include "services/Platform_Queries.h"

#include "vm/Variable_Accessors.h"
#include "vm/Variable_BuiltIn.h"

void (*g_ServiceWindowClientSize)(int32_t* width, int32_t* height) = nullptr;

namespace {

// Games compare os_type with os_windows (0) and os_device / os_browser with -1; the version is
// the system's as major x 65536 + minor (-1 when it cannot tell).
bool GetOsType(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, 0.0); }
bool GetOsDevice(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, -1.0); }
bool GetOsVersion(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Platform_GetOSVersion()); }
bool GetOsBrowser(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, -1.0); }

// One hook call fills both sizes and Width picks the one to answer: with an 800 by 600 client,
// browser_width gives 800 and browser_height 600.
template <bool Width>
bool GetBrowserSize(CInstance*, int32_t, RValue* out) {
    int32_t w = 0, h = 0;
    if (g_ServiceWindowClientSize != nullptr) g_ServiceWindowClientSize(&w, &h);
    return Variable_OutReal(out, Width ? w : h);
}

}  // namespace

void InitServiceVariables() {
    BuiltinVariable_Add("os_type", GetOsType, nullptr);
    BuiltinVariable_Add("os_device", GetOsDevice, nullptr);
    BuiltinVariable_Add("os_version", GetOsVersion, nullptr);
    BuiltinVariable_Add("os_browser", GetOsBrowser, nullptr);
    BuiltinVariable_Add("browser_width", GetBrowserSize<true>, nullptr);
    BuiltinVariable_Add("browser_height", GetBrowserSize<false>, nullptr);
}
