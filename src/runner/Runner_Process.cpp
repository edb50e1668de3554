#include "runner/Runner_Process.h"

#include "data/DS_Functions.h"
#include "host/Host_Window.h"

namespace {
bool s_checkedAccess = true;
}

void Window_PostQuit() { Host_PostQuit(); }

void Code_SetReleaseMode(bool checking) {
    s_checkedAccess = checking;
    SetGridAccessChecking(checking);
}

bool Code_GetReleaseModeChecking() { return s_checkedAccess; }
