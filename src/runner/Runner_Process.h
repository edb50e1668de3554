// The release-mode switch of the process.
#pragma once

// The process-wide checked-access setting (on at process start): switches the data-structure
// grid built-ins between their checked and unchecked forms. ztl_release_mode calls it.
void Code_SetReleaseMode(bool checking);
bool Code_GetReleaseModeChecking();
