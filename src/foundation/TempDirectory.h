// The per-run temporary folder: a private folder made at start-up under the system's temporary
// folder and deleted with everything in it at shutdown.
#pragma once

// Start-up: makes the folder under $TMPDIR, else /tmp. False when it cannot be made.
bool TempDirectory_Create();

// Makes a new folder "zt_ttt_" followed by six random characters inside base, readable only by
// this user (mode 0700), and remembers it. A folder made earlier is deleted first.
bool TempDirectory_CreateIn(const char* base);

// The remembered folder's path (no trailing separator) as a new tracked text the caller frees;
// the empty text when no folder has been made.
char* TempDirectory_Get();

// Shutdown: deletes the folder and its contents (symbolic links inside are not followed) and
// forgets it. True when it is gone or none was made.
bool TempDirectory_Delete();
