/*
 * Hands the work to the host's folder routine, with a callback that logs the names it refuses.
 */
#include "runner/Runner_Unflatten.h"

#include "foundation/Console.h"
#include "host/Host_Unflatten.h"

namespace {
void LogRefused(const char* name) {
    g_pRunnerLog->Output("Not unflattening \"%s\": unusable path part\n", name);
}
}  // namespace

int Runner_UnflattenFiles(const char* folder, const char* keep) { return Host_Folder_Unflatten(folder, keep, LogRefused); }
