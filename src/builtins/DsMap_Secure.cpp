/*
 * Turns a map into a file body and back, refusing a body whose header does not match the one
 * computed here. Saving runs the map through JSON, base64 and the header, then writes the result
 * into the save area; loading resolves and reads the file, compares the header and only then
 * decodes the rest into a new map. Both directions build the header afresh from the shared
 * settings, so a file loads only while the key and the machine identifier are the same as when it
 * was saved.
 */
#include "builtins/DsMap_Secure.h"

#include <cstring>
#include <vector>

#include "builtins/Json_Convert.h"
#include "foundation/Base64.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/SHA1.h"
#include "host/Host_System.h"
#include "vm/Argument_Convert.h"

DsMapSecureSettings g_DsMapSecureSettings = {"Korvane Runner secure map header 1", Platform_GetMachineId};

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Two digits for each byte, high half first, with zeros kept: 0x0a gives "0a". The 20 bytes of a
// mac therefore always give 40 characters.
std::string Hex(const uint8_t* bytes, size_t n) {
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(kHex[bytes[i] >> 4]);
        s.push_back(kHex[bytes[i] & 15]);
    }
    return s;
}

void Digest(const std::string& text, uint32_t words[5]) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, text.data(), text.size());
    SHA1_Result(&ctx);
    std::memcpy(words, ctx.messageDigest, sizeof ctx.messageDigest);
}

}  // namespace

// Digest A covers 48 characters (the 40 of the keyed hash, then its first 8 again) and digest B
// just those 8. Their words alternate as a[0] b[0] a[1] b[1] and so on, 10 words of 8 digits,
// which makes the 80 characters. Changing the order or the padding would make stored files fail
// the check.
std::string DsMapSecure_MakeHeader() {
    const std::string id = g_DsMapSecureSettings.machineId != nullptr ? g_DsMapSecureSettings.machineId() : "";
    const char* key = g_DsMapSecureSettings.key != nullptr ? g_DsMapSecureSettings.key : "";
    uint8_t mac[20];
    SHA1_Hmac(key, std::strlen(key), id.data(), id.size(), mac);
    // The text of digest A is the keyed hash with a short code derived from it; digest B is
    // over that code.
    const std::string keyed = Hex(mac, sizeof mac);
    const std::string code = keyed.substr(0, 8);
    uint32_t a[5], b[5];
    Digest(keyed + code, a);
    Digest(code, b);
    std::string header;
    header.reserve(kDsMapSecureHeaderLength);
    // Eight digits and the NUL.
    char word[9];
    for (int i = 0; i < 5; ++i) {
        std::snprintf(word, sizeof word, "%08x", a[i]);
        header += word;
        std::snprintf(word, sizeof word, "%08x", b[i]);
        header += word;
    }
    return header;
}

bool DsMapSecure_CheckHeader(const char* text, size_t length) {
    // The length test must come first: the comparison reads 80 bytes, and the text need not end in
    // a NUL.
    if (text == nullptr || length < static_cast<size_t>(kDsMapSecureHeaderLength)) return false;
    const std::string header = DsMapSecure_MakeHeader();
    // Word by word, stopping at the first that differs.
    for (int i = 0; i < 10; ++i)
        if (std::memcmp(text + i * 8, header.data() + i * 8, 8) != 0) return false;
    return true;
}

std::string DsMapSecure_Encode(int32_t mapId) {
    char* json = nullptr;
    Json_EncodeMap(mapId, &json);
    const char* text = json != nullptr ? json : "";
    const size_t length = std::strlen(text) + 1;  // the NUL goes with it
    std::string file = DsMapSecure_MakeHeader();
    if (length > static_cast<size_t>(INT32_MAX / 2)) {
        MEM_FREE(json);
        return file;
    }
    // Four characters for each started group of three bytes, and one for the NUL: "{}" with its
    // NUL is 3 bytes and needs 4 + 1. The vector starts zeroed, so the text is terminated for the
    // append below.
    std::vector<char> encoded((length + 2) / 3 * 4 + 1);
    Base64_Encode(text, static_cast<int32_t>(length), encoded.data());
    // The text points into this block, so it can be freed only after the encoding.
    MEM_FREE(json);
    file += encoded.data();
    return file;
}

int32_t DsMapSecure_Decode(const char* bytes, size_t length) {
    if (!DsMapSecure_CheckHeader(bytes, length)) return -1;
    const size_t n = length - kDsMapSecureHeaderLength;
    if (n > static_cast<size_t>(INT32_MAX / 2)) return -1;
    // The base64 text, NUL-terminated, then decoded into a zeroed block that ends in a NUL.
    std::string text(bytes + kDsMapSecureHeaderLength, n);
    // Three bytes for every four characters, rounded down, plus four spare: n = 8 gives 27 / 4 + 4
    // = 10 for at most 6 decoded bytes.
    std::vector<uint8_t> decoded(((n + 1) * 3) / 4 + 4, 0);
    Base64_Decode(text.c_str(), static_cast<int32_t>(decoded.size()), decoded.data(), true);
    decoded.back() = 0;
    return Json_DecodeToMap(reinterpret_cast<const char*>(decoded.data()), -1);
}

void F_DsMapSecureSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0.0);
    const int32_t id = Argument_GetInt32(args, 0);
    const char* name = Argument_GetString(args, 1);
    if (name == nullptr) return;
    const std::string file = DsMapSecure_Encode(id);
    // Written whole or not at all: a failed write keeps the old file and answers -1.
    if (!LoadSave_WriteSaveFile(name, file.data(), file.size())) {
        g_pRunnerLog->Output("ds_map_secure_save: %s was not written\n", name);
        RValue_SetReal(result, -1.0);
    }
}

void F_DsMapSecureLoad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Set first, so that every early return below answers -1.
    RValue_SetReal(result, -1.0);
    const char* name = Argument_GetString(args, 0);
    if (name == nullptr) return;
    const std::string path = LoadSave_ResolveSavePath(name);
    if (path.empty()) return;
    int64_t size = 0;
    // A body larger than the decoder takes is refused before the file is read.
    const int64_t largest = static_cast<int64_t>(kDsMapSecureHeaderLength) + INT32_MAX / 2;
    char* bytes = static_cast<char*>(LoadSave_ReadFile(path.c_str(), &size, largest));
    if (bytes == nullptr) return;
    RValue_SetReal(result, DsMapSecure_Decode(bytes, static_cast<size_t>(size)));
    MEM_FREE(bytes);
}
