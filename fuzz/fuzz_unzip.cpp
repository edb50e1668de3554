// Archive bytes through the unzip walk: every entry handed to the writer must lie below the
// target folder, and no entry may be larger than the limit.
#include "runner/Command_Zip.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kFolder[] = "/save/out";

bool CheckEntry(void*, const char* path, const void* data, size_t size) {
    size_t n = std::strlen(kFolder);
    if (std::strncmp(path, kFolder, n) != 0 || path[n] != '/') __builtin_trap();
    if (!Zip_EntryNameIsSafe(path + n + 1, std::strlen(path + n + 1))) __builtin_trap();
    if (size > kZipMaxEntrySize || (size > 0 && data == nullptr)) __builtin_trap();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Zip_ExtractFromMemory(data, size, kFolder, CheckEntry, nullptr);
    return 0;
}
