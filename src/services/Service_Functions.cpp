#include "services/Service_Functions.h"

#include "script_objects/JS_Runtime.h"
#include "services/Service_Display.h"
#include "services/Service_VirtualKeys.h"

void InitServiceFunctions() {
    InitServiceVirtualKeyFunctions();
    InitServiceDisplayFunctions();
    // The interpreter operators come last, whether or not the game uses the object runtime.
    JS_RegisterOperators();
}
