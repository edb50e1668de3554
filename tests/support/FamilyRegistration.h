// Registers every built-in family in the test's process as the start-up does, with the
// registration's log kept quiet and without error dialogs, for tests that call built-ins
// through the function table or look up their ids.
#pragma once

#include "foundation/Console.h"
#include "runner/Runner_Startup.h"
#include "support/ErrorCapture.h"
#include "vm/Code_Error.h"

namespace runner_test {

inline void RegisterAllFamilies() {
    g_bHeadless = true;
    Error_DialogsEnabled = false;
    CaptureConsole quiet;
    tagIConsole* log = g_pRunnerLog;
    g_pRunnerLog = &quiet;
    InitZTLFunctions();
    g_pRunnerLog = log;
}

}  // namespace runner_test
