// A cache of shader translations on disk, so that a game whose programs were translated before
// starts without translating them again. One file holds the results of one list of programs (a
// game's shaders): its name is a hash of the translator's identity and of every program, and it
// holds the programs' texts themselves, so that only the very same list, translated by the very
// same translator, takes its results. The file is outside input: it is read whole and checked
// (a checksum over its bytes, every size against what is left), and a file that is missing,
// stale or damaged in any way is passed over: the list is translated and the file written anew.
// Only lists whose every program the translator itself answered are kept; a crash or a program
// past the time limit leaves no file, so the next start tries it again. A start that takes a
// file marks it used; files no start has used for 30 days go when a new file is written.
//
// The folder is $XDG_CACHE_HOME (when an absolute path, else ~/.cache) + "/korvane/shaders".
#pragma once

#include "host/Host_ShaderTranslate.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Host_ShaderTranslateList through the cache: the results of the cached list when the cache
// holds it, else those of a translation, which is then kept for the next start.
void Host_ShaderTranslateListCached(const HostShaderSource* sources, size_t count, bool* results,
                                    HostShaderTranslation* out);

// The bytes of a cache file for a list and its results, under the translator identity given.
std::string Host_ShaderCacheEncode(const std::string& identity, const HostShaderSource* sources, size_t count,
                                   const bool* results, const HostShaderTranslation* out);
// Reads a cache file's bytes: true, with every program's result, only when the file is whole
// and holds exactly this list under this identity. Nothing is written to `results` and `out`
// otherwise.
bool Host_ShaderCacheDecode(const uint8_t* bytes, size_t size, const std::string& identity,
                            const HostShaderSource* sources, size_t count, bool* results, HostShaderTranslation* out);

// The translator's identity as the cache keys it: the files of the program holding the
// translator and of the SPIR-V library (their device, inode, size and time of change), and the
// cache's format.
std::string Host_ShaderCacheIdentity();
// The path of the cache file for a list, or the empty text when no cache folder is known.
std::string Host_ShaderCachePath(const HostShaderSource* sources, size_t count);

// Test seam: the cache's folder (null: from the environment, as above; empty: no cache).
void Host_ShaderCacheSetFolder(const char* folder);
