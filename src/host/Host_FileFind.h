// File search and file attributes in the attribute bits games know: 0x01 read-only, 0x02
// hidden, 0x04 system, 0x10 directory, 0x20 archive. On Linux a name starting with '.' is
// hidden, an entry without any write permission or that this process may not write is read-only
// (a file made read-only stays so for root), every regular file carries the archive bit and
// nothing is a system file.
//
// A mask is a full path whose last part may hold the wildcards '*' (any run of characters) and
// '?' (one character). Names are matched ignoring the case of ASCII letters, and "*.*" matches
// every name, dotted or not.
#pragma once

#include <cstdint>

constexpr int32_t kFileAttrReadOnly = 0x01;
constexpr int32_t kFileAttrHidden = 0x02;
constexpr int32_t kFileAttrSystem = 0x04;
constexpr int32_t kFileAttrDirectory = 0x10;
constexpr int32_t kFileAttrArchive = 0x20;
constexpr int32_t kFileAttrMask = 0x37;

// Receives one matching name (no folder part).
typedef void (*FileFindAdd)(void* user, const char* name);

// Hands every entry matching the first mask, then every entry matching the second, to add (in
// the order of their names within each folder). A directory is handed over only when the
// attributes ask for directories (0x10); any other entry when the attributes without 0x10 are 0
// or share a bit of 0x37 with the entry's own. Empty or null masks match nothing.
void File_FindFirst(FileFindAdd add, void* user, const char* firstMask, const char* secondMask, double attributes);

// The attribute bits (masked with 0x37) of the first entry matching path; 0 when none does.
int32_t File_GetAttributes(const char* path);

// True when name matches the wildcard pattern by the rules above.
bool File_MatchWildcard(const char* pattern, const char* name);
