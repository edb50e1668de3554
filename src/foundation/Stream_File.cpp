// Whole-file loading of a stream through the file sandbox.
#include <cstring>

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

bool CStream::LoadFromFile(const char* name, int32_t offset) {
    FreeData();
    if (name == nullptr) return false;
    // The save area first, the game bundle second.
    int64_t length = 0;
    void* file = nullptr;
    if (LoadSave_SaveFileExists(name))
        file = LoadSave_ReadSaveFile(name, &length);
    else if (LoadSave_BundleFileExists(name))
        file = LoadSave_ReadBundleFile(name, &length);
    if (file == nullptr) return false;
    bool ok = offset >= 0 && length >= 0 && offset <= length;
    if (ok && length - offset > 0) {
        const int32_t n = static_cast<int32_t>(length - offset);  // below the reader's 2 GiB limit
        m_data = static_cast<uint8_t*>(MEM_ALLOC(n));
        std::memcpy(m_data, static_cast<uint8_t*>(file) + offset, static_cast<size_t>(n));
        m_size = n;
    }
    MEM_FREE(file);
    return ok;
}
