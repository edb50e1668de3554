// Reads a fuzz input a byte at a time; past its end every byte reads as 0, so a target never
// runs out of input in the middle of an operation.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzReader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    bool Done() const { return n == 0; }
};
