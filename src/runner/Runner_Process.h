// Small process-wide services of the entry: the quit request and the checked-access setting.
#pragma once

// Posts a quit request to the main window; the message pump then clears the running flag.
void Window_PostQuit();

// The process-wide checked-access setting (on at process start): switches the data-structure
// grid built-ins between their checked and unchecked forms. ztl_release_mode calls it.
void Code_SetReleaseMode(bool checking);
bool Code_GetReleaseModeChecking();
