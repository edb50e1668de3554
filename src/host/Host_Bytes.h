// Words and sized texts in a byte string, in the machine's order, and a reader of them that
// checks every length against the bytes left: the shader translator's answers and the files of
// its cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline void HostBytes_PutInt(std::string& b, int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }
inline void HostBytes_PutU32(std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }
// A text as its length, then its bytes.
inline void HostBytes_PutText(std::string& b, const std::string& t) {
    HostBytes_PutU32(b, static_cast<uint32_t>(t.size()));
    b += t;
}

struct HostBytesReader {
    const char* data;
    size_t size;
    size_t at = 0;

    bool U32(uint32_t* v) {
        if (size - at < 4) return false;
        std::memcpy(v, data + at, 4);
        at += 4;
        return true;
    }
    bool Int(int32_t* v) {
        uint32_t u = 0;
        if (!U32(&u)) return false;
        std::memcpy(v, &u, 4);
        return true;
    }
    // The next `length` bytes, when they are there.
    const char* Take(size_t length) {
        if (size - at < length) return nullptr;
        const char* p = data + at;
        at += length;
        return p;
    }
    // A text written by HostBytes_PutText; false when it is not whole.
    bool Text(std::string* t) {
        int32_t n = 0;
        const char* p = nullptr;
        if (!Int(&n) || n < 0 || (p = Take(static_cast<size_t>(n))) == nullptr) return false;
        t->assign(p, static_cast<size_t>(n));
        return true;
    }
};
