// Reading and spoiling the bytes of a built game file, for tests of damaged records: 32-bit
// words at file offsets and the payload of a chunk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace file_bytes {

inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// File offset of the payload of the first chunk with the tag.
inline uint32_t Payload(const std::vector<uint8_t>& b, const char* tag) {
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Get32(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return static_cast<uint32_t>(at + 8);
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

}  // namespace file_bytes
