/*
 * Unpacks a zip archive held in memory, using a zip library loaded while the program runs.
 * Command_ZipUnzip reads the archive file and passes its bytes to Zip_ExtractFromMemory, which
 * gets the library table from Zip(), opens the bytes read-only and walks the entries by index. An
 * entry's name and size are checked before ReadEntry fills a buffer shared by all entries, which
 * then goes to the writer callback. A bad entry marks the run as failed but does not stop it. The
 * archive bytes stay the caller's and must outlive the walk.
 */
#include "runner/Command_Zip.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "host/Host_Library.h"

#include <cstring>
#include <string>
#include <vector>
#include <zip.h>

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// The zip library is opened the first time an archive is read, not linked: binding it and the
// cryptography library it pulls in would cost every start of every game. zip.h gives the
// types; each entry point is looked up once.
struct ZipLibrary {
    bool loaded = false;
    // decltype takes the signature from zip.h without referencing the function, so these fields
    // are fully typed while nothing here needs the library at link time.
    decltype(&::zip_error_init) errorInit = nullptr;
    decltype(&::zip_error_fini) errorFini = nullptr;
    decltype(&::zip_source_buffer_create) sourceBufferCreate = nullptr;
    decltype(&::zip_source_free) sourceFree = nullptr;
    decltype(&::zip_open_from_source) openFromSource = nullptr;
    decltype(&::zip_get_num_entries) getNumEntries = nullptr;
    decltype(&::zip_get_name) getName = nullptr;
    decltype(&::zip_stat_init) statInit = nullptr;
    decltype(&::zip_stat_index) statIndex = nullptr;
    decltype(&::zip_fopen_index) fopenIndex = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
    decltype(&::zip_discard) discard = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& entry, std::string* error) {
    entry = reinterpret_cast<F>(Host_LibrarySymbol(library, name, error));
    return entry != nullptr;
}

ZipLibrary LoadZipLibrary() {
    ZipLibrary z;
    std::string error;
    void* library = Host_LibraryOpen(KORVANE_LIBZIP_SONAME, &error);
    // The && chain stops at the first symbol that is missing: the fields after it stay null and
    // loaded stays false, so callers must test loaded before using any pointer.
    z.loaded = library != nullptr && Bind(library, "zip_error_init", z.errorInit, &error) &&
               Bind(library, "zip_error_fini", z.errorFini, &error) &&
               Bind(library, "zip_source_buffer_create", z.sourceBufferCreate, &error) &&
               Bind(library, "zip_source_free", z.sourceFree, &error) &&
               Bind(library, "zip_open_from_source", z.openFromSource, &error) &&
               Bind(library, "zip_get_num_entries", z.getNumEntries, &error) &&
               Bind(library, "zip_get_name", z.getName, &error) &&
               Bind(library, "zip_stat_init", z.statInit, &error) &&
               Bind(library, "zip_stat_index", z.statIndex, &error) &&
               Bind(library, "zip_fopen_index", z.fopenIndex, &error) &&
               Bind(library, "zip_fread", z.fread, &error) && Bind(library, "zip_fclose", z.fclose, &error) &&
               Bind(library, "zip_discard", z.discard, &error);
    if (!z.loaded) g_pRunnerLog->Output("UNZIP: The zip library cannot be used: %s\n", error.c_str());
    return z;
}

// The library's entry points, looked up on the first call (once, whichever thread asks).
const ZipLibrary& Zip() {
    // A failed load is kept as well: later calls get the same table with loaded false, and neither
    // the lookup nor its log line is repeated.
    static const ZipLibrary library = LoadZipLibrary();
    return library;
}

// The entry's bytes, read in chunks up to its stated size. False when the entry cannot be read,
// holds fewer or more bytes than it states, or fails its checksum.
bool ReadEntry(const ZipLibrary& z, zip_t* archive, zip_uint64_t index, uint64_t size, std::vector<uint8_t>& data) {
    data.clear();
    zip_file_t* file = z.fopenIndex(archive, index, 0);
    if (file == nullptr) return false;
    bool ok = true;
    std::vector<uint8_t> chunk(kReadChunk);
    while (data.size() < size) {
        // A 150000-byte entry is asked for as 65536, 65536 and 18928 bytes. A read may return less
        // than asked; the next round works out the rest from what has arrived.
        uint64_t want = size - data.size();
        if (want > kReadChunk) want = kReadChunk;
        zip_int64_t got = z.fread(file, chunk.data(), want);
        // Zero means the data ended before the stated size, a negative value a read error; only
        // the first is logged.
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
        if (z.fread(file, &extra, 1) != 0) ok = false;
    }
    if (z.fclose(file) != 0) ok = false;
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
    // Each round checks one part between slashes. "a/../b" gives "a", then "..", and is refused;
    // "a..b" is a single part of four characters and passes. After a trailing slash start equals
    // length, and the last part is empty.
    while (start <= length) {
        const void* slash = std::memchr(name + start, '/', length - start);
        size_t end = slash != nullptr ? static_cast<size_t>(static_cast<const char*>(slash) - name) : length;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
        start = end + 1;
    }
    return true;
}

int64_t Zip_ExtractFromMemory(const void* bytes, size_t size, const char* folder, ZipEntryWriter write, void* user) {
    const ZipLibrary& z = Zip();
    if (!z.loaded) return -1;
    zip_error_t error;
    z.errorInit(&error);
    zip_source_t* source = z.sourceBufferCreate(bytes, size, 0, &error);
    zip_t* archive = source != nullptr ? z.openFromSource(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        // A successful open takes over the source; after a failed one it is still owned here and
        // has to be freed.
        if (source != nullptr) z.sourceFree(source);
        z.errorFini(&error);
        return -1;
    }
    z.errorFini(&error);

    const zip_int64_t count = z.getNumEntries(archive, 0);
    const std::string base = folder != nullptr ? folder : "";
    bool failed = false;
    std::vector<uint8_t> data;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = z.getName(archive, index, 0);
        zip_stat_t st;
        z.statInit(&st);
        if (name == nullptr || z.statIndex(archive, index, 0, &st) != 0) {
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
        // An entry with no stated size is treated as empty, so the extra read in ReadEntry fails
        // it if it does hold bytes.
        uint64_t entrySize = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
        if (entrySize > kZipMaxEntrySize) {
            g_pRunnerLog->Output("UNZIP: Refusing entry larger than 256 MiB: %s\n", name);
            failed = true;
            continue;
        }
        bool ok = ReadEntry(z, archive, index, entrySize, data);
        if (ok) {
            const std::string path = base + "/" + name;
            // An empty folder fails each file, as its path would otherwise start at the root. An
            // empty vector may give a null data(), so the writer gets a non-null pointer with size
            // 0 instead.
            ok = !base.empty() && write(user, path.c_str(), data.empty() ? static_cast<const void*>("") : data.data(), data.size());
        }
        if (!ok) {
            g_pRunnerLog->Output("UNZIP: Failed to write compressed file entry :o\n");
            failed = true;
        }
    }
    z.discard(archive);
    // Folder entries count too: an archive of one folder and two written files gives 3.
    return failed ? 0 : count;
}

int64_t Command_ZipUnzip(const char* archivePath, const char* folder) {
    int64_t size = 0;
    void* bytes = archivePath != nullptr && archivePath[0] != '\0' ? LoadSave_ReadFile(archivePath, &size) : nullptr;
    int64_t result = bytes != nullptr ? Zip_ExtractFromMemory(bytes, static_cast<size_t>(size), folder, WriteSaveFile, nullptr) : -1;
    // Freed only now because the library reads from this buffer during the whole extraction.
    MemoryManager::Free(bytes);
    // The -1 for an archive that could not be opened becomes 0, the same result as a failed entry;
    // only the log tells them apart.
    if (result < 0) {
        g_pRunnerLog->Output("Unable to open %s for decompression\n", archivePath != nullptr ? archivePath : "");
        return 0;
    }
    return result;
}
