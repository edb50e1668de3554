/*
 * Cuts paths and names into parts by looking at the text alone; no file is touched. The functions
 * returning a part give a new block even for null or when the part is missing, so callers can free
 * every result the same way. The search returns a pointer into the caller's text, and the slash
 * stripper edits that text in place.
 */
#include "foundation/Filename.h"

#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"

#include <cstring>

namespace {

// The last separator of path, backslashes first (as the path splitting has always worked).
const char* LastSeparator(const char* path) {
    // With both kinds present the backslash decides, even if a slash follows: "a/b\c/d" splits
    // into "a/b" and "c/d".
    const char* sep = std::strrchr(path, '\\');
    return sep != nullptr ? sep : std::strrchr(path, '/');
}

}  // namespace

const char* Filename_FindLastChar(const char* text, uint16_t ch) {
    if (text == nullptr) return nullptr;
    const char* found = nullptr;
    const char* cursor = text;
    while (*cursor != '\0') {
        // Decoding moves the cursor past the character, so its first byte is remembered here for
        // the result. A code point above 0xFFFF can never equal the 16-bit ch.
        const char* start = cursor;
        uint32_t cp = utf8_decode_char(cursor);
        if (cursor == start) break;  // a sequence cut short by the terminator
        if (cp == ch) found = start;
    }
    return found;
}

char* Filename_GetDir(const char* path) {
    if (path == nullptr) return String_DuplicateRange("", 0);
    const char* sep = LastSeparator(path);
    if (sep == nullptr || sep == path) return String_DuplicateRange("", 0);
    return String_DuplicateRange(path, static_cast<size_t>(sep - path));
}

char* Filename_GetName(const char* path) {
    if (path == nullptr) return String_DuplicateRange("", 0);
    const char* sep = LastSeparator(path);
    const char* name = sep != nullptr ? sep + 1 : path;
    return String_DuplicateRange(name, std::strlen(name));
}

char* Filename_GetDrive(const char* path) {
    if (path == nullptr) return String_DuplicateRange("", 0);
    char c = path[0];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // A letter in front means path[1] is at worst the terminator, so reading it stays inside the
    // text.
    if (letter && path[1] == ':') return String_DuplicateRange(path, 2);
    return String_DuplicateRange("", 0);
}

char* Filename_GetExt(const char* path) {
    if (path == nullptr) return String_DuplicateRange("", 0);
    // The extension belongs to the last name: look after the last separator of either kind.
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    // Searching from the name on keeps a folder's dot out: "a.b/c" has no extension, while ".cfg"
    // is all extension.
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return String_DuplicateRange("", 0);
    return String_DuplicateRange(dot, std::strlen(dot));
}

void Filename_StripTrailingSlash(char* path) {
    if (path == nullptr) return;
    size_t n = std::strlen(path);
    // The length test keeps a lone "/" whole. Only one separator goes, so "a//" becomes "a/".
    if (n >= 2 && (path[n - 1] == '\\' || path[n - 1] == '/')) path[n - 1] = '\0';
}
