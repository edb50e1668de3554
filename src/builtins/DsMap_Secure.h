// Secure map files: a ds_map's JSON form in base64 behind an 80-character header that binds the
// file to the machine. The header is ten interleaved words of two SHA-1 digests, both computed
// from an HMAC-SHA-1 of the machine identifier under the secure-file key, so the identifier
// itself reaches no file.
#pragma once

#include <cstdint>
#include <string>

#include "vm/RValue.h"

class CInstance;

constexpr int32_t kDsMapSecureHeaderLength = 80;

// The settings of secure map files: the key the machine identifier is hashed under (changing it
// makes every stored file unreadable), and where the identifier comes from (the platform's,
// unless a test sets another).
struct DsMapSecureSettings {
    const char* key;
    std::string (*machineId)();
};
extern DsMapSecureSettings g_DsMapSecureSettings;

// This machine's header: exactly 80 lower-case hexadecimal characters.
std::string DsMapSecure_MakeHeader();
// True when the first 80 characters of text are this machine's header (text may be shorter:
// false).
bool DsMapSecure_CheckHeader(const char* text, size_t length);
// The whole file for a map (an id that names no map gives the form of an empty text).
std::string DsMapSecure_Encode(int32_t mapId);
// The id of a new map from a file's bytes, or -1 (wrong header, bad JSON).
int32_t DsMapSecure_Decode(const char* bytes, size_t length);

void F_DsMapSecureSave(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsMapSecureLoad(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
