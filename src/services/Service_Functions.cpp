#include "services/Service_Functions.h"

#include "script_objects/JS_Runtime.h"

void InitServiceFunctions() {
    // The interpreter operators come last, whether or not the game uses the object runtime.
    JS_RegisterOperators();
}
