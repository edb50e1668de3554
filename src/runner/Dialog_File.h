// The file dialogs' rules: the filter's patterns and default extension, the folder's entries,
// and the checks a chosen path passes (whole paths only, never cut).
#pragma once

#include "runner/Dialog_Main.h"

#include <string>

// Fills a file dialog's screen: caption (the title, else "Open" or "Save As"), the filter as its
// text, patterns, default extension, folder (the directory, else the name's folder, else the
// current one), the name as a whole path, and the folder's entries.
void DialogFile_Setup(DialogScreen& s, const char* filter, const char* name, const char* directory, const char* title);

enum class DialogFileChoice { Accepted, Stay, Cancel };
// Checks a chosen path (relative to the folder shown). Accepted: fields[0] holds the whole path
// (with the default extension added to a saved name without one). A folder is entered (Stay)
// when a person chose it; an open needs an existing file and a save an existing folder (Stay for
// a person, else Cancel); a save over an existing file asks first; a path too long for the
// system cancels.
DialogFileChoice DialogFile_Accept(DialogScreen& s, const std::string& path, bool person);
// Up or down the folder's entries (from before the first when none is selected): the entry
// selected becomes the path.
void DialogFile_MoveSelection(DialogScreen& s, int32_t delta);
