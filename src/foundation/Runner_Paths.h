// The runner's anchor folders: the executable, the game file's folder and the game's save area.
// Each is built once and cached; the setters below replace the inputs and drop the caches.
// Folders carry a trailing '/'.
#pragma once

#include <string>

// The executable's absolute path (cached, owned here).
const char* GetExecutablePath();

// The folder of the game file with a trailing '/', or the empty text while no game file is set.
const char* GetGameDirectory();

// The runner's folder inside the user's data folder, which holds every game's save area.
constexpr const char* kSaveAreaFolder = "korvane";

// The save area: the user's data folder ($XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share), "/korvane/", the game's name made into one safe folder name, '/'. Built on
// first use and logged as "SavePrePend = %s\n"; the empty text while the game name is empty or
// no data folder is known. The file sandbox creates it (mode 0700) when it first writes there.
const char* GetSavePrePend();

// The folder that holds every game's save area (the user's data folder, "/korvane/"), or the
// empty text when no data folder is known.
std::string GetSaveAreaRoot();

// Sets the game file's path (made absolute against the current directory; null clears it).
void Runner_SetGameFilePath(const char* path);
// The game file's absolute path, or null.
const char* Runner_GetGameFilePath();

// Sets the game's name (the general header's name), which names the save area's folder unless
// a save area was installed.
void Runner_SetGameName(const char* name);
// Installs `folder` (a '/' appended when missing) as the save area of the games that follow,
// whatever their names, until Runner_ForgetSaveArea: the save folder a game switch asked for.
// An empty folder installs none: the next game's save area comes from its name.
void Runner_InstallSaveArea(const char* folder);
// Forgets the installed save area and the game's name: both are worked out afresh from the next
// game's header.
void Runner_ForgetSaveArea();
