#include "vm/VM_Settings.h"

bool g_bTrace = false;
bool g_bNewExecution = true;
bool Runner_ExternalsDisabled = false;
bool g_bCompiledCodePresent = false;
bool g_VMUnsetVariableFails = false;
