#include "runner/Command_Zip.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"

#include <cstring>
#include <string>
#include <vector>
#include <zip.h>

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// The entry's bytes, read in chunks up to its stated size. False when the entry cannot be read,
// holds fewer or more bytes than it states, or fails its checksum.
bool ReadEntry(zip_t* archive, zip_uint64_t index, uint64_t size, std::vector<uint8_t>& data) {
    data.clear();
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) return false;
    bool ok = true;
    std::vector<uint8_t> chunk(kReadChunk);
    while (data.size() < size) {
        uint64_t want = size - data.size();
        if (want > kReadChunk) want = kReadChunk;
        zip_int64_t got = zip_fread(file, chunk.data(), want);
        if (got <= 0) {
            if (got == 0) g_pRunnerLog->Output("read underflow detected\n");
            ok = false;
            break;
        }
        data.insert(data.end(), chunk.data(), chunk.data() + got);
    }
    // One more read must find the end: that is where the checksum is checked, and where an
    // entry longer than it states shows.
    if (ok) {
        uint8_t extra = 0;
        if (zip_fread(file, &extra, 1) != 0) ok = false;
    }
    if (zip_fclose(file) != 0) ok = false;
    return ok;
}

bool WriteSaveFile(void*, const char* path, const void* data, size_t size) {
    return LoadSave_WriteSaveFile(path, data, size);
}

}  // namespace

bool Zip_EntryNameIsSafe(const char* name, size_t length) {
    if (name == nullptr || length == 0) return false;
    if (std::memchr(name, '\0', length) != nullptr) return false;
    if (name[0] == '/' || std::memchr(name, '\\', length) != nullptr) return false;
    if (length >= 2 && name[1] == ':') return false;
    size_t start = 0;
    while (start <= length) {
        const void* slash = std::memchr(name + start, '/', length - start);
        size_t end = slash != nullptr ? static_cast<size_t>(static_cast<const char*>(slash) - name) : length;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
        start = end + 1;
    }
    return true;
}

int64_t Zip_ExtractFromMemory(const void* bytes, size_t size, const char* folder, ZipEntryWriter write, void* user) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        if (source != nullptr) zip_source_free(source);
        zip_error_fini(&error);
        return -1;
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    const std::string base = folder != nullptr ? folder : "";
    bool failed = false;
    std::vector<uint8_t> data;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, 0);
        zip_stat_t st;
        zip_stat_init(&st);
        if (name == nullptr || zip_stat_index(archive, index, 0, &st) != 0) {
            failed = true;
            continue;
        }
        size_t length = std::strlen(name);
        if (!Zip_EntryNameIsSafe(name, length)) {
            g_pRunnerLog->Output("UNZIP: Refusing entry with an unsafe name: %s\n", name);
            failed = true;
            continue;
        }
        if (name[length - 1] == '/') continue;  // a folder entry
        uint64_t entrySize = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
        if (entrySize > kZipMaxEntrySize) {
            g_pRunnerLog->Output("UNZIP: Refusing entry larger than 256 MiB: %s\n", name);
            failed = true;
            continue;
        }
        bool ok = ReadEntry(archive, index, entrySize, data);
        if (ok) {
            const std::string path = base + "/" + name;
            ok = !base.empty() && write(user, path.c_str(), data.empty() ? static_cast<const void*>("") : data.data(), data.size());
        }
        if (!ok) {
            g_pRunnerLog->Output("UNZIP: Failed to write compressed file entry :o\n");
            failed = true;
        }
    }
    zip_discard(archive);
    return failed ? 0 : count;
}

int64_t Command_ZipUnzip(const char* archivePath, const char* folder) {
    int64_t size = 0;
    void* bytes = archivePath != nullptr && archivePath[0] != '\0' ? LoadSave_ReadFile(archivePath, &size) : nullptr;
    int64_t result = bytes != nullptr ? Zip_ExtractFromMemory(bytes, static_cast<size_t>(size), folder, WriteSaveFile, nullptr) : -1;
    MemoryManager::Free(bytes);
    if (result < 0) {
        g_pRunnerLog->Output("Unable to open %s for decompression\n", archivePath != nullptr ? archivePath : "");
        return 0;
    }
    return result;
}
