/*
 * Keeps the results of translating a list of shaders in one file and takes them back at a later
 * start. Host_ShaderTranslateListCached drives it: the list and the translator's identity are
 * hashed into a path, the file there is read and decoded, and on a miss the list is translated,
 * encoded and written. The decoder compares the identity and the texts in full, so a collision of
 * hashes is only a miss. The folder override and the identity are shared state under s_lock, which
 * the functions take for themselves and which is not recursive.
 */
#include "host/Host_ShaderCache.h"

#include "host/Host_Bytes.h"
#include "host/Host_Files.h"
#include "host/Host_Folders.h"

#include <spirv_cross/spirv_cross_c.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr char kMagic[8] = {'K', 'V', 'S', 'H', 'C', 'A', 'C', 'H'};
constexpr uint32_t kFormat = 1;
// Magic, format, checksum: the checksum covers every byte after it.
constexpr size_t kHeaderSize = 8 + 4 + 8;
// A file of the cache that no start has used for this long goes when a new file is written.
constexpr int64_t kUnusedSeconds = 30 * 24 * 3600;

std::mutex s_lock;
// Tells an override with the empty text, which turns the cache off, from no override, which leaves
// the choice to the environment.
bool s_folderSet = false;
std::string s_folder;
std::string s_identity;

// A 64-bit hash of bytes, eight at a time: the cache's checksum and the key of its file names.
uint64_t Hash(uint64_t h, const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The multiplication carries a changed bit only upwards, so the shift afterwards folds high
    // bits back into the low ones. memcpy reads the word from any alignment. The last 0 to 7 bytes
    // go through the loop below, one at a time.
    for (; size >= 8; p += 8, size -= 8) {
        uint64_t w = 0;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    for (; size > 0; ++p, --size) {
        h = (h ^ *p) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    return h;
}

uint64_t HashWord(uint64_t h, uint64_t v) { return Hash(h, &v, 8); }

// The identity of a file: its device, inode, size and time of change; the empty text when it
// cannot be told.
std::string FileIdentity(const char* path) {
    // The change time also moves when a file is rewritten at the same size and its modification
    // time is set back, so such a replacement still gives another identity.
    struct stat st {};
    if (path == nullptr || path[0] == '\0' || ::stat(path, &st) != 0) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%llx:%llx:%llx:%lld.%09ld;", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_size),
                  static_cast<long long>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
    return text;
}

// The empty text tells callers to go without a cache. It comes from an empty override, or when
// neither XDG_CACHE_HOME nor HOME holds an absolute path.
std::string Folder() {
    {
        std::lock_guard<std::mutex> lock(s_lock);
        if (s_folderSet) return s_folder;
    }
    std::string base;
    const char* xdg = Host_GetEnv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = Host_GetEnv("HOME");
        if (home == nullptr || home[0] != '/') return "";
        base = home;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        base += "/.cache";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A base of "/" is dropped so that the result is "/korvane/shaders" and not a path with two
    // leading slashes.
    return (base == "/" ? std::string() : base) + "/korvane/shaders";
}

// Makes the cache folder and the folders above it that are missing, each private to the user.
bool MakeFolder(const std::string& folder) {
    // The search starts at 1 to pass over the root's slash. For "/home/u/.cache/korvane/shaders"
    // the loop handles "/home", "/home/u", "/home/u/.cache" and "/home/u/.cache/korvane"; the last
    // folder is made after it.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        if (!Host_Directory_Exists(folder.substr(0, slash).c_str()) &&
            !Host_Directory_CreatePrivate(folder.substr(0, slash).c_str()))
            return false;
    return Host_Directory_CreatePrivate(folder.c_str());
}

// A null text counts as length 0 whatever its length field says. The hash, the encoder and the
// decoder all measure through this function, so that they agree on such a program.
size_t SourceLength(const HostShaderSource& s) { return s.text != nullptr ? s.length : 0; }

// Whether a name is one the cache gives its files: 16 hexadecimal digits and ".cache".
bool IsCacheName(const char* name) {
    if (std::strlen(name) != 22 || std::strcmp(name + 16, ".cache") != 0) return false;
    for (int i = 0; i < 16; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Removes the files of the cache that no start has used for kUnusedSeconds (a start that takes
// a file marks it used), and the temporary files of writes that never finished.
void RemoveUnused(const std::string& folder) {
    Host_Directory_RemoveStaleTemporaries(folder.c_str(), 3600);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        // The name test and the test for a regular file, made without following links, keep
        // everything the cache did not name itself out of the removal.
        if (!IsCacheName(e->d_name) || ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        // Age is counted from the modification time, which a hit renews. A time in the future
        // gives a negative age, and the file stays.
        if (static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(st.st_mtim.tv_sec) >= kUnusedSeconds)
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

std::string Host_ShaderCacheIdentity() {
    std::lock_guard<std::mutex> lock(s_lock);
    // Worked out once and then kept. A failed attempt leaves the text empty, so the next call
    // tries again.
    if (s_identity.empty()) {
        // The translator is compiled into the program; SPIRV-Cross is a library of its own,
        // found by one of its functions. A file that cannot be told leaves no identity, and no
        // cache.
        Dl_info info{};
        // stat follows this link to the file of the running program itself.
        const std::string program = FileIdentity("/proc/self/exe");
        const std::string library = ::dladdr(reinterpret_cast<const void*>(&spvc_context_create), &info) != 0 &&
                                            info.dli_fname != nullptr && info.dli_fname[0] == '/'
                                        ? FileIdentity(info.dli_fname)
                                        : std::string();
        if (!program.empty() && !library.empty())
            s_identity = "format " + std::to_string(kFormat) + ";" + program + library;
    }
    return s_identity;
}

std::string Host_ShaderCachePath(const HostShaderSource* sources, size_t count) {
    const std::string folder = Folder();
    const std::string identity = Host_ShaderCacheIdentity();
    if (folder.empty() || identity.empty()) return "";
    uint64_t h = Hash(0x6B6F7276616E6531ull, identity.data(), identity.size());
    h = HashWord(h, count);
    for (size_t i = 0; i < count; ++i) {
        h = HashWord(h, static_cast<uint64_t>(sources[i].stage));
        // Hashing each length before its text keeps the borders between programs in the key: "ab"
        // and "c" hash other words than "a" and "bc".
        h = HashWord(h, SourceLength(sources[i]));
        h = Hash(h, sources[i].text, SourceLength(sources[i]));
    }
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.cache", static_cast<unsigned long long>(h));
    return folder + name;
}

std::string Host_ShaderCacheEncode(const std::string& identity, const HostShaderSource* sources, size_t count,
                                   const bool* results, const HostShaderTranslation* out) {
    std::string b(kMagic, sizeof kMagic);
    HostBytes_PutU32(b, kFormat);
    // Room for the checksum at offset 12, after the 8 bytes of magic and the 4 of format. It is
    // filled in at the end, when the bytes it covers are complete.
    b.append(8, '\0');
    HostBytes_PutU32(b, static_cast<uint32_t>(identity.size()));
    b += identity;
    HostBytes_PutU32(b, static_cast<uint32_t>(count));
    std::string result;
    for (size_t i = 0; i < count; ++i) {
        HostBytes_PutU32(b, static_cast<uint32_t>(sources[i].stage));
        HostBytes_PutU32(b, static_cast<uint32_t>(SourceLength(sources[i])));
        b.append(sources[i].text != nullptr ? sources[i].text : "", SourceLength(sources[i]));
        result.clear();
        Host_ShaderResultEncode(results[i], out[i], &result);
        HostBytes_PutU32(b, static_cast<uint32_t>(result.size()));
        b += result;
    }
    const uint64_t sum = Hash(0, b.data() + kHeaderSize, b.size() - kHeaderSize);
    std::memcpy(b.data() + 12, &sum, 8);
    return b;
}

bool Host_ShaderCacheDecode(const uint8_t* bytes, size_t size, const std::string& identity,
                            const HostShaderSource* sources, size_t count, bool* results, HostShaderTranslation* out) {
    if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    uint32_t format = 0;
    uint64_t sum = 0;
    std::memcpy(&format, bytes + 8, 4);
    std::memcpy(&sum, bytes + 12, 8);
    if (format != kFormat || Hash(0, bytes + kHeaderSize, size - kHeaderSize) != sum) return false;
    HostBytesReader c{reinterpret_cast<const char*>(bytes), size, kHeaderSize};
    uint32_t n = 0;
    const char* text = nullptr;
    if (!c.U32(&n) || n != identity.size() || (text = c.Take(n)) == nullptr ||
        std::memcmp(text, identity.data(), n) != 0)
        return false;
    if (!c.U32(&n) || n != count) return false;
    // Results are gathered here and handed over only after the last check, so a file that fails
    // halfway leaves the caller's arrays untouched. A vector<bool> could not be used, as the
    // decoder needs a bool* to each element.
    std::unique_ptr<bool[]> ok(new bool[count]);
    std::vector<HostShaderTranslation> translated(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t stage = 0;
        const size_t length = SourceLength(sources[i]);
        if (!c.U32(&stage) || stage != static_cast<uint32_t>(sources[i].stage)) return false;
        if (!c.U32(&n) || n != length || (text = c.Take(n)) == nullptr) return false;
        if (length > 0 && std::memcmp(text, sources[i].text, length) != 0) return false;
        if (!c.U32(&n) || (text = c.Take(n)) == nullptr) return false;
        if (!Host_ShaderResultDecode(text, n, &ok[i], &translated[i])) return false;
    }
    // Bytes left over after the last program make the file invalid too.
    if (c.at != size) return false;
    for (size_t i = 0; i < count; ++i) {
        results[i] = ok[i];
        out[i] = std::move(translated[i]);
    }
    return true;
}

void Host_ShaderTranslateListCached(const HostShaderSource* sources, size_t count, bool* results,
                                    HostShaderTranslation* out) {
    const std::string path = count > 0 ? Host_ShaderCachePath(sources, count) : std::string();
    if (!path.empty()) {
        // A file far larger than its programs could make is not one of ours.
        int64_t textBytes = 0;
        for (size_t i = 0; i < count; ++i) textBytes += static_cast<int64_t>(SourceLength(sources[i]));
        // 64 MiB plus 32 times the texts' size: for 100,000 bytes of text that is 67,108,864 +
        // 3,200,000 = 70,308,864 bytes, unless the general limit on files is lower.
        const int64_t limit = std::min<int64_t>(kHostFileMaxSize, (int64_t{64} << 20) + 32 * textBytes);
        int64_t size = 0;
        // The reader allocates through these functions, so the buffer is released with std::free
        // below, which also takes the null of a failed read.
        const HostMemory memory{[](size_t bytes) { return std::malloc(bytes); }, [](void* p) { std::free(p); }};
        void* bytes = Host_File_ReadWhole(path.c_str(), &size, memory, nullptr, limit);
        const bool hit =
            bytes != nullptr && Host_ShaderCacheDecode(static_cast<const uint8_t*>(bytes), static_cast<size_t>(size),
                                                       Host_ShaderCacheIdentity(), sources, count, results, out);
        std::free(bytes);
        if (hit) {
            // Marks the file used, so that it stays.
            ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
            return;
        }
    }
    std::unique_ptr<bool[]> answered(new bool[count > 0 ? count : 1]);
    Host_ShaderTranslateList(sources, count, results, out, nullptr, answered.get());
    if (path.empty()) return;
    // A program the translator refused with a message is answered as well, so failures are kept
    // like successes. Only a program without an answer stops the write.
    for (size_t i = 0; i < count; ++i)
        if (!answered[i]) return;
    const size_t slash = path.rfind('/');
    if (!MakeFolder(path.substr(0, slash))) return;
    const std::string file = Host_ShaderCacheEncode(Host_ShaderCacheIdentity(), sources, count, results, out);
    // The cleaning runs after a successful write; the new file carries the present time and so is
    // not among those removed.
    if (Host_File_WriteAtomic(path.c_str(), file.data(), file.size())) RemoveUnused(path.substr(0, slash));
}

void Host_ShaderCacheSetFolder(const char* folder) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_folderSet = folder != nullptr;
    s_folder = folder != nullptr ? folder : "";
}
