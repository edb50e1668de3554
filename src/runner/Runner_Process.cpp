/*
 * Keeps the checked-access flag and passes each setting on to the grid built-ins.
 */
#include "runner/Runner_Process.h"

#include "data/DS_Functions.h"

namespace {
bool s_checkedAccess = true;
}

void Code_SetReleaseMode(bool checking) {
    s_checkedAccess = checking;
    SetGridAccessChecking(checking);
}

bool Code_GetReleaseModeChecking() { return s_checkedAccess; }
