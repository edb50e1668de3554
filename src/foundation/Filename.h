// File-name text helpers. A backslash and a slash both separate folders. Texts are UTF-8;
// results that are texts are new tracked blocks the caller frees with MEM_FREE.
#pragma once

#include <cstdint>

// Position of the last code point equal to ch in text, or null when there is none.
const char* Filename_FindLastChar(const char* text, uint16_t ch);

// The text before the last backslash (when there is none, before the last slash), without the
// separator. A backslash wins over a later slash. Empty when there is neither separator or the
// separator is the first character.
char* Filename_GetDir(const char* path);

// The text after the last backslash, else after the last slash, else the whole text.
char* Filename_GetName(const char* path);

// The drive part ("C:") when the path begins with a letter and a colon, else empty.
char* Filename_GetDrive(const char* path);

// The extension with its dot ("b.txt" gives ".txt"): the part of the last name from its last
// dot on; empty when that name has no dot.
char* Filename_GetExt(const char* path);

// Removes one trailing backslash or slash in place when the text has at least 2 characters.
void Filename_StripTrailingSlash(char* path);
