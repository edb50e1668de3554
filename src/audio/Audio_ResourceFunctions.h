// The sound rows of the "Resource.." family. That family registers them before the audio
// subsystem's own family; the audio family then gives them their routines by name.
#pragma once

void Audio_InstallResourceFunctions();
