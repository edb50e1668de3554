// The file family of built-ins ("File.." step of the registration): file slots, the legacy
// file, INI files, file-system and file-name functions, programs and the environment, zip
// archives, JSON conversion and the HTTP entry points. Every name a script gives goes through
// the file sandbox: reads come from the save area or the game's own folder, writes only ever
// land in the save area.
#pragma once

// Registers the family's 72 built-ins in their fixed order (the order fixes their ids) and
// empties the file slot tables.
void InitFileFunctions();

// Shutdown: closes every file slot and the legacy file, saving those open for writing, forgets
// the current INI document (unsaved changes are lost, as closing the game without ini_close has
// always done) and the file search.
void File_CloseAll();

// Creates every missing folder of the folder part of path (the text before its last backslash,
// else its last slash), inside the save area only; a path without a separator does nothing.
void CreateDirectoryForPath(const char* path);
